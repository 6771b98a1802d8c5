// What both programs ask of the operating system alike: raw file handles that are read, written
// in full and closed, a console that takes bytes as they are, and the clean-up of a run that is
// ended from outside. One implementation file per platform. Each call on files and the console is
// a system_call (system_call.h), which tests may replace.
#ifndef COMMON_PLATFORM_H
#define COMMON_PLATFORM_H

#include <cstddef>  // std::size_t
#include <cstdint>  // std::intptr_t, std::uint64_t
#include <string>   // std::string

#include "system_call.h"

namespace common::platform {

// A raw, unbuffered file handle: a file descriptor on POSIX, a HANDLE on Windows.
using file_handle = std::intptr_t;
inline constexpr file_handle invalid_handle = -1;

// The calls themselves: each platform's file defines them, and system_calls.cpp makes each the
// real function of the system_call below that bears its name, through which both programs reach
// it.
namespace real {
long read_file(file_handle file, unsigned char* buffer, std::size_t size);
long read_file_at(file_handle file, std::uint64_t offset, unsigned char* buffer, std::size_t size);
bool write_file(file_handle file, const unsigned char* buffer, std::size_t size);
bool close_file(file_handle file);
bool write_console(const char* text, std::size_t size);
bool write_error(const char* text, std::size_t size);
}  // namespace real

// Reads up to size bytes. Returns the count read, 0 at end of file (on Windows also when the
// writer of a pipe has gone), or -1 on an error. POSIX: an interrupted read is retried.
extern system_call<decltype(real::read_file)> read_file;

// Reads up to size bytes of a regular file from `offset` on, whatever the file's position, which
// stays where it was for read_file (while one thread at a time reads so; several threads at once
// may, and then leave the position anywhere). Returns the count read,
// fewer than size only at the end of the file, or -1 on an error. Interrupted and short reads are
// retried.
extern system_call<decltype(real::read_file_at)> read_file_at;

// Writes all size bytes, retrying short and interrupted writes. Returns false when the system
// refuses them.
extern system_call<decltype(real::write_file)> write_file;

// Closes the handle. Returns false when the close reports an error (such as a deferred write
// failure).
extern system_call<decltype(real::close_file)> close_file;

// Writes bytes to standard output untranslated: the caller supplies CR LF line ends. Returns false
// when they could not all be written (a full disk, standard output closed). Windows: standard
// output is put into binary mode on the first call; text beyond ASCII is UTF-8 and goes to a
// console as UTF-16, to a file or a pipe in the console's code page (without a console, the ANSI
// code page).
extern system_call<decltype(real::write_console)> write_console;

// Writes bytes to standard error as write_console writes them to standard output (Windows: to a
// console as UTF-16). Returns false when they could not all be written.
extern system_call<decltype(real::write_error)> write_error;

// The system's number for why a call failed: errno on POSIX, GetLastError() on Windows; 0 for
// none.
using error_code = unsigned long;

// The error of the last call that failed on this thread; read it at once, before another call.
error_code last_error();

// The system's number for a lack of memory: ENOMEM, ERROR_NOT_ENOUGH_MEMORY.
extern const error_code no_memory;

// The system's own words for an error, in UTF-8, without a line end or a final period: POSIX,
// strerror ("Permission denied"); Windows, FormatMessageW in the user's language.
std::string error_text(error_code code);

// What an open file is, taken from its handle: whether it is a regular file (not a device, a pipe
// or a console), which file it is on which volume, and its size when it was asked.
struct file_identity {
  bool regular = false;
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  std::uint64_t size = 0;
};

// Describes the file that `file` has open. A handle that cannot be examined counts as not regular.
file_identity identify(file_handle file);

// Removes the file `name` when the name itself, not a link to it, still is the regular file that
// `identity` describes. A name that now leads elsewhere, a link, a device or a pipe is left alone.
// POSIX: makes async-signal-safe calls alone, so that a signal handler may call it.
void remove_if_same(const char* name, const file_identity& identity);

// While it lives, a run that is ended from outside cleans up first: POSIX, a signal whose default
// action ends the process (Ctrl+C, kill, a hang-up, a closed pipe, a timer, a fault, ...) and
// that is neither ignored nor handled already; Windows, Ctrl+C, Ctrl+Break or the console being
// closed. The clean-up runs the action given (nullptr for none), then removes the file last
// registered with remove_when_ended under the rule of remove_if_same, or empties the one given to
// empty_when_ended; then the program ends as
// it would have (POSIX: by the same signal; Windows: as the system ends it). The clean-up may run
// on any thread: POSIX, the action makes async-signal-safe calls alone. One at a time.
class ending_cleanup {
 public:
  explicit ending_cleanup(void (*action)() = nullptr);
  ~ending_cleanup();
  ending_cleanup(const ending_cleanup&) = delete;
  ending_cleanup& operator=(const ending_cleanup&) = delete;

  // The file that an ending removes, until keep_file. `name` must stay valid until then.
  void remove_when_ended(const char* name, const file_identity& identity);

  // Instead of removing a file, an ending empties the one open as `file` (a page written in
  // place, which this run did not create), until keep_file.
  void empty_when_ended(file_handle file);

  // No file is removed or emptied any more. Windows: waits for a clean-up under way, which ends
  // the run.
  void keep_file();
};

// Holds back the ending of the run while it lives: a clean-up that would run meanwhile runs
// afterwards, so that a file is created and registered, or renamed and forgotten, in one step.
// POSIX: the signals concerned are blocked on this thread. Windows: the clean-up waits.
class endings_held {
 public:
  endings_held();
  ~endings_held();
  endings_held(const endings_held&) = delete;
  endings_held& operator=(const endings_held&) = delete;

 private:
  alignas(8) unsigned char before_[128];  // POSIX: the signal mask to restore (a sigset_t)
};

}  // namespace common::platform

#endif
