// The converter's entry: locale, argument checks, output name, files, and the loop that reads the
// text, hands it to the HTML encoder and writes the page.
#include "korvelin.h"

#include <cstddef>      // std::size_t
#include <string>       // std::string
#include <string_view>  // std::string_view

#include "common/console.h"
#include "common/platform.h"
#include "names.h"
#include "platform.h"
#include "project_version.h"
#include "utf16.h"

namespace korvelin {

using common::print;

namespace {

// The help text, up to the line that tells where the manual is (platform::manual_line()).
constexpr std::string_view help_text =
    "Usage: korvelin NAME.TXT\n"
    "Converts the plain-text file NAME.TXT into an HTML document beside it: the same\n"
    "name, lowercased, with .htm in place of .txt. An HTML file already there is\n"
    "replaced. A text that begins with a UTF-16 byte order mark is read as UTF-16.\n"
    "\n"
    "Exit status: 0 converted; 1 refused with a message, no file changed; 2 reading\n"
    "the text or writing the HTML file failed.\n"
    "\n"
    "korvelin --help     shows this text (so do -h and /?)\n"
    "korvelin --version  shows the program's name and version\n";

// Answers --help (or -h, or /?) and --version, as the first argument and spelt exactly so: stores
// in `result` whether the text was written. Returns false for any other argument, which is then a
// name like any other.
bool print_about(std::string_view first, status& result) {
  bool written = false;
  if (first == "--help" || first == "-h" || first == "/?") {
    written = print(std::string(help_text) + platform::manual_line());
  } else if (first == "--version") {
    written = print(std::string("korvelin ") + project::version + "\n");
  } else {
    return false;
  }
  result = written ? status::converted : status::refused;
  return true;
}

}  // namespace

bool write_page(input_stream& in, output_stream& out, scan_impl impl) {
  // The room the encoder gets at a time; the output buffer is written out when less is left.
  constexpr std::size_t room = std::size_t{16} * 1024;
  static_assert(room >= html_encoder::min_room && room <= output_stream::buffer_size);
  if (in.utf16()) out.write(utf8_mark);
  out.write(document_head);
  html_encoder encoder(impl);
  while (in.fill()) {
    const unsigned char* text = in.data();
    const unsigned char* const end = text + in.available();
    while (text != end) {
      unsigned char* const start = out.reserve(room);
      unsigned char* page = start;
      encoder.encode(text, end, page, start + room);
      out.commit(static_cast<std::size_t>(page - start));
    }
    in.skip(static_cast<std::size_t>(end - in.data()));
  }
  unsigned char* const start = out.reserve(1);
  out.commit(static_cast<std::size_t>(encoder.finish(start) - start));
  out.write(document_tail);
  in.close();
  return out.close();
}

status korvelin_main(int argc, const char* const* argv) {
  if (status about = status::converted; argc >= 2 && print_about(argv[1], about)) return about;

  const bool chinese = platform::select_chinese_locale();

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
  // A run ended from outside while it writes leaves no incomplete document either; a file size
  // limit fails the write as a full disk does.
  platform::fail_writes_past_size_limit();
  common::platform::ending_cleanup cleanup;
  platform::file_handle html_file = platform::open_output(html_name.c_str(), text_file, &cleanup);
  if (html_file == platform::invalid_handle) {
    (void)platform::close_file(text_file);
    print("Error opening file(s)!\n");
    return status::refused;
  }

  // Taken from the handle now: whether a failed document may be removed, and which file it is.
  const platform::file_identity html_identity = platform::identify(html_file);
  input_stream in(text_file);
  // A regular file is where writing costs real time (the system copies every byte into its
  // cache): there a second thread writes while the conversion goes on.
  output_stream out(html_file, html_identity.regular ? output_stream::writing::in_background
                                                     : output_stream::writing::in_foreground);
  const bool written = write_page(in, out);
  if (written && !in.failed()) {
    cleanup.keep_file();
    return status::converted;
  }

  // An incomplete document is never left behind as if it were the whole one.
  platform::remove_if_same(html_name.c_str(), html_identity);
  cleanup.keep_file();
  print(in.failed() ? "Error reading file(s)!\n" : "Error writing file(s)!\n");
  return status::io_failed;
}

}  // namespace korvelin
