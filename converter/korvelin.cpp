// The converter's entry: locale, argument checks, output name, files, and the loop that reads the
// text, hands it to the HTML encoder and writes the page.
#include "korvelin.h"

#include <cstddef>      // std::size_t
#include <new>          // std::bad_alloc
#include <string>       // std::string
#include <string_view>  // std::string_view

#include "common/console.h"
#include "common/platform.h"
#include "korvelin_platform.h"
#include "names.h"
#include "page.h"
#include "project_version.h"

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
    written = print(help_text) && print(platform::manual_line());
  } else if (first == "--version") {
    written = print(std::string("korvelin ") + project::version + "\n");
  } else {
    return false;
  }
  result = written ? status::converted : status::refused;
  return true;
}

constexpr std::string_view program = "korvelin";

// The line on standard error beside a described message: what failed, the system's reason and,
// when given, what became of the page.
void report(std::string_view subject, const std::string& reason, std::string_view outcome = {}) {
  try {
    common::print_error(program, subject,
                        outcome.empty() ? reason : reason + "; " + std::string(outcome));
  } catch (const std::bad_alloc&) {
    common::print_error(program, subject, reason);
  }
}

// The system's words for an error; a lack of memory for them still gives a line.
std::string reason_for(common::platform::error_code error) {
  try {
    return common::platform::error_text(error);
  } catch (const std::bad_alloc&) {
    return {};
  }
}

// Converts the open text into the open page and puts the page in place. A lack of memory at any
// step is a failed write, as a full disk is: reported, never an abort.
status convert(platform::file_handle text_file, const char* text_name, platform::output_page& page,
               const std::string& html_name) {
  bool reading = false;
  std::string reason;
  try {
    const page_outcome outcome = write_page(text_file, page.stream(), page.regular());
    if (outcome.read_failed) {
      reading = true;
      reason = reason_for(outcome.error);
    } else if (outcome.write_failed) {
      reason = reason_for(outcome.error);
    } else if (!page.put_in_place()) {
      reason = page.reason();
    } else {
      return status::converted;
    }
  } catch (const std::bad_alloc&) {
    reason = reason_for(common::platform::no_memory);
  }

  // An incomplete page is never left behind as if it were the whole one.
  const bool in_place = page.in_place();
  const bool emptied = page.discard();
  print(reading ? "Error reading file(s)!\n" : "Error writing file(s)!\n");
  std::string_view outcome;
  if (emptied) {
    outcome = "the incomplete page is emptied";
  } else if (!in_place) {
    outcome = page.replaces() ? "the previous page is kept" : "the incomplete page is removed";
  }
  report(reading ? std::string_view(text_name) : std::string_view(html_name), reason, outcome);
  return status::io_failed;
}

status run(int argc, const char* const* argv) {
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
    const common::platform::error_code error = common::platform::last_error();
    print("Error opening file(s)!\n");
    report(text_name, reason_for(error));
    return status::refused;
  }
  // A run ended from outside while it writes leaves the previous page as it was.
  common::platform::ending_cleanup cleanup;
  platform::output_page page;
  if (!page.open(html_name.c_str(), text_file, cleanup)) {
    (void)platform::close_file(text_file);
    print("Error opening file(s)!\n");
    report(html_name, page.reason());
    return status::refused;
  }
  return convert(text_file, text_name, page, html_name);
}

}  // namespace

status korvelin_main(int argc, const char* const* argv) {
  // A full disk, a file size limit and a reader gone all fail a write alike, with a message.
  platform::fail_writes_instead_of_signals();
  if (status about = status::converted; argc >= 2 && print_about(argv[1], about)) return about;
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    return out_of_memory();
  }
}

status out_of_memory() {
  print("Error writing file(s)!\n");
  report({}, reason_for(common::platform::no_memory));
  return status::io_failed;
}

}  // namespace korvelin
