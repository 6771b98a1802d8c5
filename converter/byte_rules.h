// The bytes of the text that the page does not take as they are, as data: one row per byte, what
// it becomes and when. Everything the encoder knows about them is derived here from the rows: the
// replacement of each byte, the row of each byte for the byte-at-a-time path, and the nibble
// tables and bit groups with which the vector scans classify 16, 32 or 64 bytes at a time.
#ifndef KORVELIN_BYTE_RULES_H
#define KORVELIN_BYTE_RULES_H

#include <array>    // std::array
#include <cstddef>  // std::size_t

namespace korvelin::rules {

// When a byte becomes its replacement; otherwise it is copied.
enum class when : unsigned char {
  always,     // on its own, whatever stands around it
  before,     // when the next byte is the neighbour
  not_after,  // unless the byte before it is the neighbour
};

struct byte_rule {
  unsigned char byte;
  const char* becomes;  // at most 8 bytes
  when condition;
  unsigned char neighbour;  // for `before` and `not_after`
};

// The page's rules. A line end becomes "<br>" and CR LF: a CR LF pair is one line end ("<br>" goes
// before its CR, the pair is copied), a LF alone gets its CR. A run of N spaces becomes N - 1
// "&nbsp;" and one space, since a space followed by a space is the one that changes.
struct html_rules {
  static constexpr std::array<byte_rule, 6> rows = {{
      {'&', "&amp;", when::always, 0},
      {'<', "&lt;", when::always, 0},
      {'>', "&gt;", when::always, 0},
      {'\r', "<br>\r", when::before, '\n'},
      {'\n', "<br>\r\n", when::not_after, '\r'},
      {' ', "&nbsp;", when::before, ' '},
  }};
};

// `rows` with `row` after them.
template <std::size_t N>
constexpr std::array<byte_rule, N + 1> with_row(const std::array<byte_rule, N>& rows,
                                                byte_rule row) {
  std::array<byte_rule, N + 1> all{};
  for (std::size_t i = 0; i < N; ++i) all[i] = rows[i];
  all[N] = row;
  return all;
}

// The lowest byte that can end a double-byte character of code page 936. A byte below it is never
// the second byte of a character, so the rules can look at it without asking which bytes open
// one, and the page does not depend on the locale.
inline constexpr unsigned lowest_trail_byte = 0x40;

// Every byte that a row of `Rules` names, as itself or as its neighbour, is a class of its own: one
// bit of a classification byte. A byte's class bits are low_nibble[b & 15] & high_nibble[b >> 4]:
// bit k is set in both only for class k's byte.
template <class Rules>
struct class_table {
  unsigned char bytes[8] = {};
  unsigned count = 0;
  unsigned char low_nibble[16] = {};
  unsigned char high_nibble[16] = {};

  constexpr class_table() {
    for (const byte_rule& r : Rules::rows) {
      add(r.byte);
      if (r.condition != when::always) add(r.neighbour);
    }
    for (unsigned k = 0; k < count; ++k) {
      low_nibble[bytes[k] & 15] |= static_cast<unsigned char>(1u << k);
      high_nibble[bytes[k] >> 4] |= static_cast<unsigned char>(1u << k);
    }
  }
  constexpr void add(unsigned char b) {
    for (unsigned k = 0; k < count; ++k) {
      if (bytes[k] == b) return;
    }
    if (count == 8) throw "more than 8 bytes named";  // not a constant: does not compile
    bytes[count++] = b;
  }
  constexpr unsigned char bit(unsigned char b) const {
    for (unsigned k = 0; k < count; ++k) {
      if (bytes[k] == b) return static_cast<unsigned char>(1u << k);
    }
    return 0;
  }
  constexpr unsigned char of(unsigned char b) const {
    return low_nibble[b & 15] & high_nibble[b >> 4];
  }
};
template <class Rules>
inline constexpr class_table<Rules> classes_of{};

// The scans report groups of classes, a 64-bit mask for each: group 0 the bytes that change on
// their own, then one group for each byte of a row with a condition and for each neighbour.
template <class Rules>
struct group_table {
  static constexpr std::size_t row_count = Rules::rows.size();
  unsigned char bits[1 + 2 * row_count] = {};
  unsigned count = 1;
  unsigned self[row_count] = {};       // a conditional row's group
  unsigned neighbour[row_count] = {};  // its neighbour's group

  constexpr group_table() {
    constexpr const class_table<Rules>& classes = classes_of<Rules>;
    for (std::size_t i = 0; i < row_count; ++i) {
      const byte_rule& r = Rules::rows[i];
      if (r.condition == when::always) {
        bits[0] = static_cast<unsigned char>(bits[0] | classes.bit(r.byte));
      } else {
        self[i] = add(classes.bit(r.byte));
        neighbour[i] = add(classes.bit(r.neighbour));
      }
    }
  }
  constexpr unsigned add(unsigned char b) {
    for (unsigned g = 1; g < count; ++g) {
      if (bits[g] == b) return g;
    }
    bits[count] = b;
    return count++;
  }
};
template <class Rules>
inline constexpr group_table<Rules> groups_of{};

// What each byte becomes: bytes[0][b] where it stays (itself), bytes[1][b] where it changes; and
// each byte's row, or no_row.
template <class Rules>
struct replacement_table {
  unsigned char bytes[2][256][8] = {};
  unsigned char size[2][256] = {};
  static constexpr unsigned char no_row = 0xFF;
  unsigned char row[256] = {};
  std::size_t longest = 1;

  constexpr replacement_table() {
    if (Rules::rows.size() >= no_row) throw "too many rows";
    for (unsigned b = 0; b < 256; ++b) {
      for (unsigned kind = 0; kind < 2; ++kind) {
        bytes[kind][b][0] = static_cast<unsigned char>(b);
        size[kind][b] = 1;
      }
      row[b] = no_row;
    }
    for (std::size_t i = 0; i < Rules::rows.size(); ++i) {
      const byte_rule& r = Rules::rows[i];
      if (r.byte >= lowest_trail_byte || row[r.byte] != no_row)
        throw "a byte that may end a character";
      if (r.condition != when::always && r.neighbour >= lowest_trail_byte) {
        throw "a neighbour that may end a character";
      }
      row[r.byte] = static_cast<unsigned char>(i);
      unsigned n = 0;
      for (; r.becomes[n] != 0; ++n) {
        if (n == 8) throw "a replacement longer than 8 bytes";
        bytes[1][r.byte][n] = static_cast<unsigned char>(r.becomes[n]);
      }
      size[1][r.byte] = static_cast<unsigned char>(n);
      if (n > longest) longest = n;
    }
  }
};
template <class Rules>
inline constexpr replacement_table<Rules> replacements_of{};

}  // namespace korvelin::rules

#endif
