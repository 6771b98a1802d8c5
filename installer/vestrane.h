// The installer program as functions, so that tests can run it without a process of its own.
#ifndef VESTRANE_VESTRANE_H
#define VESTRANE_VESTRANE_H

#include <string>  // std::string

namespace vestrane {

// The outcome of a run, and the process's exit status.
enum class status : int {
  ok = 0,              // the template was copied and the import handed over
  no_windows_dir = 1,  // neither SystemRoot nor windir is set
  file_missing = 2,    // a package file is not in the current directory
  file_read_only = 3,  // a package file is read-only
  copy_failed = 4,     // the template could not be copied
  unknown = 255,       // the search for a package file could not be closed
  // The answer to --help or --version could not be written (a full disk, standard output closed,
  // a pipe without reader). Not an exit status of its own: exit_status gives 1.
  answer_not_written = 256,
};

// The process's exit status for a status.
int exit_status(status result);

// The closing report's message for a status; nullptr for status::ok, which has none.
const char* status_message(status result);

// Checks that the package file name is in the current directory and not read-only. Returns
// status::ok when it is usable, otherwise status::file_missing, status::file_read_only or
// status::unknown, with a line on standard error that names the file and says why. The search is
// closed before its attributes are looked at.
status check_package_file(const std::string& name);

// Waits for one key and returns its code: a plain key's code, or an extended key's second code
// shifted left by 8 bits. Returns -1 at once when there is no input to read.
int wait_for_key();

// Runs the installer, writing its lines to standard output and, after a failure, one line on
// standard error that says what failed and why; returns the status. A lack of memory is reported
// like the failure it causes: during the copy a failed copy, anywhere else status::unknown.
status vestrane_main();

// Answers --help, -h or /? (a short usage) and --version (the name and version) on standard
// output when first_argument is one of them, spelt exactly so, stores whether the text was
// written in full and returns true; returns false for anything else.
bool print_about(const char* first_argument, bool& written);

// Runs the program with its command line, writing its lines to standard output, and returns the
// status: --help, -h, /? or --version as the first argument is answered and nothing else is done
// (ok, or answer_not_written); any other argument is ignored and the installer runs.
status vestrane_main(int argc, const char* const* argv);

}  // namespace vestrane

#endif
