// What both programs ask of the operating system alike: raw file handles that are read, written
// in full and closed, and a console that takes bytes as they are. One implementation file per
// platform.
#ifndef COMMON_PLATFORM_H
#define COMMON_PLATFORM_H

#include <cstddef>  // std::size_t
#include <cstdint>  // std::intptr_t

namespace common::platform {

// A raw, unbuffered file handle: a file descriptor on POSIX, a HANDLE on Windows.
using file_handle = std::intptr_t;
inline constexpr file_handle invalid_handle = -1;

// Reads up to size bytes. Returns the count read, 0 at end of file (on Windows also when the
// writer of a pipe has gone), or -1 on an error. POSIX: an interrupted read is retried.
long read_file(file_handle file, unsigned char* buffer, std::size_t size);

// Writes all size bytes, retrying short and interrupted writes. Returns false when the system
// refuses them.
bool write_file(file_handle file, const unsigned char* buffer, std::size_t size);

// Closes the handle. Returns false when the close reports an error (such as a deferred write
// failure).
bool close_file(file_handle file);

// Writes bytes to standard output untranslated: the caller supplies CR LF line ends. Windows:
// standard output is put into binary mode on the first call; text beyond ASCII is UTF-8 and goes
// to a console as UTF-16, to a file or a pipe in the console's code page (without a console, the
// ANSI code page).
void write_console(const char* text, std::size_t size);

}  // namespace common::platform

#endif
