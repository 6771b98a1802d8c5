// Bytes and character units, one at a time.
#include "unit_reader.h"

#include <sstream>  // std::istringstream

namespace korvelin::reference {
namespace {

// Picks the byte count from the code point's range and spreads its bits over a lead byte and 0x80
// continuation bytes; U+00E9 gives 0xC3 0xA9.
void append_utf8(std::string& out, unsigned long code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

// A high surrogate (D800 to DBFF) opens a pair and a low one (DC00 to DFFF) closes it.
bool is_high(unsigned long unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low(unsigned long unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

// A raw text shorter than two bytes cannot match either mark, so it reads as bytes.
text_encoding encoding_of(const std::string& raw) {
  if (raw.compare(0, 2, "\xFF\xFE") == 0) return text_encoding::utf16le;
  if (raw.compare(0, 2, "\xFE\xFF") == 0) return text_encoding::utf16be;
  return text_encoding::bytes;
}

std::string utf16_to_utf8(const std::string& units, bool big_endian) {
  std::vector<unsigned long> code_units;
  // Only whole byte pairs become code units; an odd last byte is left for the check after the
  // loop.
  for (std::size_t i = 0; i + 1 < units.size(); i += 2) {
    const auto first = static_cast<unsigned char>(units[i]);
    const auto second = static_cast<unsigned char>(units[i + 1]);
    // The pair 0x00 0x41 is 0x0041 big-endian and 0x4100 little-endian.
    code_units.push_back(big_endian ? first * 256ul + second : second * 256ul + first);
  }
  std::string out;
  bool ends_in_a_lone_high = false;
  for (std::size_t i = 0; i < code_units.size(); ++i) {
    const unsigned long code_unit = code_units[i];
    if (is_high(code_unit) && i + 1 < code_units.size() && is_low(code_units[i + 1])) {
      // D83D DE00 gives 0x10000 + 0x3D * 0x400 + 0x200 = U+1F600.
      append_utf8(out, 0x10000 + (code_unit - 0xD800) * 0x400 + (code_units[i + 1] - 0xDC00));
      ++i;
    } else if (is_high(code_unit) || is_low(code_unit)) {
      append_utf8(out, 0xFFFD);
      // True only when the lone high surrogate is the last code unit, so that an odd byte after it
      // adds no second U+FFFD.
      ends_in_a_lone_high = is_high(code_unit) && i + 1 == code_units.size();
    } else {
      append_utf8(out, code_unit);
    }
  }
  if (units.size() % 2 == 1 && !ends_in_a_lone_high) append_utf8(out, 0xFFFD);
  return out;
}

std::string text_bytes(const std::string& raw) {
  switch (encoding_of(raw)) {
    case text_encoding::utf16le:
      // The two mark bytes are dropped before decoding.
      return utf16_to_utf8(raw.substr(2), false);
    case text_encoding::utf16be:
      return utf16_to_utf8(raw.substr(2), true);
    case text_encoding::bytes:
      break;
  }
  return raw;
}

int read_byte(std::istream& in) {
  const int byte = in.get();
  if (byte == std::istream::traits_type::eof()) return -1;
  // Setting eofbit makes later calls return -1 too, so bytes after the first 0x1A are never
  // delivered.
  if (byte == 0x1A) {
    in.setstate(std::ios::eofbit);  // nothing after it is ever read
    return -1;
  }
  // At the end of the stream peek() gives EOF, so a final CR stays a CR.
  if (byte == '\r' && in.peek() == '\n') return in.get();
  return byte;
}

unit read_unit(std::istream& in, const lead_byte_table& table) {
  const int first = read_byte(in);
  // End of text (-1) passes through as end_of_input, and a byte that is not a lead byte is a unit
  // of its own.
  if (first < 0 || !table.lead[first]) return first;
  // A byte from 0x40 up is never a CR, a LF or 0x1A: the text-mode rules leave it as it is.
  // At the end of the text peek() gives EOF, which is below every byte.
  const int second = in.peek();
  static_assert(std::istream::traits_type::eof() < lowest_trail_byte);
  // A lead 0x81 before 0x30 stands alone; the 0x30 is read by the next call.
  if (second < lowest_trail_byte) return first;
  // 0xB0 then 0xA1 gives 0xB0A1.
  return first << 8 | in.get();
}

std::string translate_text(const std::string& raw) {
  std::istringstream in(raw);
  std::string text;
  for (int byte = read_byte(in); byte >= 0; byte = read_byte(in)) text += static_cast<char>(byte);
  return text;
}

std::vector<unit> text_units(const std::string& raw, const lead_byte_table& table) {
  std::istringstream in(raw);
  std::vector<unit> units;
  unit u;
  // The loop runs at least once, so empty text yields just end_of_input.
  do {
    u = read_unit(in, table);
    units.push_back(u);
  } while (u != end_of_input);
  return units;
}

}  // namespace korvelin::reference
