// The shared platform layer for Windows (built with mingw-w64 or MSVC).
#include "platform.h"

#include <cstdio>  // std::fwrite, std::fflush, stdout

#include <fcntl.h>  // _O_BINARY
#include <io.h>     // _setmode, _fileno
#include <windows.h>

namespace common::platform {
namespace {

HANDLE as_handle(file_handle file) { return reinterpret_cast<HANDLE>(file); }

// Largest single ReadFile or WriteFile request.
constexpr std::size_t max_transfer = 1u << 30;

}  // namespace

// The calls themselves, reached through the system_call objects below.
namespace real {

long read_file(file_handle file, unsigned char* buffer, std::size_t size) {
  DWORD got = 0;
  DWORD want = static_cast<DWORD>(size < max_transfer ? size : max_transfer);
  if (!ReadFile(as_handle(file), buffer, want, &got, nullptr)) {
    return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
  }
  return static_cast<long>(got);
}

bool write_file(file_handle file, const unsigned char* buffer, std::size_t size) {
  while (size > 0) {
    DWORD put = 0;
    DWORD want = static_cast<DWORD>(size < max_transfer ? size : max_transfer);
    if (!WriteFile(as_handle(file), buffer, want, &put, nullptr) || put == 0) return false;
    buffer += put;
    size -= put;
  }
  return true;
}

bool close_file(file_handle file) { return CloseHandle(as_handle(file)) != 0; }

void write_console(const char* text, std::size_t size) {
  // The caller supplies CR LF itself: standard output must not translate again.
  static const int binary = _setmode(_fileno(stdout), _O_BINARY);
  (void)binary;
  std::fwrite(text, 1, size, stdout);
  std::fflush(stdout);
}

}  // namespace real

system_call<long(file_handle, unsigned char*, std::size_t)> read_file{real::read_file};
system_call<bool(file_handle, const unsigned char*, std::size_t)> write_file{real::write_file};
system_call<bool(file_handle)> close_file{real::close_file};
system_call<void(const char*, std::size_t)> write_console{real::write_console};

}  // namespace common::platform
