// The conversion: one forward pass over the character units, remembering only whether it is in a
// run of spaces and how long that run is.
#include "html.h"

namespace korvelin {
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

}  // namespace korvelin
