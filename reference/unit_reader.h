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

// The next translated byte (a CR LF pair read as its LF), or -1 at end of input.
int read_byte(input_stream& in);

// The translated byte that read_byte() would deliver next, or -1 at end of input; nothing is
// consumed.
int peek_byte(input_stream& in);

// Reads the next character unit: one byte, or a lead byte and the byte that follows it, unless
// that byte is '&', '<' or '>'. A lead byte at the very end of the input, or before one of those
// three, is delivered alone. Holds no state of its own.
unit read_unit(input_stream& in, const lead_byte_table& table);

}  // namespace korvelin

#endif
