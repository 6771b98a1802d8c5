// The reader of character units as the rules read: one byte, or a lead byte and the byte after
// it, over the text-mode translation of a file's bytes (a UTF-16 file's text first decoded into
// UTF-8). Plain and slow on purpose; the product never reads units, and the tests hold it to this
// model.
#ifndef KORVELIN_REFERENCE_UNIT_READER_H
#define KORVELIN_REFERENCE_UNIT_READER_H

#include <istream>  // std::istream
#include <string>   // std::string
#include <vector>   // std::vector

namespace korvelin::reference {

// A character unit: -1 for end of input, 0 to 255 for one byte, or a double-byte character as
// lead byte * 256 + trail byte.
using unit = int;
inline constexpr unit end_of_input = -1;

// Which bytes open a double-byte character: none (the "C" locale), or those of code page 936.
struct lead_byte_table {
  bool lead[256] = {};
};

// The lead bytes of code page 936: 0x81 to 0xFE.
inline lead_byte_table gbk_table() {
  lead_byte_table table;
  for (int b = 0x81; b <= 0xFE; ++b) table.lead[b] = true;
  return table;
}

// The lowest byte that can end a double-byte character: no trail byte of code page 936 is below
// it. A lead byte before a lower byte is a unit of its own.
inline constexpr int lowest_trail_byte = 0x40;

// What a file's first two bytes say it holds: FF FE, UTF-16 little-endian; FE FF, UTF-16
// big-endian; anything else, bytes that are the text as they are (a UTF-8 mark included).
enum class text_encoding { bytes, utf16le, utf16be };
text_encoding encoding_of(const std::string& raw);

// UTF-16 code units in UTF-8: a surrogate pair is one character, a surrogate without its partner
// U+FFFD; an odd byte at the end is U+FFFD too, the same one as a high surrogate just before it.
std::string utf16_to_utf8(const std::string& units, bool big_endian);

// The bytes that the text-mode rules read from a file: a UTF-16 file's text after its mark in
// UTF-8, any other file's bytes as they are.
std::string text_bytes(const std::string& raw);

// The next byte of the translated text from the file's bytes in `in`: a CR LF pair is one LF, any
// other CR stays, the first 0x1A ends the text for good. -1 at the end.
int read_byte(std::istream& in);

// The next character unit: one byte, or a lead byte and the byte that follows it when that byte
// is 0x40 or above. A lead byte at the very end of the text, or before a byte below 0x40 (a
// control character, a space, a digit, punctuation, '&', '<', '>'), is a unit alone. Holds no
// state of its own.
unit read_unit(std::istream& in, const lead_byte_table& table);

// The translated text of a file's bytes (read_byte() to the end).
std::string translate_text(const std::string& raw);

// The units of a file's bytes (read_unit() to the end), end_of_input last.
std::vector<unit> text_units(const std::string& raw, const lead_byte_table& table);

}  // namespace korvelin::reference

#endif
