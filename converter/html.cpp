// The HTML encoder.
//
// The page's body is the text with five kinds of byte changed, each by what it is and what
// follows it, never by what came before:
// - '&', '<' and '>' become "&amp;", "&lt;" and "&gt;";
// - a line feed becomes "<br>" and CR LF. A CR LF pair is one line feed: "<br>" goes before its
//   CR and the pair is copied; a LF without a CR before it becomes "<br>\r\n". A CR alone stays;
// - a space followed by a space becomes "&nbsp;". A run of N spaces thus gives N - 1 "&nbsp;"
//   and one plain space, the last; a single space stays a space.
// Every other byte is copied as it is.
//
// Double-byte characters need no care. Under code page 936 a byte from 0x81 to 0xFE opens a
// double-byte character whose second byte is 0x40 or above; a lead byte before a lower byte is a
// character of its own. Every byte that needs work is below 0x40, so it is never part of a
// character of two bytes, and the bytes of such a character are copied like any others: the
// encoder never asks which bytes open one, and the page is the same whichever locale is in force.
// (A browser reading the page as GBK takes a lead byte before a lower byte as an invalid
// character and reads the lower byte anew, as the page means it.)
//
// How: the text goes in 64-byte blocks. A scan (byte_scan.h) finds the bytes that need work as
// bit masks; a block with none is copied whole, one with a few is copied in pieces between them,
// one with many is expanded byte by byte from a table. What is left at the end of a piece of
// text, less than two blocks, is encoded one byte at a time. A run of spaces that reaches the end
// of a piece stays open: its last space waits for the next piece, or for the end of the text.
#include "html.h"

#include <cstddef>  // std::size_t
#include <cstdint>  // std::uint64_t
#include <cstring>  // std::memcpy

#include "byte_scan.h"

namespace korvelin {
namespace {

// The lowest byte that can end a double-byte character of code page 936.
constexpr unsigned char lowest_trail_byte = 0x40;
static_assert('\n' < lowest_trail_byte && '\r' < lowest_trail_byte && ' ' < lowest_trail_byte &&
                  '&' < lowest_trail_byte && '<' < lowest_trail_byte && '>' < lowest_trail_byte,
              "no byte that needs work can be the second byte of a character");

// ---- What the bytes become ---------------------------------------------------------------------

// What replaces a byte, at most 8 bytes: plainly the byte itself; for a byte that needs work (an
// event) its entity, "<br>" and the CR of a CR LF pair, "<br>\r\n" for a LF alone, or "&nbsp;" for
// a space followed by a space.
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

constexpr char nbsp[] = "&nbsp;";
constexpr std::size_t nbsp_size = sizeof nbsp - 1;

// "&nbsp;" many times over, so that a long run of spaces goes out in few pieces.
struct nbsp_repeated {
  static constexpr std::size_t count = 512;
  char bytes[nbsp_size * count] = {};
  constexpr nbsp_repeated() {
    for (std::size_t i = 0; i < sizeof bytes; ++i) bytes[i] = nbsp[i % nbsp_size];
  }
};
constexpr nbsp_repeated nbsp_piece{};

// ---- Room
// ----------------------------------------------------------------------------------------

// The most bytes a byte of text becomes.
constexpr std::size_t most_per_byte = 6;
// Bytes that a fixed-length move may write past what it keeps.
constexpr std::size_t move_slack = 64;
// What a 64-byte block may write.
constexpr std::size_t block_room = 64 * most_per_byte + move_slack;
// Blocks are taken while this much text is left (a block, and a 64-byte move from its end); the
// rest goes one byte at a time.
constexpr std::size_t blocks_while = 128;
static_assert((blocks_while - 1) * most_per_byte + move_slack <= html_encoder::min_room,
              "the bytes after the last block fit the least room");
static_assert(block_room <= html_encoder::min_room, "a block fits the least room");
static_assert(sizeof nbsp_piece.bytes >= 64 * nbsp_size, "a block of spaces in one piece");

// Where the encoder is: the text still to encode, and the room still free.
struct cursor {
  const unsigned char* in;
  const unsigned char* end;
  unsigned char* out;
  const unsigned char* out_end;

