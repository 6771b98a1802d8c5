// The HTML encoder's body, a template over the byte rules: html.cpp instantiates it for the
// page's rules, tests for rules with more rows.
//
// How: the text goes in 64-byte blocks. A scan (byte_scan.h) classifies the block's bytes into
// groups, a 64-bit mask each; the rows' conditions turn them into the mask of bytes that change,
// looking at the next or the previous byte as the row asks. A block with none is copied whole, one
// with a few is copied in pieces between them, one with many is expanded byte by byte from the
// replacement table. What is left at the end of a piece of text, less than two blocks, is encoded
// one byte at a time by the same rows. A last byte whose row looks at the next byte is held until
// the next piece, or the end of the text, tells.
//
// Double-byte characters need no care: every byte that a row names is below the lowest byte that
// can end a character of code page 936 (byte_rules.h checks it), so it is never part of a character
// of two bytes, and the bytes of such a character are copied like any others.
#ifndef KORVELIN_HTML_IMPL_H
#define KORVELIN_HTML_IMPL_H

#include <cstddef>  // std::size_t, std::ptrdiff_t
#include <cstdint>  // std::uint64_t
#include <cstring>  // std::memcpy

#include "byte_rules.h"
#include "byte_scan.h"
#include "html.h"

namespace korvelin {
namespace encoding {

// Where the encoder is: the text still to encode, and the room still free.
struct cursor {
  const unsigned char* in;
  const unsigned char* end;
  unsigned char* out;
  const unsigned char* out_end;

  std::size_t room() const { return static_cast<std::size_t>(out_end - out); }
};

template <class Rules>
struct layout {
  static constexpr const auto& rows = Rules::rows;
  static constexpr const auto& classes = rules::classes_of<Rules>;
  static constexpr const auto& groups = rules::groups_of<Rules>;
  static constexpr const auto& replacements = rules::replacements_of<Rules>;

