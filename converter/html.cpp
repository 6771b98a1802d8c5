// The conversion. The text comes in spans of the input stream, its CR LF pairs not yet merged,
// and goes out in bulk, 64 bytes at a time: a block whose bytes need no change is copied whole,
// a block with a few bytes that need work is copied in pieces between them, and a block with
// many is expanded byte by byte from a table. The result is byte for byte that of the plain loop
// over character units (one unit at a time, two states, the unit that ends a run of spaces
// handled again) on the translated text, which the tests keep as the reference.
//
// What needs work, found by masks over the raw bytes of a block:
// - '&', '<' and '>': their entities;
// - a line feed: "<br>" and CR LF. A CR LF pair is the translated LF: "<br>" goes before its CR,
//   and the pair is copied; a LF without a CR before it becomes "<br>\r\n";
// - a space followed by a space: "&nbsp;". A run of N spaces is N units of its own, so all of it
//   but its last space becomes "&nbsp;", which each space can tell from its successor alone.
// Double-byte characters need no care: a lead byte pairs only with a byte from 0x40 up (a trail
// byte of code page 936 is never below 0x40), and every byte that needs work is below 0x40. So
// no such byte is ever part of a pair, and the bytes of a pair are copied like any others: the
// page is the same whichever locale is in force.
//
// Carried from one span to the next: whether a run of spaces is open (all of it written but its
// last space).
// A span never ends between the CR and the LF of a pair.
#include "html.h"

#include <cstddef>  // std::size_t
#include <cstdint>  // std::uint64_t
#include <cstring>  // std::memcpy

#include "byte_scan.h"

namespace korvelin {
namespace {

constexpr char nbsp[] = "&nbsp;";
constexpr std::size_t nbsp_size = sizeof nbsp - 1;
constexpr std::size_t nbsp_per_piece = 512;

// "&nbsp;" many times over, so that a long run of spaces goes out in few pieces.
struct nbsp_repeated {
  char bytes[nbsp_size * nbsp_per_piece] = {};
  constexpr nbsp_repeated() {
    for (std::size_t i = 0; i < sizeof bytes; ++i) bytes[i] = nbsp[i % nbsp_size];
  }
};
constexpr nbsp_repeated nbsp_piece{};

void write_nbsp(output_stream& out, std::size_t count) {
  for (; count > nbsp_per_piece; count -= nbsp_per_piece) {
    out.write(nbsp_piece.bytes, sizeof nbsp_piece.bytes);
  }
  out.write(nbsp_piece.bytes, count * nbsp_size);
}

// What replaces a byte, at most 8 bytes: plainly the byte itself; for a byte that needs work (an
// event) its entity, "<br>" and the CR of a CR LF pair, or "<br>\r\n" for a LF alone.
enum replacement_kind : unsigned { plain = 0, event = 1 };

struct replacement_table {
  unsigned char bytes[2 * 256][8] = {};
  unsigned char size[2 * 256] = {};

  constexpr replacement_table() {
    for (unsigned kind = 0; kind < 2; ++kind) {
      for (unsigned b = 0; b < 256; ++b) set(kind, b, "", static_cast<unsigned char>(b));
    }
    set(event, '&', "&amp;");
    set(event, '<', "&lt;");
    set(event, '>', "&gt;");
    set(event, '\n', "<br>\r\n");
    set(event, '\r', "<br>\r");
    set(event, ' ', "&nbsp;");
  }
  // The replacement `text`, or the single byte `alone` when the text is empty.
  constexpr void set(unsigned kind, unsigned b, const char* text, unsigned char alone = 0) {
    const unsigned at = kind << 8 | b;
    unsigned n = 0;
    for (; text[n] != 0; ++n) bytes[at][n] = static_cast<unsigned char>(text[n]);
    if (n == 0) {
      bytes[at][0] = alone;
      n = 1;
    }
    size[at] = static_cast<unsigned char>(n);
  }
};
constexpr replacement_table replacements{};

// The most a 64-byte block writes: six bytes for each byte, and the last 8-byte store or 64-byte
// copy reaching past what it keeps.
constexpr std::size_t block_room = 64 * nbsp_size + 64;
static_assert(sizeof nbsp_piece.bytes >= 64 * nbsp_size, "a block of spaces in one piece");

template <class Scan>
class span_converter;

// The block loop of a converter, compiled for its scan's instruction set: a function with that
// target, into which the loop and the scan's vector code inline.
template <class Converter>
const unsigned char* run_blocks(scan::portable /*unused*/, Converter& c, const unsigned char* p,
                                const unsigned char* end) {
  return c.convert_blocks(p, end);
}

#if KORVELIN_X86_VECTORS
template <class Converter>
KORVELIN_TARGET("sse2")
const unsigned char* run_blocks(scan::sse2 /*unused*/, Converter& c, const unsigned char* p,
                                const unsigned char* end) {
  return c.convert_blocks(p, end);
}

template <class Converter>
KORVELIN_TARGET("avx2")
const unsigned char* run_blocks(scan::avx2 /*unused*/, Converter& c, const unsigned char* p,
                                const unsigned char* end) {
  return c.convert_blocks(p, end);
}
#endif

template <class Scan>
class span_converter {
 public:
  explicit span_converter(output_stream& out) : out_(out) {}

