// The page in pieces: threads that take the next piece, read and encode it into a slot of its
// own, and write the pieces that are ready, in order, one writer at a time.
#include "pieces.h"

#include <algorithm>           // std::min
#include <atomic>              // std::atomic
#include <chrono>              // std::chrono::steady_clock
#include <condition_variable>  // std::condition_variable
#include <cstdint>             // std::uintptr_t
#include <cstring>             // std::memchr
#include <memory>              // std::unique_ptr
#include <mutex>               // std::mutex, std::unique_lock
#include <thread>              // std::thread
#include <vector>              // std::vector

namespace korvelin {
namespace {

constexpr unsigned char ctrl_z = 0x1A;

// A pause in a loop that waits for another thread.
inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// A slot's memory: the piece with a byte on either side, and room for its page. Prose grows by
// a tenth or so; a piece that needs more room is written in parts.
//
// The piece starts on a cache line (its first byte at `piece_start`), as it starts on a page of
// the file: the system's copy then moves whole lines, and the encoder's 64-byte loads never
// straddle two.
struct buffers {
  static constexpr std::size_t line = 64;

  explicit buffers(std::size_t piece_size)
      : room(piece_size + piece_size / 4 + 2 * html_encoder::min_room),
        text(new unsigned char[piece_size + 2 * line + 1]),
        page(new unsigned char[room + line]) {}

  // Where the piece's first byte goes; the byte before it goes just before.
  unsigned char* piece_start() const { return aligned(text.get() + 1); }
  unsigned char* page_start() const { return aligned(page.get()); }

  static unsigned char* aligned(unsigned char* at) {
    const auto address = reinterpret_cast<std::uintptr_t>(at);
    return at + (line - address % line) % line;
  }

  std::size_t room;
  std::unique_ptr<unsigned char[]> text;
  std::unique_ptr<unsigned char[]> page;
};

// A piece being encoded: the part of it still to encode, what the encoder made so far, and
// whether the text ends with it. The encoder knows the bytes around the piece.
struct piece {
  explicit piece(scan_impl impl = scan_impl::portable, int before = -1) : encoder(impl, before) {}
  html_encoder encoder;
  const unsigned char* in = nullptr;
  const unsigned char* end = nullptr;
  int next = -1;         // the byte after the piece, -1 when the text ends with it
  std::size_t size = 0;  // of its page in the buffer
  bool done = false;     // encoded to its end
  bool read_failed = false;
  common::platform::error_code error = 0;

  bool last() const { return next < 0 || read_failed; }

  // Encodes as much of the rest as the room takes, from the start of the buffer.
  void encode(buffers& b) {
    unsigned char* const start = b.page_start();
    unsigned char* out = start;
    encoder.encode(in, end, out, start + b.room);
    if (in == end) {
      out = encoder.finish(out, next);
      done = true;
    }
    size = static_cast<std::size_t>(out - start);
  }
};

// A place for one piece at a time: piece k takes slot k % count, once piece k - count is written.
// Two a thread, so that a thread whose piece waits for the one before goes on with the next; one
// thread alone writes each piece as soon as it has it, and needs one.
struct slot {
  explicit slot(std::size_t piece_size) : memory(piece_size) {}
  buffers memory;
  piece encoded;
  std::atomic<bool> ready{false};  // `encoded` is there to be written
};

// What the threads share. Each takes the next piece, reads and encodes it into its slot and
// marks it ready; whichever thread then finds the next piece to write ready writes it, and the
// ones after it that are ready too, one writer at a time. So no thread waits for another's
// piece unless every slot is full.
struct work {
  work(platform::file_handle text_file, platform::file_handle page_file,
       const pieces_options& chosen, unsigned threads)
      : text(text_file),
        page(page_file),
        options(chosen),
        count(threads > 1 ? std::size_t{2} * threads : 1) {
    slots.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      slots.push_back(std::make_unique<slot>(options.piece_size));
    }
  }

  slot& slot_of(std::uint64_t index) { return *slots[static_cast<std::size_t>(index % count)]; }

