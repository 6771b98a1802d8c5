// The block-buffered output stream and the thread that writes its full buffers.
#include "writer.h"

#include <algorithm>           // std::min
#include <atomic>              // std::atomic
#include <condition_variable>  // std::condition_variable
#include <mutex>               // std::mutex, std::unique_lock
#include <thread>              // std::thread

namespace korvelin {

// Writes full buffers on a thread of its own, in the order they are handed over. The buffers
// form a ring: the converter fills one while the thread writes the ones handed over before it,
// and waits only when every buffer is still to be written. The two sides meet through two
// counters; neither takes a lock while the other keeps up. A side that has nothing to do sleeps,
// and the other wakes it only once half the ring is there for it (two buffers to write, or two
// to fill), so that a wake-up, a pair of system calls, comes at most every other buffer.
//
// Sleeping and waking: the sleeper marks itself asleep and then looks at the counters once more;
// the other side changes a counter and then looks at the mark. Both in sequentially consistent
// order, so at least one of them sees the other, and a wake-up is never lost.
class output_stream::background_writer {
 public:
  static constexpr std::size_t ring = 4;
  static constexpr std::size_t batch = ring / 2;

  // `first` is the ring's first buffer, owned by the stream; the others are made here.
  background_writer(platform::file_handle file, unsigned char* first) : file_(file) {
    buffers_[0] = first;
    for (std::size_t i = 1; i < ring; ++i) {
      owned_[i].reset(new unsigned char[buffer_size]);
      buffers_[i] = owned_[i].get();
    }
    thread_ = std::thread([this] { run(); });
  }

  ~background_writer() {
    stop_.store(true);
    if (writer_asleep_.load()) wake(work_);
    thread_.join();
  }
  background_writer(const background_writer&) = delete;
  background_writer& operator=(const background_writer&) = delete;

  // Hands over the buffer being filled, which holds `size` bytes, and returns the next one to
  // fill, once it is free.
  unsigned char* submit(std::size_t size) {
    const std::size_t handed = submitted_.load(std::memory_order_relaxed) + 1;
    sizes_[(handed - 1) % ring] = size;
    submitted_.store(handed);
    if (writer_asleep_.load() && handed - written_.load() >= batch) wake(work_);
    sleep_until(converter_asleep_, room_,
                [this, handed] { return handed - written_.load() < ring; });
    return buffers_[handed % ring];
  }

  // Waits until every buffer handed over is written; returns false when any write failed.
  bool finish() {
    finishing_.store(true);
    if (writer_asleep_.load()) wake(work_);
    sleep_until(converter_asleep_, room_, [this] { return written_.load() == submitted_.load(); });
    return !failed_.load();
  }

 private:
  template <class Ready>
  void sleep_until(std::atomic<bool>& asleep, std::condition_variable& bell, Ready ready) {
    if (ready()) return;
    std::unique_lock<std::mutex> lock(mutex_);
    asleep.store(true);
    while (!ready()) bell.wait(lock);
    asleep.store(false);
  }

  void wake(std::condition_variable& bell) {
    // Taking the lock once puts the sleeper either before its last look or inside its wait.
    { const std::lock_guard<std::mutex> lock(mutex_); }
    bell.notify_one();
  }

  // Whether the writer has buffers to write now (or is to end): half the ring, or any once the
  // converter waits for the last ones.
  bool work_ready(std::size_t written) const {
    const std::size_t queued = submitted_.load() - written;
    return queued >= batch || (queued > 0 && finishing_.load()) || stop_.load();
  }

  void run() {
    for (;;) {
      const std::size_t written = written_.load(std::memory_order_relaxed);
      sleep_until(writer_asleep_, work_, [this, written] { return work_ready(written); });
      if (written == submitted_.load()) return;  // stopped with nothing left
      const std::size_t at = written % ring;
      // After a failed write the rest is still handed over, as a text-mode stream would do.
      if (!platform::write_file(file_, buffers_[at], sizes_[at])) failed_.store(true);
      written_.store(written + 1);
      if (converter_asleep_.load()) {
        const std::size_t queued = submitted_.load() - (written + 1);
        if (ring - queued >= batch || queued == 0) wake(room_);
      }
    }
  }

  platform::file_handle file_;
  unsigned char* buffers_[ring] = {};
  std::unique_ptr<unsigned char[]> owned_[ring];
  std::size_t sizes_[ring] = {};
  std::atomic<std::size_t> submitted_{0};  // buffers handed over so far
  std::atomic<std::size_t> written_{0};    // of them, the ones written
  std::atomic<bool> finishing_{false};     // the converter waits for the last buffers
  std::atomic<bool> stop_{false};
  std::atomic<bool> failed_{false};
  std::atomic<bool> writer_asleep_{false};
  std::atomic<bool> converter_asleep_{false};
  std::mutex mutex_;
  std::condition_variable work_;  // the writer sleeps here
  std::condition_variable room_;  // the converter sleeps here
  std::thread thread_;
};

output_stream::output_stream(platform::file_handle file, writing mode)
    : file_(file),
      first_(new unsigned char[buffer_size]),
      buffer_(first_.get()),
      single_thread_(mode == writing::in_foreground) {}

output_stream::~output_stream() { (void)close(); }

void output_stream::flush() {
  if (used_ == 0 || file_ == platform::invalid_handle) {
    used_ = 0;
    return;
  }
  // The first full buffer: the document is long enough for a writing thread to pay. One that
  // cannot be started leaves every write to this thread.
  if (writer_ == nullptr && !single_thread_) {
    try {
      writer_ = std::make_unique<background_writer>(file_, first_.get());
    } catch (...) {
      single_thread_ = true;
    }
  }
  if (writer_ != nullptr) {
    buffer_ = writer_->submit(used_);
  } else if (!platform::write_file(file_, buffer_, used_)) {
    // After a failed write the rest is still handed over; the failure is kept for close().
    failed_ = true;
  }
  used_ = 0;
}

void output_stream::write_through(const unsigned char* bytes, std::size_t size) {
  while (size > 0) {
    if (used_ == buffer_size) flush();
    const std::size_t part = std::min(size, buffer_size - used_);
    std::memcpy(buffer_ + used_, bytes, part);
    used_ += part;
    bytes += part;
    size -= part;
  }
}

bool output_stream::close() {
  if (file_ == platform::invalid_handle) return !failed_;
  // A document that never filled a buffer is written here, without a thread.
  if (writer_ == nullptr) single_thread_ = true;
  flush();
  if (writer_ != nullptr) {
    if (!writer_->finish()) failed_ = true;
    writer_.reset();
  }
  if (!platform::close_file(file_)) failed_ = true;
  file_ = platform::invalid_handle;
  return !failed_;
}

}  // namespace korvelin
