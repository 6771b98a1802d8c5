// The conversion. The text comes in spans of the input stream, its CR LF pairs not yet merged,
// and goes out in bulk, 64 bytes at a time: a block whose bytes need no change is copied whole,
// a block with a few bytes that need work is copied in pieces between them, and a block with
// many is expanded byte by byte from a table. The result is byte for byte that of the plain loop
// over character units (one unit at a time, two states, the unit that ends a run of spaces
// handled again) on the translated text, which the tests keep as the reference.
//
// What needs work, found by masks over the raw bytes of a block:
// - '&', '<' and '>' that start a unit: their entities;
// - a line feed that starts a unit: "<br>" and CR LF. A CR LF pair is the translated LF: "<br>"
//   goes before its CR, and the pair is copied; a LF without a CR before it becomes "<br>\r\n";
// - a space followed by a space: "&nbsp;". A run of N spaces is N units of its own, so all of it
//   but its last space becomes "&nbsp;", which each space can tell from its successor alone;
// - a line feed that is the trail byte of a double-byte character: CR LF. When the trail is a
//   CR LF pair, its bytes are copied as they are.
// A trail byte is never mistaken for one of these: under code page 936 none of them is a lead
// byte, so a found byte is a trail byte exactly when the maximal run of lead bytes before it,
// counted from a unit boundary, has odd length (see scan::trail_bytes). A CR LF pair counts as
// one byte there: a CR after such a run is the trail, and the LF after that CR never counts.
// '&', '<' and '>' are never trail bytes: a lead byte before one of them is a unit of its own.
//
// Carried from one span to the next: whether the span opens with the trail byte of a lead byte
// already written, and whether a run of spaces is open (all of it written but its last space).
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

// The two tables that occur, and anything else (served by the byte-by-byte path alone).
enum class lead_kind { none, gbk, other };

lead_kind classify(const lead_byte_table& table) {
  bool none = true;
  bool gbk = true;
  for (int b = 0; b < 256; ++b) {
    if (table.lead[b]) none = false;
    if (table.lead[b] != scan::is_gbk_lead(static_cast<unsigned char>(b))) gbk = false;
  }
  return none ? lead_kind::none : gbk ? lead_kind::gbk : lead_kind::other;
}

// What replaces a byte, at most 8 bytes: plainly the byte itself; for a byte that needs work (an
// event) its entity, "<br>" and the CR of a CR LF pair, or "<br>\r\n" for a LF alone; for a LF
// that is a trail byte, CR LF.
enum replacement_kind : unsigned { plain = 0, event = 1, trail_line_feed = 2 };

struct replacement_table {
  unsigned char bytes[3 * 256][8] = {};
  unsigned char size[3 * 256] = {};

