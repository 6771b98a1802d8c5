// The installer's main sequence: the Windows directory, the package files, the copy of the
// template, the key wait and the hand-over to Registry Editor, with one status for every outcome.
#include "vestrane.h"

#include <cstddef>      // std::size_t
#include <cstdlib>      // std::malloc, std::free
#include <new>          // std::bad_alloc, std::set_new_handler
#include <string>       // std::string
#include <string_view>  // std::string_view

#include "common/console.h"
#include "common/platform.h"
#include "project_version.h"
#include "vestrane_platform.h"

namespace vestrane {
namespace {

using common::print_line;

// Every outcome that ends a run early, with the one line that reports it.
struct status_text {
  status result;
  const char* message;
};
constexpr status_text status_messages[] = {
    {status::no_windows_dir, "Environment variable not found!"},
    {status::file_missing, "Necessary files missing!"},
    {status::file_read_only, "Necessary files missing!"},
    {status::copy_failed, "Error copying files!"},
    {status::unknown, "Unknown error occurred!"},
};

// What --help prints, before the line that says where the manual is.
constexpr std::string_view help_text =
    "Usage: vestrane\n"
    "Installs the template for new HTML documents. Run it in the folder that holds\n"
    "defaultHTML.htm and newHtm.reg: it copies defaultHTML.htm into the ShellNew\n"
    "folder of the Windows directory (%SystemRoot%, or else %windir%), waits for a\n"
    "key and runs \"regedit.exe newHtm.reg\". Other arguments are ignored.\n"
    "A failure prints its message on standard output and, on standard error, what\n"
    "failed and why.\n"
    "\n"
    "Exit status: 0 installed; 1 no Windows directory; 2 a package file missing;\n"
    "3 a package file read-only; 4 copying failed; 255 unknown error.\n"
    "\n"
    "vestrane --help     shows this text (so do -h and /?)\n"
    "vestrane --version  shows the program's name and version\n";

constexpr std::string_view program_name = "vestrane";

// Ends a run early: prints the outcome's line, then on standard error what failed and why, and
// gives its status.
status report(status result, std::string_view subject, std::string_view reason) {
  print_line(status_message(result));
  (void)common::print_error(program_name, subject, reason);
  return result;
}

// Memory held back from the start, so that a lack of memory can be reported: when an allocation
// fails, the new handler gives the reserve back and throws std::bad_alloc, which then finds room
// for itself, as does the report that follows.
constexpr std::size_t reserve_size = std::size_t{16} * 1024;
void* reserve = nullptr;

[[noreturn]] void give_back_reserve() {
  std::free(reserve);
  reserve = nullptr;
  std::set_new_handler(nullptr);
  throw std::bad_alloc();
}

class memory_reserve {
 public:
  memory_reserve() {
    reserve = std::malloc(reserve_size);
    if (reserve != nullptr) std::set_new_handler(give_back_reserve);
  }
  ~memory_reserve() {
    std::set_new_handler(nullptr);
    std::free(reserve);
    reserve = nullptr;
  }
  memory_reserve(const memory_reserve&) = delete;
  memory_reserve& operator=(const memory_reserve&) = delete;

  static bool held() { return reserve != nullptr; }
};

// Whether an argument asks for the help or the version.
bool asks_about(std::string_view argument) {
  return argument == "--help" || argument == "-h" || argument == "/?" || argument == "--version";
}

// The installer's steps. A lack of memory leaves them with std::bad_alloc.
status install() {
  std::string windows_dir;
  std::string os_family;
  if (platform::get_environment("SystemRoot", windows_dir)) {
    os_family = "NT";
  } else if (platform::get_environment("windir", windows_dir)) {
    os_family = "9x";
  } else {
    return report(status::no_windows_dir, "SystemRoot, windir", "neither variable is set");
  }
  const std::string shell_new_dir = windows_dir + "\\ShellNew";

  print_line("You are currently running Windows " + os_family + ".");
  print_line("This package will be installed to " + shell_new_dir + ".");

  for (const char* name : {"defaultHTML.htm", "newHtm.reg"}) {
    if (status result = check_package_file(name); result != status::ok) return result;
  }

  platform::failure why;
  bool copied = false;
  try {
    const std::string target_file = shell_new_dir + "\\defaultHTML.htm";
    copied = platform::copy_replacing("defaultHTML.htm", target_file.c_str(), why);
  } catch (const std::bad_alloc&) {
    why = {};
    why.reason = platform::out_of_memory_reason();
  }
  if (!copied) {
    return report(status::copy_failed, why.subject.empty() ? shell_new_dir : why.subject,
                  why.reason);
  }

  print_line("If you see Registry Editor asking you whether to import newHtm.reg");
  print_line("into the registry, please choose yes.");
  print_line("");
  {
    // Keys are read as keys from before the prompt's last line on: one typed the moment the
    // prompt shows is the key.
    const platform::key_session keys;
    print_line("Press any key to continue . . .");
    (void)wait_for_key();
  }
  (void)platform::run_command("regedit.exe newHtm.reg");
  return status::ok;
}

}  // namespace

int exit_status(status result) {
  return result == status::answer_not_written ? 1 : static_cast<int>(result);
}

const char* status_message(status result) {
  for (const status_text& entry : status_messages) {
    if (entry.result == result) return entry.message;
  }
  return nullptr;
}

status check_package_file(const std::string& name) {
  unsigned long attributes = 0;
  platform::failure why;
  platform::search_handle search = platform::find_entry(name.c_str(), attributes, why);
  if (search == nullptr) return report(status::file_missing, why.subject, why.reason);
  if (!platform::close_search(search, why)) {
    return report(status::unknown, why.subject,
                  "the search for it could not be ended: " + why.reason);
  }
  if ((attributes & platform::attribute_read_only) != 0) {
    return report(status::file_read_only, why.subject, why.reason);
  }
  return status::ok;
}

int wait_for_key() {
  int code = platform::read_key_code();
  if (code == 0 || code == 0xE0) {
    int second = platform::read_key_code();
    return second < 0 ? -1 : second << 8;
  }
  return code;
}

status vestrane_main() {
  try {
    return install();
  } catch (const std::bad_alloc&) {
    // Outside the copy nothing has changed yet, or the template is in place and the import was
    // not started: neither is a described failure.
    return report(status::unknown, "memory", platform::out_of_memory_reason());
  }
}

bool print_about(const char* first_argument, bool& written) {
  const std::string_view first = first_argument;
  if (!asks_about(first)) return false;
  const bool help = first != "--version";
  // An answer that cannot be written ends with its status, into a pipe whose reader is gone too.
  platform::let_broken_pipes_fail();
  try {
    written = help ? common::print(help_text) && print_line(platform::manual_pointer())
                   : print_line(std::string(program_name) + " " + project::version);
  } catch (const std::bad_alloc&) {
    written = false;
  }
  return true;
}

status vestrane_main(int argc, const char* const* argv) {
  const memory_reserve kept;
  if (!memory_reserve::held()) {
    // Not even the reserve: nothing that needs the heap can run, the report alone, written
    // without it.
    if (argc >= 2 && asks_about(argv[1])) return status::answer_not_written;
    const std::string_view message = status_message(status::unknown);
    (void)common::platform::write_console(message.data(), message.size());
    (void)common::platform::write_console("\r\n", 2);
    (void)common::print_error(program_name, "memory", platform::out_of_memory_reason());
    return status::unknown;
  }
  if (bool written = false; argc >= 2 && print_about(argv[1], written)) {
    return written ? status::ok : status::answer_not_written;
  }
  return vestrane_main();
}

}  // namespace vestrane
