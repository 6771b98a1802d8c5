// What both programs ask of the operating system alike: raw file handles that are read, written
// in full and closed, and a console that takes bytes as they are. One implementation file per
// platform. Each call is a system_call (system_call.h), which tests may replace.
#ifndef COMMON_PLATFORM_H
#define COMMON_PLATFORM_H

#include <cstddef>  // std::size_t
#include <cstdint>  // std::intptr_t

#include "system_call.h"

namespace common::platform {

// A raw, unbuffered file handle: a file descriptor on POSIX, a HANDLE on Windows.
using file_handle = std::intptr_t;
inline constexpr file_handle invalid_handle = -1;

// Reads up to size bytes. Returns the count read, 0 at end of file (on Windows also when the
// writer of a pipe has gone), or -1 on an error. POSIX: an interrupted read is retried.
extern system_call<long(file_handle file, unsigned char* buffer, std::size_t size)> read_file;

// Writes all size bytes, retrying short and interrupted writes. Returns false when the system
// refuses them.
extern system_call<bool(file_handle file, const unsigned char* buffer, std::size_t size)>
    write_file;

// Closes the handle. Returns false when the close reports an error (such as a deferred write
// failure).
extern system_call<bool(file_handle file)> close_file;

// Writes bytes to standard output untranslated: the caller supplies CR LF line ends. Windows:
// standard output is put into binary mode on the first call.
extern system_call<void(const char* text, std::size_t size)> write_console;

}  // namespace common::platform

#endif
