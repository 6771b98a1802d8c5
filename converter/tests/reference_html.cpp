// The reference conversion: one forward pass over the character units, remembering only whether
// it is in a run of spaces and how long that run is.
#include "reference_html.h"

#include <fstream>   // std::ifstream, std::ofstream
#include <iterator>  // std::istreambuf_iterator

#include "html.h"
#include "platform.h"

namespace korvelin::reference {
namespace {

enum conversion_state { normal = 0, in_space_run = 1 };

void write_space_run(output_stream& out, int space_count) {
  for (int i = 1; i < space_count; ++i) out.write("&nbsp;");
  out.put(' ');
}

// Copies a unit that is not special: one byte, or a double-byte character's two bytes. A trail
// byte LF reaches the file as CR LF, like every LF.
void write_unit(output_stream& out, unit u) {
  if (u > 0xFF) {
    out.put(static_cast<unsigned char>(u >> 8));
    u &= 0xFF;
    if (u == '\n') out.put('\r');
  }
  out.put(static_cast<unsigned char>(u));
}

}  // namespace

bool convert_to_html(input_stream& in, output_stream& out, const lead_byte_table& table) {
  conversion_state state = normal;
  int space_count = 0;
  out.write(document_head);
  for (unit u = read_unit(in, table); u != end_of_input; u = read_unit(in, table)) {
    bool redispatch;
    do {
      redispatch = false;
      if (state == normal) {
        switch (u) {
          case '\n': out.write("<br>\r\n"); break;
          case ' ':
            state = in_space_run;
            redispatch = true;
            break;
          case '&': out.write("&amp;"); break;
          case '<': out.write("&lt;"); break;
          case '>': out.write("&gt;"); break;
          default: write_unit(out, u); break;
        }
      } else if (u == ' ') {
        ++space_count;
      } else {
        write_space_run(out, space_count);
        space_count = 0;
        state = normal;
        redispatch = true;
      }
    } while (redispatch);
  }
  if (space_count > 0) write_space_run(out, space_count);
  out.write(document_tail);
  in.close();
  return out.close();
}

std::string convert_bytes(const std::string& folder, const std::string& text,
                          const lead_byte_table& table, std::size_t block_size) {
  std::string in_path = folder + "/reference.txt";
  std::string out_path = folder + "/reference.htm";
  std::ofstream(in_path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
  platform::file_handle in_file = platform::open_input(in_path.c_str());
  platform::file_handle out_file = platform::open_output(out_path.c_str(), in_file);
  if (in_file == platform::invalid_handle || out_file == platform::invalid_handle) return "(cannot open)";
  input_stream in(in_file, block_size);
  output_stream out(out_file);
  reference::convert_to_html(in, out, table);
  std::ifstream result(out_path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(result), std::istreambuf_iterator<char>());
}

}  // namespace korvelin::reference
