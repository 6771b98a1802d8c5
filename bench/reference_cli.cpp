// Runs the plain per-unit conversion that the tests keep as the reference, for the benchmark:
// its speed is one row of the table, and its output is what korvelin's must equal.
//
//     korvelin_reference_cli TEXT HTML
//
// Selects the Chinese locale as korvelin does, so that both read the text the same way.
#include <cstdio>  // std::fputs, stderr

#include "platform.h"
#include "reader.h"
#include "reference_html.h"
#include "writer.h"

int main(int argc, char** argv) {
  using namespace korvelin;
  if (argc != 3) {
    (void)std::fputs("usage: korvelin_reference_cli TEXT HTML\n", stderr);
    return 1;
  }
  const lead_byte_table table = platform::select_chinese_locale() ? gbk_table() : lead_byte_table{};
  platform::file_handle text = platform::open_input(argv[1]);
  if (text == platform::invalid_handle) {
    (void)std::fputs("cannot open the text\n", stderr);
    return 1;
  }
  platform::file_handle html = platform::open_output(argv[2], text);
  if (html == platform::invalid_handle) {
    (void)platform::close_file(text);
    (void)std::fputs("cannot open the HTML file\n", stderr);
    return 1;
  }
  input_stream in(text);
  output_stream out(html);
  return reference::convert_to_html(in, out, table) ? 0 : 2;
}
