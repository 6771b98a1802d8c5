// The conversion. The text comes in spans of the input stream and goes out in bulk: whatever
// needs no change is copied as one piece up to the next byte that does, and those bytes are found
// 64 at a time. The result is byte for byte that of the plain loop over character units (one
// unit at a time, two states, the unit that ends a run of spaces handled again), which the tests
// keep as the reference.
//
// What needs work:
// - a line feed, '&', '<' and '>' that start a unit;
// - a space followed by a space (a single space between two other units is copied as it is);
// - a line feed that is the trail byte of a double-byte character: copied, with the CR before it.
// A trail byte is never mistaken for one of these: under code page 936 none of them is a lead
// byte, so a found byte is a trail byte exactly when the maximal run of lead bytes before it,
// counted from a unit boundary, has odd length (see scan::trail_bytes).
//
// Carried from one span to the next: whether the span opens with the trail byte of a lead byte
// already written, and whether a run of spaces is open (all of it written but its last space).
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

template <class Scan>
class span_converter {
 public:
  span_converter(output_stream& out, const lead_byte_table& table)
      : out_(out), table_(table), kind_(classify(table)) {}

  // Converts the next span of text.
  void convert(const unsigned char* p, const unsigned char* end) {
    span_end_ = end;
    if (pending_space_) {
      const std::size_t more = Scan::count_spaces(p, static_cast<std::size_t>(end - p));
      write_nbsp(out_, more);
      p += more;
      if (p == end) return;
      out_.put(' ');
      pending_space_ = false;
    }
    const unsigned char* copy_from = p;
    if (kind_ == lead_kind::none) {
      p = convert_blocks<false>(p, end, copy_from);
    } else if (kind_ == lead_kind::gbk) {
      p = convert_blocks<true>(p, end, copy_from);
    }
    if (pending_space_) return;
    convert_bytes(p, end, copy_from);
  }

  // At end of input: the last space of an open run, or a held lead byte, now a unit alone.
  void finish() {
    if (pending_space_) out_.put(' ');
    pending_space_ = false;
    switch (held_lead_) {
      case '\n':
        out_.write("<br>\r\n");
        break;
      case '&':
        out_.write("&amp;");
        break;
      case '<':
        out_.write("&lt;");
        break;
      case '>':
        out_.write("&gt;");
        break;
      case ' ':
        out_.put(' ');
        break;
      default:
        break;
    }
    held_lead_ = -1;
  }

