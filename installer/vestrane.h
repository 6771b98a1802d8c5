// The installer program as functions, so that tests can run it without a process of its own and
// with any platform call replaced.
#ifndef VESTRANE_VESTRANE_H
#define VESTRANE_VESTRANE_H

#include <ostream>  // std::ostream
#include <string>   // std::string

#include "platform.h"

namespace vestrane {

// The outcome of a run, and the process's exit status.
enum Status : int {
  STATUS_OK = 0,              // the template was copied and the import handed over
  STATUS_NO_WINDOWS_DIR = 1,  // neither SystemRoot nor windir is set
  STATUS_FILE_MISSING = 2,    // a package file is not in the current directory
  STATUS_FILE_READ_ONLY = 3,  // a package file is read-only
  STATUS_COPY_FAILED = 4,     // the template could not be copied
  STATUS_UNKNOWN = 255,       // the search for a package file could not be closed
};

// The closing report's message for a status; nullptr for STATUS_OK, which has none.
const char* StatusMessage(int status);

// Checks that the package file name is in the current directory and not read-only. Returns 1
// when it is usable, leaving status alone; otherwise sets status to STATUS_FILE_MISSING,
// STATUS_FILE_READ_ONLY or STATUS_UNKNOWN and returns 0. The search is closed before its
// attributes are looked at.
int CheckPackageFile(std::string name, int& status, const platform::Ops& ops);

// Waits for one key and returns its code: a plain key's code, or an extended key's second code
// shifted left by 8 bits. Returns -1 at once when there is no input to read.
int WaitForKey(const platform::Ops& ops);

// Runs the installer through ops, writing its lines to out, and returns the status.
int vestrane_main(const platform::Ops& ops, std::ostream& out);

// Answers --help (a short usage) or --version (the name and version) on out when firstArgument
// is one of them, spelt exactly so, and returns true; returns false for anything else.
bool PrintAbout(const char* firstArgument, std::ostream& out);

// Runs the program on this system with its command line, writing its lines to standard output,
// and returns the status: --help or --version as the first argument is answered and nothing else
// is done; any other argument is ignored and the installer runs.
int vestrane_main(int argc, const char* const* argv);

}  // namespace vestrane

#endif