  // Converts the next span of text. At least input_stream::readable_past_span bytes after `end`
  // may be read.
  void convert(const unsigned char* p, const unsigned char* end) {
    if (pending_space_) {
      const std::size_t more = Scan::count_spaces(p, static_cast<std::size_t>(end - p));
      write_nbsp(out_, more);
      p += more;
      if (p == end) return;
      out_.put(' ');
      pending_space_ = false;
    }
    convert_bytes(run_blocks(Scan{}, *this, p, end), end);
  }

  // At end of input: the last space of an open run.
  void finish() {
    if (pending_space_) out_.put(' ');
    pending_space_ = false;
  }

 private:
  // Copies [from, to), a piece of the current span, to the output.
  void copy(const unsigned char* from, const unsigned char* to) {
    const auto size = static_cast<std::size_t>(to - from);
    constexpr std::size_t short_piece = 64;
    // Most pieces are short (up to the next line end): copying a fixed amount compiles to a few
    // moves instead of a call; only `size` bytes of it are kept.
    if (size <= short_piece) {
      std::memcpy(out_.reserve(short_piece), from, short_piece);
      out_.commit(size);
    } else {
      out_.write(from, size);
    }
  }

  // A run of spaces from `run` up to `after`: all of it "&nbsp;" but the last space, which is
  // written once the run is known to end. Returns false when the run reaches the span's end.
  bool write_run(const unsigned char* run, const unsigned char* after, const unsigned char* end) {
    write_nbsp(out_, static_cast<std::size_t>(after - run) - 1);
    if (after == end) {
      pending_space_ = true;
      return false;
    }
    out_.put(' ');
    return true;
  }

  // Writes what a unit LF, '&', '<' or '>' becomes.
  void write_event(unsigned char b) {
    const unsigned at = event << 8 | b;
    out_.write(replacements.bytes[at], replacements.size[at]);
  }

  // Writes the replacement of byte `b` of the given kind at `o`; returns the end of it.
  static unsigned char* put_replacement(unsigned char* o, unsigned kind, unsigned char b) {
    const unsigned at = kind << 8 | b;
    std::memcpy(o, replacements.bytes[at], 8);
    return o + replacements.size[at];
  }

