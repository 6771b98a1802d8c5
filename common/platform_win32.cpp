// The shared platform layer for Windows (built with mingw-w64 or MSVC).
#include "platform.h"

#include <cstdio>       // std::fwrite, std::fflush, stdout
#include <string>       // std::string, std::wstring
#include <string_view>  // std::string_view

#include <fcntl.h>  // _O_BINARY
#include <io.h>     // _setmode, _fileno
#include <windows.h>

#include "wide_names.h"

namespace common::platform {
namespace {

HANDLE as_handle(file_handle file) { return reinterpret_cast<HANDLE>(file); }

// Largest single ReadFile or WriteFile request.
constexpr std::size_t max_transfer = 1u << 30;

bool is_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Text for a standard output that is not a console, in the code page that the console shows (the
// one a "type" or "more" in that console reads the file with), or the ANSI code page when the
// program has no console. A character that code page lacks becomes '?', as it would on the
// console itself, never a look-alike.
std::string console_code_page_text(std::string_view text) {
  UINT code_page = GetConsoleOutputCP();
  if (code_page == 0) code_page = GetACP();
  if (code_page == CP_UTF8) return std::string(text);
  const std::wstring wide = windows_runtime::to_utf16(text);
  const int wide_size = static_cast<int>(wide.size());
  // Some code pages take no flags at all.
  for (DWORD flags : {DWORD{WC_NO_BEST_FIT_CHARS}, DWORD{0}}) {
    const int size =
        WideCharToMultiByte(code_page, flags, wide.data(), wide_size, nullptr, 0, nullptr, nullptr);
    if (size <= 0) continue;
    std::string narrow(static_cast<std::size_t>(size), '\0');
    if (WideCharToMultiByte(code_page, flags, wide.data(), wide_size, narrow.data(), size, nullptr,
                            nullptr) == size) {
      return narrow;
    }
  }
  return std::string(text);
}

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
  const std::string_view utf8(text, size);
  if (is_ascii(utf8)) {
    std::fwrite(text, 1, size, stdout);
    std::fflush(stdout);
    return;
  }
  // Text beyond ASCII (a path) is UTF-8 inside the program. A console takes it as UTF-16 and
  // shows every character its font has; elsewhere it goes out in the console's code page.
  std::fflush(stdout);
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (GetConsoleMode(out, &mode)) {
    const std::wstring wide = windows_runtime::to_utf16(utf8);
    DWORD written = 0;
    (void)WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  const std::string narrow = console_code_page_text(utf8);
  std::fwrite(narrow.data(), 1, narrow.size(), stdout);
  std::fflush(stdout);
}

}  // namespace common::platform