  platform::file_handle text;
  platform::file_handle page;
  pieces_options options;
  std::size_t count;
  std::vector<std::unique_ptr<slot>> slots;
  std::atomic<std::uint64_t> next_piece{0};
  std::atomic<std::uint64_t> written{0};  // pieces written so far
  std::atomic<bool> writing{false};       // a thread is writing
  std::atomic<bool> stop{false};          // the text has ended, or a read or write failed
  std::mutex mutex;                       // for threads that wait long for a slot
  std::condition_variable progress;       // a piece written, or the end
  page_outcome outcome;                   // set by the thread that writes
};

// Waits until piece `index`'s slot is free, or the work stops; returns whether it is free. The
// thread first watches for a while before it sleeps: a slot is most often freed within
// microseconds, and waking a sleeping thread costs more.
bool wait_for_slot(work& w, std::uint64_t index) {
  const auto free = [&] {
    return index < w.written.load(std::memory_order_acquire) + w.count ||
           w.stop.load(std::memory_order_acquire);
  };
  if (free()) return !w.stop.load(std::memory_order_acquire);
  const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
  for (unsigned spin = 1; !free(); ++spin) {
    if (spin % 64 == 0) {
      if (std::chrono::steady_clock::now() > until) {
        std::unique_lock<std::mutex> lock(w.mutex);
        w.progress.wait(lock, free);
        break;
      }
      // The thread it waits for may need this processor (more threads than processors free).
      std::this_thread::yield();
    }
    relax();
  }
  return !w.stop.load(std::memory_order_acquire);
}

// Writes the next piece, which is ready: encoding what did not fit its room as it goes. Returns
// false when the work ends with it.
bool write_piece(work& w, slot& s) {
  piece& p = s.encoded;
  bool written = true;
  for (;;) {
    written = p.read_failed || platform::write_file(w.page, s.memory.page_start(), p.size);
    if (!written || p.done) break;
    p.encode(s.memory);
  }
  if (p.read_failed) {
    w.outcome.read_failed = true;
    w.outcome.error = p.error;
  } else if (!written) {
    w.outcome.write_failed = true;
    w.outcome.error = common::platform::last_error();
  }
  return written && !p.last();
}

// Writes the ready pieces in order, unless another thread is at it already. A thread that marks
// its piece ready while the writer is finishing is seen: the writer looks again after it lets go.
void write_ready_pieces(work& w) {
  while (!w.writing.exchange(true)) {
    for (;;) {
      const std::uint64_t index = w.written.load(std::memory_order_relaxed);
      slot& s = w.slot_of(index);
      if (w.stop.load() || !s.ready.load()) break;
      const bool more = write_piece(w, s);
      s.ready.store(false, std::memory_order_relaxed);
      if (!more) w.stop.store(true);
      w.written.store(index + 1);
      { const std::lock_guard<std::mutex> lock(w.mutex); }
      w.progress.notify_all();
    }
    w.writing.store(false);
    if (w.stop.load() || !w.slot_of(w.written.load()).ready.load()) return;
  }
}

// Reads piece `index` with the byte before it and the byte after it, and encodes what the room
// takes. The text ends with the piece when the file or a Ctrl-Z ends it there.
piece start_piece(const work& w, std::uint64_t index, buffers& b) {
  const std::size_t size = w.options.piece_size;
  const std::size_t before = index > 0 ? 1 : 0;
  unsigned char* const into = b.piece_start() - before;
  const long got = platform::read_file_at(w.text, index * size - before, into, before + size + 1);
  const auto read = static_cast<std::size_t>(got < 0 ? 0 : got);
  piece p(w.options.impl, before > 0 && read > 0 ? into[0] : -1);
  if (got < 0) {
    p.read_failed = p.done = true;
    p.error = common::platform::last_error();
    return p;
  }
  p.in = b.piece_start();
  p.end = p.in + (read > before ? std::min(read - before, size) : 0);
  p.next = read > before + size ? p.in[size] : -1;
  if (const void* stop = std::memchr(p.in, ctrl_z, static_cast<std::size_t>(p.end - p.in))) {
    p.end = static_cast<const unsigned char*>(stop);
    p.next = -1;
  } else if (p.next == ctrl_z) {
    p.next = -1;
  }
  p.encode(b);
  return p;
}

// A thread's work: pieces until the text ends or a read or write fails.
void encode_pieces(work& w) {
  while (!w.stop.load(std::memory_order_relaxed)) {
    const std::uint64_t index = w.next_piece.fetch_add(1, std::memory_order_relaxed);
    if (!wait_for_slot(w, index)) return;
    slot& s = w.slot_of(index);
    s.encoded = start_piece(w, index, s.memory);
    s.ready.store(true);
    write_ready_pieces(w);
  }
}

unsigned thread_count(const pieces_options& options, std::uint64_t size) {
  unsigned threads = options.threads;
  if (threads == 0) threads = std::min(platform::processors(), most_threads);
  const std::uint64_t pieces = size / options.piece_size + 1;
  return pieces < threads ? static_cast<unsigned>(pieces) : threads;
}

bool write_all(platform::file_handle page, const char* bytes, std::size_t size,
               page_outcome& outcome) {
  if (platform::write_file(page, reinterpret_cast<const unsigned char*>(bytes), size)) return true;
  outcome.write_failed = true;
  outcome.error = common::platform::last_error();
  return false;
}

}  // namespace

page_outcome write_page_in_pieces(platform::file_handle text, std::uint64_t size,
                                  platform::file_handle page, const pieces_options& options) {
  pieces_options chosen = options;
  if (chosen.piece_size == 0) chosen.piece_size = 1;
  const unsigned threads = thread_count(chosen, size);
  // Every slot's memory is had here, where a lack of it can still be reported.
  work w(text, page, chosen, threads);
  if (!write_all(page, document_head, sizeof document_head - 1, w.outcome)) return w.outcome;
  std::vector<std::thread> helpers;
  for (unsigned i = 1; i < threads; ++i) {
    try {
      helpers.emplace_back([&w] { encode_pieces(w); });
    } catch (...) {
      break;  // a thread that cannot be had: the others do its share
    }
  }
  encode_pieces(w);
  for (std::thread& helper : helpers) helper.join();
  if (!w.outcome.read_failed && !w.outcome.write_failed) {
    (void)write_all(page, document_tail, sizeof document_tail - 1, w.outcome);
  }
  return w.outcome;
}

}  // namespace korvelin