 private:
  // Copies [from, to), a piece of the current span, to the output.
  void copy(const unsigned char* from, const unsigned char* to) {
    const auto size = static_cast<std::size_t>(to - from);
    constexpr std::size_t short_piece = 64;
    const auto room = static_cast<std::size_t>(span_end_ - from);
    // Most pieces are short (up to the next line end): copying a fixed amount compiles to a few
    // moves instead of a call; only `size` bytes of it are kept.
    if (size <= short_piece && room >= short_piece) {
      std::memcpy(out_.reserve(short_piece), from, short_piece);
      out_.commit(size);
    } else if (size <= 2 * short_piece && room >= 2 * short_piece) {
      std::memcpy(out_.reserve(2 * short_piece), from, 2 * short_piece);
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

  // Converts whole 64-byte blocks from p on while a byte after the block is still in the span
  // (a space's successor tells whether it opens a run). Returns where it stopped; all before
  // `copy_from` is written.
  template <bool Gbk>
  const unsigned char* convert_blocks(const unsigned char* p, const unsigned char* end,
                                      const unsigned char*& copy_from) {
    bool carry = trail_next_;
    while (end - p > 64) {
      const scan::block_masks m = Scan::template scan_block<Gbk>(p);
      const std::uint64_t doubled = m.space & (m.space >> 1 | std::uint64_t{p[64] == ' '} << 63);
      std::uint64_t events = m.special | doubled;
      std::uint64_t trail_line_feed = 0;
      bool carry_out = false;
      if (Gbk && (m.lead != 0 || carry)) {
        const std::uint64_t trail = scan::trail_bytes(m.lead, carry, carry_out);
        // Of the trail bytes that look special, only a line feed needs work (its CR).
        for (std::uint64_t hidden = events & trail; hidden != 0; hidden &= hidden - 1) {
          const unsigned i = scan::lowest_bit(hidden);
          if (p[i] == '\n') trail_line_feed |= std::uint64_t{1} << i;
        }
        events = (events & ~trail) | trail_line_feed;
      }
      const unsigned char* next = p + 64;
      while (events != 0) {
        const unsigned i = scan::lowest_bit(events);
        const unsigned char* q = p + i;
        copy(copy_from, q);
        copy_from = q + 1;
        if ((trail_line_feed >> i & 1) != 0) {
          out_.write("\r\n");
        } else {
          switch (*q) {
            case '\n':
              out_.write("<br>\r\n");
              break;
            case '&':
              out_.write("&amp;");
              break;
            case '<':
              out_.write("&lt;");
              break;
            case '>':
              out_.write("&gt;");
              break;
            default: {
              // A space before a space: a run of two or more, all of them units of their own.
              // It ends at the first byte from q on that is not a space; when every byte from q
              // to the block's end is one (a whole block of spaces), at the block's end.
              const std::uint64_t not_space = ~(m.space >> i);
              const unsigned char* after =
                  q + (not_space == 0 ? 64 - i : scan::lowest_bit(not_space));
              if (after == p + 64)
                after += Scan::count_spaces(after, static_cast<std::size_t>(end - after));
              copy_from = after;
              if (!write_run(q, after, end)) {
                trail_next_ = false;
                return end;
              }
              if (after >= p + 64) {
                // The run ran past the block: go on from its end, a unit boundary.
                next = after;
                carry_out = false;
                events = 0;
              } else {
                events &= ~std::uint64_t{0} << (after - p);
              }
              continue;
            }
          }
        }
        events &= events - 1;
      }
      p = next;
      carry = carry_out;
    }
    trail_next_ = carry;
    return p;
  }

  // Converts p to end one byte at a time, with any lead-byte table; all before `copy_from` is
  // written.
  void convert_bytes(const unsigned char* p, const unsigned char* end,
                     const unsigned char* copy_from) {
    while (p < end) {
      const unsigned char b = *p;
      if (trail_next_) {
        trail_next_ = false;
        if (held_lead_ >= 0) {
          out_.put(static_cast<unsigned char>(held_lead_));
          held_lead_ = -1;
        }
        if (b == '\n') {
          copy(copy_from, p);
          out_.write("\r\n");
          copy_from = p + 1;
        }
        ++p;
        continue;
      }
      if (is_lead_byte(table_, b)) {
        trail_next_ = true;
        if (b == '\n' || b == '&' || b == '<' || b == '>' || b == ' ') {
          // Only with a table other than the two that occur: alone at the end of the input,
          // this lead byte is a unit that needs work, so it waits for its trail byte.
          copy(copy_from, p);
          copy_from = p + 1;
          held_lead_ = b;
        }
        ++p;
        continue;
      }
      switch (b) {
        case '\n':
        case '&':
        case '<':
        case '>':
          copy(copy_from, p);
          if (b == '\n') out_.write("<br>\r\n");
          if (b == '&') out_.write("&amp;");
          if (b == '<') out_.write("&lt;");
          if (b == '>') out_.write("&gt;");
          copy_from = ++p;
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
          ++p;
          break;
      }
    }
    copy(copy_from, end);
  }

  output_stream& out_;
  const lead_byte_table& table_;
  const lead_kind kind_;
  const unsigned char* span_end_ = nullptr;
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

bool has_scan(scan_impl impl) { return impl == scan_impl::portable || scan::have_sse2; }

bool convert_to_html(input_stream& in, output_stream& out, const lead_byte_table& table,
                     scan_impl impl) {
#if defined(__SSE2__)
  if (impl == scan_impl::sse2) return convert_with<scan::sse2>(in, out, table);
#endif
  (void)impl;
  return convert_with<scan::portable>(in, out, table);
}

bool convert_to_html(input_stream& in, output_stream& out, const lead_byte_table& table) {
  return convert_to_html(in, out, table, scan::have_sse2 ? scan_impl::sse2 : scan_impl::portable);
}

}  // namespace korvelin
