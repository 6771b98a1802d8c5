// The shared platform layer for POSIX systems (Linux, macOS).
#include "platform.h"

#include <cerrno>  // errno, EINTR

#include <unistd.h>  // read, write, close

namespace common::platform {
namespace {

int as_fd(file_handle file) { return static_cast<int>(file); }

}  // namespace

// The calls themselves, reached through the system_call objects below.
namespace real {

long read_file(file_handle file, unsigned char* buffer, std::size_t size) {
  for (;;) {
    ssize_t got = ::read(as_fd(file), buffer, size);
    if (got >= 0 || errno != EINTR) return static_cast<long>(got);
  }
}

bool write_file(file_handle file, const unsigned char* buffer, std::size_t size) {
  while (size > 0) {
    ssize_t put = ::write(as_fd(file), buffer, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    buffer += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

bool close_file(file_handle file) { return ::close(as_fd(file)) == 0; }

void write_console(const char* text, std::size_t size) {
  (void)write_file(STDOUT_FILENO, reinterpret_cast<const unsigned char*>(text), size);
}

}  // namespace real

system_call<long(file_handle, unsigned char*, std::size_t)> read_file{real::read_file};
system_call<bool(file_handle, const unsigned char*, std::size_t)> write_file{real::write_file};
system_call<bool(file_handle)> close_file{real::close_file};
system_call<void(const char*, std::size_t)> write_console{real::write_console};

}  // namespace common::platform
