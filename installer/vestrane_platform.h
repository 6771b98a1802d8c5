// The installer's window on the operating system: environment lookup, the search for a package
// file with its read-only bit, the replacing copy, the console key read and the command
// interpreter. One implementation file per platform; nothing else in the installer depends on the
// system it runs on. Each call is a system_call (common/system_call.h): the logic tests replace
// them all with a fake platform (tests/fake_platform.h).
#ifndef VESTRANE_VESTRANE_PLATFORM_H
#define VESTRANE_VESTRANE_PLATFORM_H

#include <string>       // std::string
#include <string_view>  // std::string_view

#include "common/system_call.h"

namespace vestrane::platform {

// An open directory search. Windows: the HANDLE of FindFirstFileW. POSIX: an open DIR*.
using search_handle = void*;

// The read-only bit of an entry's attribute word (Windows: FILE_ATTRIBUTE_READONLY).
inline constexpr unsigned long attribute_read_only = 0x1;

// Why a call failed: the file or folder concerned, as the user would name it (a path in the
// platform's own form), and the system's reason (POSIX: strerror; Windows: the system's message
// for the error, as FormatMessageW gives it, in UTF-8, without its line end).
struct failure {
  std::string subject;
  std::string reason;
};

// The calls themselves: each platform's file defines them, and system_calls.cpp makes each the
// real function of the system_call below that bears its name, through which the rest of the
// installer reaches it.
namespace real {
bool get_environment(const char* name, std::string& value);
search_handle find_entry(const char* name, unsigned long& attributes, failure& why);
bool close_search(search_handle search, failure& why);
bool copy_replacing(const char* source, const char* target, failure& why);
void let_broken_pipes_fail();
void begin_keys();
void end_keys();
int read_key_code();
int run_command(const char* command_line);
}  // namespace real

// Looks up an environment variable. Returns false when it is not set; otherwise stores its value,
// which may be empty, and returns true. POSIX: getenv. Windows: GetEnvironmentVariableW, the value
// in UTF-8.
extern common::system_call<decltype(real::get_environment)> get_environment;

// Searches the current directory for an entry of exactly this bare name (no wildcard, no
// directory part); a directory of that name counts. Stores in why.subject the name's path in the
// current directory. Returns nullptr when there is none, with the system's reason in why.reason.
// Otherwise stores the entry's attribute word in attributes, and when the entry is read-only a
// reason that says so in why.reason, and returns the open search, which the caller hands to
// close_search. Windows: FindFirstFileW, INVALID_HANDLE_VALUE becoming nullptr. POSIX:
// opendir(".") and readdir; read-only means no write permission bit at all.
extern common::system_call<decltype(real::find_entry)> find_entry;

// Ends a search. Returns false when the system reports a failure, with its reason in why.reason.
// Windows: FindClose. POSIX: closedir.
extern common::system_call<decltype(real::close_search)> close_search;

// Copies the file source to target, replacing a file already there. Returns false when the copy
// is not made, with what failed in why (the source, the target, or the target's folder when that
// is missing); a file already at target is then left whole. target may use '\' as its separator.
// The data goes to a temporary file beside target that then takes target's place in one step,
// and that an ending of the run meanwhile removes (common::platform::ending_cleanup); a read-only
// target is refused, and a lack of memory is a failed copy. Windows: a new file in target's
// folder moved over target (MoveFileExW, replacing), names in UTF-8, a path past 260 characters
// in the "\\?\" form. POSIX: '\' becomes '/', a source that is not a regular file is refused
// without being waited on, a file size limit fails the write instead of ending the program
// (SIGXFSZ ignored meanwhile), and the copy gets the permissions of a new file (0666 less the
// umask).
extern common::system_call<decltype(real::copy_replacing)> copy_replacing;

// The system's reason for a lack of memory (POSIX: strerror(ENOMEM)).
std::string_view out_of_memory_reason();

// The help text's last line: where the manual is. POSIX: the man page. Windows: README.txt beside
// the program.
std::string_view manual_pointer();

// From now on a write to a pipe whose reader has gone fails instead of ending the program (POSIX:
// SIGPIPE ignored). Windows: nothing to do, such a write fails there anyway.
extern common::system_call<decltype(real::let_broken_pipes_fail)> let_broken_pipes_fail;

// The start and the end of a key_session below.
extern common::system_call<decltype(real::begin_keys)> begin_keys;
extern common::system_call<decltype(real::end_keys)> end_keys;

// While it lives, the console reads keys as keys. POSIX, on a terminal: raw mode without echo,
// from the moment it is made, so that a key typed before the first read (as soon as a prompt
// shows) is read as a key too; Ctrl+Z is the key 26 there, not a stop. A signal that ends the
// program meanwhile puts the terminal's settings back first, without ever stopping the program
// (SIGTTOU is held back), and after a stop by other means raw mode is entered again when the
// program goes on in the foreground. Its end puts the settings back. Windows: nothing to do.
class key_session {
 public:
  key_session() { begin_keys(); }
  ~key_session() { end_keys(); }
  key_session(const key_session&) = delete;
  key_session& operator=(const key_session&) = delete;
};

// Reads one key code from the console without echo, one code per call, within a key_session: an
// extended key gives 0 or 0xE0 and its second code on the next call. Returns -1 at the end of
// input or when there is no input at all; never blocks then. Windows: _getch. POSIX: one byte,
// or, on a terminal, one key with an escape sequence read whole and translated to its two codes.
extern common::system_call<decltype(real::read_key_code)> read_key_code;

// Hands a command line to the command interpreter and returns its result. Windows and POSIX:
// system.
extern common::system_call<decltype(real::run_command)> run_command;

}  // namespace vestrane::platform

#endif
