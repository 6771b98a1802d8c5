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

}  // namespace common::platform
