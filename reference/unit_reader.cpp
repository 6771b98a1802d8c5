// Bytes and character units, one at a time.
#include "unit_reader.h"

#include <sstream>  // std::istringstream

namespace korvelin::reference {

int read_byte(std::istream& in) {
  const int byte = in.get();
  if (byte == std::istream::traits_type::eof()) return -1;
  if (byte == 0x1A) {
    in.setstate(std::ios::eofbit);  // nothing after it is ever read
    return -1;
  }
  if (byte == '\r' && in.peek() == '\n') return in.get();
  return byte;
}

unit read_unit(std::istream& in, const lead_byte_table& table) {
  const int first = read_byte(in);
  if (first < 0 || !table.lead[first]) return first;
  // A byte from 0x40 up is never a CR, a LF or 0x1A: the text-mode rules leave it as it is.
  // At the end of the text peek() gives EOF, which is below every byte.
  const int second = in.peek();
  static_assert(std::istream::traits_type::eof() < lowest_trail_byte);
  if (second < lowest_trail_byte) return first;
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
  do {
    u = read_unit(in, table);
    units.push_back(u);
  } while (u != end_of_input);
  return units;
}

}  // namespace korvelin::reference