  // Bytes that a fixed-length move may write past what it keeps.
  static constexpr std::size_t move_slack = 64;
  // What a 64-byte block may write.
  static constexpr std::size_t block_room = 64 * replacements.longest + move_slack;
  // Blocks are taken while this much text is left (a block, the byte after it, and a 64-byte move
  // from its end); the rest goes one byte at a time.
  static constexpr std::size_t blocks_while = 128;
  static_assert((blocks_while - 1) * replacements.longest + move_slack <=
                    basic_html_encoder<Rules>::min_room,
                "the bytes after the last block fit the least room");
  static_assert(block_room <= basic_html_encoder<Rules>::min_room, "a block fits the least room");
};

// Each row's replacement 64 times over, so that a block of one byte that changes throughout (a
// run of spaces) goes out in one move.
template <class Rules>
struct repeated_table {
  unsigned char bytes[Rules::rows.size()][64 * 8] = {};
  constexpr repeated_table() {
    for (std::size_t i = 0; i < Rules::rows.size(); ++i) {
      const unsigned char b = Rules::rows[i].byte;
      const auto& r = rules::replacements_of<Rules>;
      for (std::size_t k = 0; k < 64u * r.size[1][b]; ++k)
        bytes[i][k] = r.bytes[1][b][k % r.size[1][b]];
    }
  }
};
template <class Rules>
inline constexpr repeated_table<Rules> repeated_of{};

// Copies [from, to), a piece of the text, to the output.
inline void copy(cursor& c, const unsigned char* from, const unsigned char* to) {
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

// Writes byte `b` at `o`, replaced when `changes` is 1; returns the end of what it wrote.
template <class Rules>
unsigned char* put(unsigned char* o, unsigned changes, unsigned char b) {
  const auto& r = rules::replacements_of<Rules>;
  std::memcpy(o, r.bytes[changes][b], 8);
  return o + r.size[changes][b];
}

// The row with a condition whose byte fills the block, if any; otherwise the count of rows.
template <class Rules, class Masks>
std::size_t whole_row(const Masks& m) {
  for (std::size_t i = 0; i < Rules::rows.size(); ++i) {
    if (Rules::rows[i].condition != rules::when::always &&
        m[rules::groups_of<Rules>.self[i]] == ~std::uint64_t{0}) {
      return i;
    }
  }
  return Rules::rows.size();
}

// Encodes whole 64-byte blocks while at least blocks_while bytes of text and block_room of room
// are left. `before` is the byte before the text, -1 for none. Inlined into run_blocks, which is
// compiled for the scan's instruction set.
template <class Width, class Rules>
KORVELIN_ALWAYS_INLINE inline void encode_blocks(cursor& c, int before) {
  using l = layout<Rules>;
  constexpr std::uint64_t all = ~std::uint64_t{0};
  constexpr std::uint64_t last = std::uint64_t{1} << 63;
  const unsigned char* p = c.in;
  unsigned char* o = c.out;
  // For each row that looks at the byte before: whether the last byte of the previous block was
  // its neighbour.
  std::uint64_t after[l::rows.size()] = {};
  const unsigned before_classes =
      before < 0 ? 0 : l::classes.of(static_cast<unsigned char>(before));
  for (std::size_t i = 0; i < l::rows.size(); ++i) {
    after[i] = (before_classes & l::groups.bits[l::groups.neighbour[i]]) != 0 ? 1 : 0;
  }
  while (c.end - p >= static_cast<std::ptrdiff_t>(l::blocks_while) &&
         c.out_end - o >= static_cast<std::ptrdiff_t>(l::block_room)) {
    const auto m = scan::classify_block<Width, Rules>(p);
    const unsigned next = l::classes.of(p[64]);
    std::uint64_t events = m[0];
    for (std::size_t i = 0; i < l::rows.size(); ++i) {
      const std::uint64_t self = m[l::groups.self[i]];
      const std::uint64_t other = m[l::groups.neighbour[i]];
      const unsigned other_bits = l::groups.bits[l::groups.neighbour[i]];
      if (l::rows[i].condition == rules::when::before) {
        events |= self & (other >> 1 | ((next & other_bits) != 0 ? last : 0));
      } else if (l::rows[i].condition == rules::when::not_after) {
        events |= self & ~(other << 1 | after[i]);
        after[i] = other >> 63;
      }
    }
    if (events == 0) {
      std::memcpy(o, p, 64);
      o += 64;
      p += 64;
      continue;
    }
    if (events == all) {
      if (const std::size_t row = whole_row<Rules>(m); row < l::rows.size()) {
        // 64 times the same byte that changes (a run of spaces): its replacements in one move.
        const std::size_t size = 64 * l::replacements.size[1][l::rows[row].byte];
        std::memcpy(o, repeated_of<Rules>.bytes[row], size);
        o += size;
        p += 64;
        continue;
      }
    }
    if (scan::count_bits(events) <= 8) {
      // A few: the pieces between them are copied.
      const unsigned char* from = p;
      for (std::uint64_t rest = events; rest != 0; rest &= rest - 1) {
        const unsigned i = scan::lowest_bit(rest);
        std::memcpy(o, from, 64);
        o += p + i - from;
        o = put<Rules>(o, 1, p[i]);
        from = p + i + 1;
      }
      std::memcpy(o, from, 64);
      o += p + 64 - from;
    } else {
      for (unsigned i = 0; i < 64; ++i) {
        o = put<Rules>(o, static_cast<unsigned>(events >> i & 1), p[i]);
      }
    }
    p += 64;
  }
  c.in = p;
  c.out = o;
}

// Whether byte `b`, of row `row`, changes, given the bytes around it (-1 for none).
template <class Rules>
bool changes(std::size_t row, int before, int after) {
  const rules::byte_rule& r = Rules::rows[row];
  switch (r.condition) {
    case rules::when::before:
      return after == r.neighbour;
    case rules::when::not_after:
      return before != r.neighbour;
    default:
      return true;
  }
}

// Encodes the rest of the text, less than blocks_while bytes, one byte at a time. A last byte
// whose row looks at the next one is consumed but held. `before` as for encode_blocks.
template <class Rules>
void encode_bytes(cursor& c, int before, bool& held) {
  const auto& r = rules::replacements_of<Rules>;
  const unsigned char* const start = c.in;
  const unsigned char* copy_from = start;
  for (const unsigned char* p = start; p < c.end; ++p) {
    const std::size_t i = r.row[*p];
    if (i == r.no_row) continue;
    if (Rules::rows[i].condition == rules::when::before && p + 1 == c.end) {
      copy(c, copy_from, p);
      held = true;
      c.in = c.end;
      return;
    }
    if (changes<Rules>(i, p > start ? p[-1] : before, p + 1 < c.end ? p[1] : -1)) {
      copy(c, copy_from, p);
      c.out = put<Rules>(c.out, 1, *p);
      copy_from = p + 1;
    }
  }
  copy(c, copy_from, c.end);
  c.in = c.end;
}

// One call of encode() with the scan `Width`. `last` and `held` are the encoder's state.
template <class Width, class Rules>
void encode_text(cursor& c, int& last, bool& held) {
  using l = layout<Rules>;
  if (c.in == c.end) return;
  if (held) {
    // The held byte: the first byte of this piece tells what it becomes.
    const auto held_byte = static_cast<unsigned char>(last);
    const std::size_t row = l::replacements.row[held_byte];
    c.out = put<Rules>(c.out, changes<Rules>(row, -1, *c.in) ? 1 : 0, held_byte);
    held = false;
  }
  const unsigned char* const start = c.in;
  Width::run([&c, last](auto width)
                 KORVELIN_ALWAYS_INLINE { encode_blocks<decltype(width), Rules>(c, last); });
  if (c.end - c.in < static_cast<std::ptrdiff_t>(l::blocks_while) &&
      c.room() >= basic_html_encoder<Rules>::min_room) {
    encode_bytes<Rules>(c, c.in > start ? c.in[-1] : last, held);
  }
  if (c.in > start) last = c.in[-1];
}

}  // namespace encoding

template <class Rules>
basic_html_encoder<Rules>::basic_html_encoder(scan_impl impl, int before)
    : impl_(has_scan(impl) ? impl : scan_impl::portable), last_(before) {}

template <class Rules>
void basic_html_encoder<Rules>::encode(const unsigned char*& in, const unsigned char* end,
                                       unsigned char*& out, const unsigned char* out_end) {
  encoding::cursor c{in, end, out, out_end};
  switch (impl_) {
#if KORVELIN_X86_VECTORS
    case scan_impl::avx512:
      encoding::encode_text<scan::avx512, Rules>(c, last_, held_);
      break;
    case scan_impl::avx2:
      encoding::encode_text<scan::avx2, Rules>(c, last_, held_);
      break;
    case scan_impl::ssse3:
      encoding::encode_text<scan::ssse3, Rules>(c, last_, held_);
      break;
#endif
    default:
      encoding::encode_text<scan::portable, Rules>(c, last_, held_);
      break;
  }
  in = c.in;
  out = c.out;
}

template <class Rules>
unsigned char* basic_html_encoder<Rules>::finish(unsigned char* out, int next) {
  if (!held_) return out;
  held_ = false;
  const auto held_byte = static_cast<unsigned char>(last_);
  const std::size_t row = rules::replacements_of<Rules>.row[held_byte];
  return encoding::put<Rules>(out, encoding::changes<Rules>(row, -1, next) ? 1 : 0, held_byte);
}

}  // namespace korvelin

#endif