  std::size_t room() const { return static_cast<std::size_t>(out_end - out); }
};

// Writes `count` "&nbsp;"; there is room for them.
void write_nbsp(cursor& c, std::size_t count) {
  for (std::size_t n; count > 0; count -= n) {
    n = count < nbsp_repeated::count ? count : nbsp_repeated::count;
    std::memcpy(c.out, nbsp_piece.bytes, n * nbsp_size);
    c.out += n * nbsp_size;
  }
}

// Copies [from, to), a piece of the text, to the output.
void copy(cursor& c, const unsigned char* from, const unsigned char* to) {
  const auto size = static_cast<std::size_t>(to - from);
  // Most pieces are short (up to the next line end): a move of a fixed 64 bytes compiles to a few
  // instructions instead of a call; only `size` bytes of it count.
  if (size <= 64 && c.end - from >= 64) {
    std::memcpy(c.out, from, 64);
  } else {
    std::memcpy(c.out, from, size);
  }
  c.out += size;
}

// Writes the replacement of byte `b` of the given kind at `o`; returns the end of it.
unsigned char* put_replacement(unsigned char* o, unsigned kind, unsigned char b) {
  const unsigned at = kind << 8 | b;
  std::memcpy(o, replacements.bytes[at], 8);
  return o + replacements.size[at];
}

// True when at most 8 bits of `bits` are set.
bool at_most_8(std::uint64_t bits) {
  for (int n = 0; n < 8; ++n) bits &= bits - 1;
  return bits == 0;
}

// ---- The encoding ------------------------------------------------------------------------------

// Encodes whole 64-byte blocks while at least blocks_while bytes of text and block_room of room
// are left. Inlined into run_blocks, which is compiled for the scan's instruction set.
template <class Scan>
KORVELIN_ALWAYS_INLINE inline void encode_blocks(cursor& c) {
  constexpr std::uint64_t all = ~std::uint64_t{0};
  constexpr std::uint64_t last = std::uint64_t{1} << 63;
  const unsigned char* p = c.in;
  unsigned char* o = c.out;
  std::uint64_t cr_at_end = 0;  // byte 63 of the previous block was a CR
  while (c.end - p >= static_cast<std::ptrdiff_t>(blocks_while) &&
         c.out_end - o >= static_cast<std::ptrdiff_t>(block_room)) {
    const scan::block_masks m = Scan::scan_block(p);
    // A space followed by a space, a LF without its CR, the CR of a CR LF pair; the byte after
    // the block tells about byte 63.
    const std::uint64_t doubled = m.space & (m.space >> 1 | (p[64] == ' ' ? last : 0));
    const std::uint64_t bare_line_feed = m.line_feed & ~(m.carriage_return << 1 | cr_at_end);
    const std::uint64_t pair = m.carriage_return & (m.line_feed >> 1 | (p[64] == '\n' ? last : 0));
    cr_at_end = m.carriage_return >> 63;
    const std::uint64_t events = m.markup | bare_line_feed | pair | doubled;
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
    p += 64;
  }
  if (cr_at_end != 0 && *p == '\n') {
    // The LF of a pair whose CR ended the last block, which wrote its "<br>".
    *o++ = '\n';
    ++p;
  }
  c.in = p;
  c.out = o;
}

// The block loop, compiled for each scan's instruction set: a function with that target, into
// which the loop and the scan's vector code inline.
void run_blocks(scan::portable /*unused*/, cursor& c) { encode_blocks<scan::portable>(c); }

#if KORVELIN_X86_VECTORS
KORVELIN_TARGET("sse2") void run_blocks(scan::sse2 /*unused*/, cursor& c) {
  encode_blocks<scan::sse2>(c);
}

KORVELIN_TARGET("avx2") void run_blocks(scan::avx2 /*unused*/, cursor& c) {
  encode_blocks<scan::avx2>(c);
}
#endif

// Encodes the rest of the text, less than blocks_while bytes, one byte at a time. A run of spaces
// that reaches the end is left open.
template <class Scan>
void encode_bytes(cursor& c, bool& pending_space) {
  const unsigned char* p = c.in;
  const unsigned char* copy_from = p;
  while (p < c.end) {
    switch (*p) {
      case '\r':
        if (c.end - p > 1 && p[1] == '\n') {
          // A CR LF pair: "<br>" before it, the pair copied.
          copy(c, copy_from, p);
          std::memcpy(c.out, "<br>", 4);
          c.out += 4;
          copy_from = p;
          p += 2;
        } else {
          ++p;
        }
        break;
      case '\n':
      case '&':
      case '<':
      case '>':
        copy(c, copy_from, p);
        c.out = put_replacement(c.out, event, *p);
        copy_from = ++p;
        break;
      case ' ': {
        const unsigned char* after = p + Scan::count_spaces(p, static_cast<std::size_t>(c.end - p));
        if (after - p > 1 || after == c.end) {
          copy(c, copy_from, p);
          write_nbsp(c, static_cast<std::size_t>(after - p) - 1);
          if (after == c.end) {
            pending_space = true;
            c.in = after;
            return;
          }
          *c.out++ = ' ';
          copy_from = after;
        }
        p = after;
        break;
      }
      default:
        ++p;
        break;
    }
  }
  copy(c, copy_from, c.end);
  c.in = c.end;
}

template <class Scan>
void encode_text(cursor& c, bool& pending_space) {
  if (pending_space && c.in < c.end) {
    // The open run goes on with the spaces at the start of this piece: each space before the last
    // becomes "&nbsp;", as far as the room goes.
    const std::size_t spaces = Scan::count_spaces(c.in, static_cast<std::size_t>(c.end - c.in));
    const std::size_t fit = (c.room() - 1) / nbsp_size;
    const std::size_t n = spaces < fit ? spaces : fit;
    write_nbsp(c, n);
    c.in += n;
    if (n < spaces || c.in == c.end) return;
    *c.out++ = ' ';
    pending_space = false;
  }
  run_blocks(Scan{}, c);
  if (c.end - c.in < static_cast<std::ptrdiff_t>(blocks_while) &&
      c.room() >= html_encoder::min_room) {
    encode_bytes<Scan>(c, pending_space);
  }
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

html_encoder::html_encoder(scan_impl impl) : impl_(has_scan(impl) ? impl : scan_impl::portable) {}

void html_encoder::encode(const unsigned char*& in, const unsigned char* end, unsigned char*& out,
                          const unsigned char* out_end) {
  cursor c{in, end, out, out_end};
  switch (impl_) {
#if KORVELIN_X86_VECTORS
    case scan_impl::avx2:
      encode_text<scan::avx2>(c, pending_space_);
      break;
    case scan_impl::sse2:
      encode_text<scan::sse2>(c, pending_space_);
      break;
#endif
    default:
      encode_text<scan::portable>(c, pending_space_);
      break;
  }
  in = c.in;
  out = c.out;
}

unsigned char* html_encoder::finish(unsigned char* out) {
  if (pending_space_) *out++ = ' ';
  pending_space_ = false;
  return out;
}

}  // namespace korvelin