 public:
  // Converts whole 64-byte blocks from p on while a byte after the block is still in the span
  // (a space's successor tells whether it opens a run, a CR's whether it is a pair). Returns
  // where it stopped, a unit boundary; all before it is written. Inlined into run_blocks, which
  // is compiled for the scan's instruction set.
  KORVELIN_ALWAYS_INLINE const unsigned char* convert_blocks(const unsigned char* p,
                                                             const unsigned char* end) {
    constexpr std::uint64_t all = ~std::uint64_t{0};
    constexpr std::uint64_t last = std::uint64_t{1} << 63;
    std::uint64_t cr_at_end = 0;  // byte 63 of the previous block was a CR
    while (end - p > 64) {
      const scan::block_masks m = Scan::scan_block(p);
      const std::uint64_t doubled = m.space & (m.space >> 1 | (p[64] == ' ' ? last : 0));
      const std::uint64_t bare_line_feed = m.line_feed & ~(m.carriage_return << 1 | cr_at_end);
      const std::uint64_t pair =
          m.carriage_return & (m.line_feed >> 1 | (p[64] == '\n' ? last : 0));
      cr_at_end = m.carriage_return >> 63;
      const std::uint64_t events = m.markup | bare_line_feed | pair | doubled;
      unsigned char* const start = out_.reserve(block_room);
      unsigned char* o = start;
      if (events == 0) {
        std::memcpy(o, p, 64);
        o += 64;
      } else if (events == all && m.space == all) {
        std::memcpy(o, nbsp_piece.bytes, 64 * nbsp_size);
        o += 64 * nbsp_size;
      } else if (at_most_8(events)) {
        // A few: the pieces between them are copied.
        const unsigned char* from = p;
        for (std::uint64_t rest = events; rest != 0; rest &= rest - 1) {
          const unsigned i = scan::lowest_bit(rest);
          std::memcpy(o, from, 64);
          o += p + i - from;
          o = put_replacement(o, event, p[i]);
          from = p + i + 1;
        }
        std::memcpy(o, from, 64);
        o += p + 64 - from;
      } else {
        for (unsigned i = 0; i < 64; ++i) {
          o = put_replacement(o, static_cast<unsigned>(events >> i & 1), p[i]);
        }
      }
      out_.commit(static_cast<std::size_t>(o - start));
      p += 64;
    }
    if (cr_at_end != 0 && *p == '\n') {
      // The LF of a pair whose CR ended the last block: its "<br>" is written; it is copied.
      out_.put('\n');
      ++p;
    }
    return p;
  }

 private:
  // True when at most 8 bits of `bits` are set.
  static bool at_most_8(std::uint64_t bits) {
    for (int n = 0; n < 8; ++n) bits &= bits - 1;
    return bits == 0;
  }

  // Converts p to end one translated byte at a time.
  void convert_bytes(const unsigned char* p, const unsigned char* end) {
    const unsigned char* copy_from = p;
    while (p < end) {
      // The translated byte at p: a CR LF pair is one LF.
      const bool pair = *p == '\r' && end - p > 1 && p[1] == '\n';
      const unsigned char b = pair ? '\n' : *p;
      const unsigned char* next = p + (pair ? 2 : 1);
      switch (b) {
        case '\n':
        case '&':
        case '<':
        case '>':
          copy(copy_from, p);
          write_event(b);
          copy_from = p = next;
          break;
        case ' ': {
          const unsigned char* after = p + Scan::count_spaces(p, static_cast<std::size_t>(end - p));
          if (after - p > 1 || after == end) {
            copy(copy_from, p);
            copy_from = after;
            if (!write_run(p, after, end)) return;
          }
          p = after;
          break;
        }
        default:
          p = next;
          break;
      }
    }
    copy(copy_from, end);
  }

  output_stream& out_;
  bool pending_space_ = false;
};

template <class Scan>
bool convert_with(input_stream& in, output_stream& out) {
  out.write(document_head);
  span_converter<Scan> converter(out);
  while (in.fill()) {
    const std::size_t size = in.available();
    converter.convert(in.data(), in.data() + size);
    in.skip(size);
  }
  converter.finish();
  out.write(document_tail);
  in.close();
  return out.close();
}

}  // namespace

bool has_scan(scan_impl impl) {
  switch (impl) {
    case scan_impl::sse2:
      return scan::cpu_has_sse2();
    case scan_impl::avx2:
      return scan::cpu_has_avx2();
    default:
      return true;
  }
}

scan_impl fastest_scan() {
  return has_scan(scan_impl::avx2)   ? scan_impl::avx2
         : has_scan(scan_impl::sse2) ? scan_impl::sse2
                                     : scan_impl::portable;
}

bool convert_to_html(input_stream& in, output_stream& out, scan_impl impl) {
#if KORVELIN_X86_VECTORS
  if (has_scan(impl) && impl == scan_impl::avx2) return convert_with<scan::avx2>(in, out);
  if (has_scan(impl) && impl == scan_impl::sse2) return convert_with<scan::sse2>(in, out);
#endif
  return convert_with<scan::portable>(in, out);
}

bool convert_to_html(input_stream& in, output_stream& out) {
  static const scan_impl chosen = fastest_scan();
  return convert_to_html(in, out, chosen);
}

}  // namespace korvelin
