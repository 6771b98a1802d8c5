// The installer's window on the operating system: environment lookup, the search for a package
// file with its read-only bit, the replacing copy, the console key read and the command
// interpreter. One implementation file per platform; nothing else in the installer depends on the
// system it runs on. The logic tests link a fake platform file instead (tests/fake_platform.cpp).
#ifndef VESTRANE_PLATFORM_H
#define VESTRANE_PLATFORM_H

#include <string>  // std::string

namespace vestrane::platform {

// An open directory search. Windows: the HANDLE of FindFirstFileW. POSIX: an open DIR*.
using search_handle = void*;

// The read-only bit of an entry's attribute word (Windows: FILE_ATTRIBUTE_READONLY).
inline constexpr unsigned long attribute_read_only = 0x1;

// Looks up an environment variable. Returns false when it is not set; otherwise stores its value,
// which may be empty, and returns true. POSIX: getenv. Windows: GetEnvironmentVariableW, the value
// in UTF-8.
bool get_environment(const char* name, std::string& value);

// Searches the current directory for an entry of exactly this bare name (no wildcard, no
// directory part); a directory of that name counts. Returns nullptr when there is none. Otherwise
// stores the entry's attribute word in attributes and returns the open search, which the caller
// hands to close_search. Windows: FindFirstFileW, INVALID_HANDLE_VALUE becoming nullptr. POSIX:
// opendir(".") and readdir; read-only means no write permission bit at all.
search_handle find_entry(const char* name, unsigned long& attributes);

// Ends a search. Returns false when the system reports a failure. Windows: FindClose. POSIX:
// closedir.
bool close_search(search_handle search);

// Copies the file source to target, replacing a file already there. Returns false when the copy
// is not made; a file already at target is then left whole. target may use '\' as its separator.
// Windows: CopyFileW with fail-if-exists FALSE, names in UTF-8, a path past 260 characters in
// the "\\?\" form. POSIX: '\' becomes '/', a read-only target is
// refused, a source that is not a regular file is refused without being waited on, the data goes
// to a temporary file beside target that is renamed over it and that a signal ending the program
// meanwhile removes, and the copy gets the permissions of a new file (0666 less the umask).
bool copy_replacing(const char* source, const char* target);

// Reads one key code from the console without echo, one code per call: an extended key gives 0
// or 0xE0 and its second code on the next call. Returns -1 at the end of input or when there is
// no input at all; never blocks then. Windows: _getch. POSIX: one byte, or, on a terminal, one
// key in raw mode with an escape sequence read whole and translated to its two codes; Ctrl+Z is
// the key 26 there too, and a signal that ends the program during the read puts the terminal's
// settings back first.
int read_key_code();

// Hands a command line to the command interpreter and returns its result. Windows and POSIX:
// system.
int run_command(const char* command_line);

}  // namespace vestrane::platform

#endif
