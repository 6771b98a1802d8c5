// The converter's entry: locale, argument checks, output name, files, conversion.
#include "korvelin.h"

#include <string>  // std::string

#include "common/console.h"
#include "html.h"
#include "names.h"
#include "platform.h"
#include "reader.h"
#include "writer.h"

namespace korvelin {

using common::print;

status korvelin_main(int argc, const char* const* argv) {
  lead_byte_table table;
  bool chinese = platform::select_chinese_locale(table.lead);

  if (argc < 2) {
    print("Usage: KORVELIN filename.TXT\n");
    print("\n");
    print("filename - the name of the text file.");
    return status::refused;
  }

  const char* text_name = argv[1];
  std::string html_name;
  if (!make_output_name(text_name, chinese, html_name)) {
    print("Input file must be a .TXT file!\n");
    return status::refused;
  }

  platform::file_handle text_file = platform::open_input(text_name);
  if (text_file == platform::invalid_handle) {
    print("Error opening file(s)!\n");
    return status::refused;
  }
  platform::file_handle html_file = platform::open_output(html_name.c_str(), text_file);
  if (html_file == platform::invalid_handle) {
    (void)platform::close_file(text_file);
    print("Error opening file(s)!\n");
    return status::refused;
  }

  // Taken from the handle now: whether a failed document may be removed, and which file it is.
  const platform::file_identity html_identity = platform::identify(html_file);
  input_stream in(text_file);
  output_stream out(html_file);
  const bool written = convert_to_html(in, out, table);
  if (written && !in.failed()) return status::converted;

  // An incomplete document is never left behind as if it were the whole one.
  platform::remove_if_same(html_name.c_str(), html_identity);
  print(in.failed() ? "Error reading file(s)!\n" : "Error writing file(s)!\n");
  return status::io_failed;
}

}  // namespace korvelin