  constexpr replacement_table() {
    for (unsigned kind = 0; kind < 3; ++kind) {
      for (unsigned b = 0; b < 256; ++b) set(kind, b, "", static_cast<unsigned char>(b));
    }
    set(event, '&', "&amp;");
    set(event, '<', "&lt;");
    set(event, '>', "&gt;");
    set(event, '\n', "<br>\r\n");
    set(event, '\r', "<br>\r");
    set(event, ' ', "&nbsp;");
    set(trail_line_feed, '\n', "\r\n");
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
template <bool Gbk, class Converter>
const unsigned char* run_blocks(scan::portable /*unused*/, Converter& c, const unsigned char* p,
                                const unsigned char* end) {
  return c.template convert_blocks<Gbk>(p, end);
}

#if KORVELIN_X86_VECTORS
template <bool Gbk, class Converter>
KORVELIN_TARGET("sse2")
const unsigned char* run_blocks(scan::sse2 /*unused*/, Converter& c, const unsigned char* p,
                                const unsigned char* end) {
  return c.template convert_blocks<Gbk>(p, end);
}

template <bool Gbk, class Converter>
KORVELIN_TARGET("avx2")
const unsigned char* run_blocks(scan::avx2 /*unused*/, Converter& c, const unsigned char* p,
                                const unsigned char* end) {
  return c.template convert_blocks<Gbk>(p, end);
}
#endif

template <class Scan>
class span_converter {
 public:
  span_converter(output_stream& out, const lead_byte_table& table)
      : out_(out), table_(table), kind_(classify(table)) {}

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
    if (kind_ == lead_kind::none) {
      p = run_blocks<false>(Scan{}, *this, p, end);
    } else if (kind_ == lead_kind::gbk) {
      p = run_blocks<true>(Scan{}, *this, p, end);
    }
    convert_bytes(p, end);
  }

  // At end of input: the last space of an open run, or a held lead byte, now a unit alone.
  void finish() {
    if (pending_space_) out_.put(' ');
    pending_space_ = false;
    write_held_lead();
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

  // A held lead byte that turned out to be a unit of its own: at the end of the input, or before
  // '&', '<' or '>'. A space alone is a run of one space.
  void write_held_lead() {
    if (held_lead_ == ' ') {
      out_.put(' ');
    } else if (held_lead_ >= 0) {
      write_event(static_cast<unsigned char>(held_lead_));
    }
    held_lead_ = -1;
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
  template <bool Gbk>
  KORVELIN_ALWAYS_INLINE const unsigned char* convert_blocks(const unsigned char* p,
                                                             const unsigned char* end) {
    constexpr std::uint64_t all = ~std::uint64_t{0};
    constexpr std::uint64_t last = std::uint64_t{1} << 63;
    bool carry = trail_next_;
    std::uint64_t cr_at_end = 0;  // byte 63 of the previous block was a CR
    while (end - p > 64) {
      const scan::block_masks m = Scan::template scan_block<Gbk>(p);
      const std::uint64_t doubled = m.space & (m.space >> 1 | (p[64] == ' ' ? last : 0));
      const std::uint64_t bare_line_feed = m.line_feed & ~(m.carriage_return << 1 | cr_at_end);
      const std::uint64_t pair =
          m.carriage_return & (m.line_feed >> 1 | (p[64] == '\n' ? last : 0));
      cr_at_end = m.carriage_return >> 63;
      std::uint64_t events = m.markup | bare_line_feed | pair | doubled;
      std::uint64_t trail_lf = 0;
      std::uint64_t work = events;  // events and trail_lf together
      if (Gbk && (m.lead != 0 || carry)) {
        bool carry_out = false;
        // The run of lead bytes before a markup byte ends there whatever its parity: its last
        // lead byte, when it starts a unit, stands alone, and the markup byte starts the next.
        const std::uint64_t trail = scan::trail_bytes(m.lead, carry, carry_out) & ~m.markup;
        // Of the trail bytes that look special, only a LF alone needs work (its CR).
        trail_lf = bare_line_feed & trail;
        events &= ~trail;
        work = events | trail_lf;
        carry = carry_out;
      } else {
        carry = false;
      }
      unsigned char* const start = out_.reserve(block_room);
      unsigned char* o = start;
      if (work == 0) {
        std::memcpy(o, p, 64);
        o += 64;
      } else if (events == all && m.space == all) {
        std::memcpy(o, nbsp_piece.bytes, 64 * nbsp_size);
        o += 64 * nbsp_size;
      } else if (at_most_8(work)) {
        // A few: the pieces between them are copied.
        const unsigned char* from = p;
        for (std::uint64_t rest = work; rest != 0; rest &= rest - 1) {
          const unsigned i = scan::lowest_bit(rest);
          std::memcpy(o, from, 64);
          o += p + i - from;
          o = put_replacement(o, (trail_lf >> i & 1) != 0 ? trail_line_feed : event, p[i]);
          from = p + i + 1;
        }
        std::memcpy(o, from, 64);
        o += p + 64 - from;
      } else {
        for (unsigned i = 0; i < 64; ++i) {
          const auto kind = static_cast<unsigned>((events >> i & 1) | (trail_lf >> i & 1) << 1);
          o = put_replacement(o, kind, p[i]);
        }
      }
      out_.commit(static_cast<std::size_t>(o - start));
      p += 64;
    }
    trail_next_ = carry;
    if (cr_at_end != 0 && *p == '\n') {
      // The LF of a pair whose CR ended the last block: its "<br>" is written, or its CR was a
      // trail byte; either way it is copied.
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

  // Converts p to end one translated byte at a time, with any lead-byte table.
  void convert_bytes(const unsigned char* p, const unsigned char* end) {
    const unsigned char* copy_from = p;
    while (p < end) {
      // The translated byte at p: a CR LF pair is one LF.
      const bool pair = *p == '\r' && end - p > 1 && p[1] == '\n';
      const unsigned char b = pair ? '\n' : *p;
      const unsigned char* next = p + (pair ? 2 : 1);
      if (trail_next_ && ends_lead_byte(b)) {
        // The lead byte before it was a unit of its own.
        trail_next_ = false;
        write_held_lead();
      }
      if (trail_next_) {
        trail_next_ = false;
        if (held_lead_ >= 0) {
          out_.put(static_cast<unsigned char>(held_lead_));
          held_lead_ = -1;
        }
        if (b == '\n' && !pair) {
          copy(copy_from, p);
          out_.write("\r\n");
          copy_from = next;
        }
        p = next;
        continue;
      }
      if (is_lead_byte(table_, b)) {
        trail_next_ = true;
        if (b == '\n' || b == '&' || b == '<' || b == '>' || b == ' ') {
          // Only with a table other than the two that occur: alone at the end of the input or
          // before '&', '<' or '>', this lead byte is a unit that needs work, so it waits for the
          // byte after it.
          copy(copy_from, p);
          copy_from = next;
          held_lead_ = b;
        }
        p = next;
        continue;
      }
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
  const lead_byte_table& table_;
  const lead_kind kind_;
  bool trail_next_ = false;
  bool pending_space_ = false;
  int held_lead_ = -1;  // a lead byte that is also a special byte, not yet written
};

template <class Scan>
bool convert_with(input_stream& in, output_stream& out, const lead_byte_table& table) {
  out.write(document_head);
  span_converter<Scan> converter(out, table);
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

bool convert_to_html(input_stream& in, output_stream& out, const lead_byte_table& table,
                     scan_impl impl) {
#if KORVELIN_X86_VECTORS
  if (has_scan(impl) && impl == scan_impl::avx2) return convert_with<scan::avx2>(in, out, table);
  if (has_scan(impl) && impl == scan_impl::sse2) return convert_with<scan::sse2>(in, out, table);
#endif
  return convert_with<scan::portable>(in, out, table);
}

bool convert_to_html(input_stream& in, output_stream& out, const lead_byte_table& table) {
  static const scan_impl chosen = fastest_scan();
  return convert_to_html(in, out, table, chosen);
}

}  // namespace korvelin
