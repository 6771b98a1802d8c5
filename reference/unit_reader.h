// Reading the text one byte and one character unit at a time, over the input stream's spans: the
// plain way that the reference model and the tests take, which the conversion itself never does.
#ifndef KORVELIN_UNIT_READER_H
#define KORVELIN_UNIT_READER_H

#include "reader.h"

namespace korvelin {

// A character unit: -1 for end of input, 0 to 255 for one byte, or a double-byte character as
// lead byte * 256 + trail byte.
using unit = int;
inline constexpr unit end_of_input = -1;

// Which bytes open a double-byte character: none ("C" locale), or those of code page 936.
struct lead_byte_table {
  bool lead[256] = {};
};

inline bool is_lead_byte(const lead_byte_table& table, unsigned char byte) {
  return table.lead[byte];
}

// The lead bytes of code page 936: 0x81 to 0xFE.
inline lead_byte_table gbk_table() {
  lead_byte_table table;
  for (int b = 0x81; b <= 0xFE; ++b) table.lead[b] = true;
  return table;
}

// The lowest byte that can end a double-byte character: no trail byte of code page 936 is below
// it. A lead byte before a lower byte is a unit of its own.
inline constexpr int lowest_trail_byte = 0x40;

// The next translated byte (a CR LF pair read as its LF), or -1 at end of input.
int read_byte(input_stream& in);

// The translated byte that read_byte() would deliver next, or -1 at end of input; nothing is
// consumed.
int peek_byte(input_stream& in);

// Reads the next character unit: one byte, or a lead byte and the byte that follows it when that
// byte is 0x40 or above. A lead byte at the very end of the input, or before a byte below 0x40
// (a control character, a space, a digit, punctuation, '&', '<', '>'), is delivered alone. Holds
// no state of its own.
unit read_unit(input_stream& in, const lead_byte_table& table);

}  // namespace korvelin

#endif
