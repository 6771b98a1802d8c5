// Bytes and character units taken one at a time from the input stream's spans.
#include "unit_reader.h"

namespace korvelin {

int read_byte(input_stream& in) {
  if (in.available() == 0 && !in.fill()) return -1;
  const unsigned char* bytes = in.data();
  // A span never ends between the CR and the LF of a pair, so the pair is whole here.
  if (bytes[0] == '\r' && in.available() > 1 && bytes[1] == '\n') {
    in.skip(2);
    return '\n';
  }
  in.skip(1);
  return bytes[0];
}

int peek_byte(input_stream& in) {
  if (in.available() == 0 && !in.fill()) return -1;
  const unsigned char* bytes = in.data();
  if (bytes[0] == '\r' && in.available() > 1 && bytes[1] == '\n') return '\n';
  return bytes[0];
}

unit read_unit(input_stream& in, const lead_byte_table& table) {
  int first = read_byte(in);
  if (first < 0 || !is_lead_byte(table, static_cast<unsigned char>(first))) return first;
  const int second = peek_byte(in);
  if (second < lowest_trail_byte) return first;  // also at end of input (-1)
  (void)read_byte(in);                           // the byte just seen
  return first << 8 | second;
}

}  // namespace korvelin
