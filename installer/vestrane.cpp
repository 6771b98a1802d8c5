// The installer's main sequence: the Windows directory, the package files, the copy of the
// template, the key wait and the hand-over to Registry Editor, with one status for every outcome.
#include "vestrane.h"

#include <string>       // std::string
#include <string_view>  // std::string_view

#include "common/console.h"
#include "platform.h"
#include "project_version.h"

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

// What --help prints.
constexpr std::string_view help_text =
    "Usage: vestrane\n"
    "Installs the template for new HTML documents. Run it in the folder that holds\n"
    "defaultHTML.htm and newHtm.reg: it copies defaultHTML.htm into the ShellNew\n"
    "folder of the Windows directory (%SystemRoot%, or else %windir%), waits for a\n"
    "key and runs \"regedit.exe newHtm.reg\". Other arguments are ignored.\n"
    "\n"
    "Exit status: 0 installed; 1 no Windows directory; 2 a package file missing;\n"
    "3 a package file read-only; 4 copying failed; 255 unknown error.\n"
    "\n"
    "vestrane --help     shows this text\n"
    "vestrane --version  shows the program's name and version\n"
    "The manual: man vestrane; on Windows, README.txt beside vestrane.exe.\n";

// Ends a run early: prints the outcome's line and gives its status.
status report(status result) {
  print_line(status_message(result));
  return result;
}

}  // namespace

const char* status_message(status result) {
  for (const status_text& entry : status_messages) {
    if (entry.result == result) return entry.message;
  }
  return nullptr;
}

status check_package_file(const std::string& name) {
  unsigned long attributes = 0;
  platform::search_handle search = platform::find_entry(name.c_str(), attributes);
  if (search == nullptr) return status::file_missing;
  if (!platform::close_search(search)) return status::unknown;
  if ((attributes & platform::attribute_read_only) != 0) return status::file_read_only;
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
  std::string windows_dir;
  std::string os_family;
  if (platform::get_environment("SystemRoot", windows_dir)) {
    os_family = "NT";
  } else if (platform::get_environment("windir", windows_dir)) {
    os_family = "9x";
  } else {
    return report(status::no_windows_dir);
  }
  const std::string shell_new_dir = windows_dir + "\\ShellNew";

  print_line("You are currently running Windows " + os_family + ".");
  print_line("This package will be installed to " + shell_new_dir + ".");

  for (const char* name : {"defaultHTML.htm", "newHtm.reg"}) {
    if (status result = check_package_file(name); result != status::ok) return report(result);
  }

  const std::string target_file = shell_new_dir + "\\defaultHTML.htm";
  if (!platform::copy_replacing("defaultHTML.htm", target_file.c_str())) {
    return report(status::copy_failed);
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

bool print_about(const char* first_argument, bool& written) {
  const std::string_view first = first_argument;
  if (first == "--help") {
    written = common::print(help_text);
  } else if (first == "--version") {
    written = print_line(std::string("vestrane ") + project::version);
  } else {
    return false;
  }
  return true;
}

status vestrane_main(int argc, const char* const* argv) {
  if (bool written = false; argc >= 2 && print_about(argv[1], written)) {
    return written ? status::ok : status::not_written;
  }
  return vestrane_main();
}

}  // namespace vestrane
