// The shared platform layer for Windows (built with mingw-w64 or MSVC).
#include "platform.h"

#include <cstdint>      // std::uint64_t
#include <cstdio>       // std::FILE, std::fwrite, std::fflush, stdout, stderr
#include <new>          // std::bad_alloc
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

// ---- the ending of a run ----------------------------------------------------------------------

// Taken by the console's control handler, which runs on a thread of its own, and by what changes
// the state it reads. A clean-up keeps it to the end of the process, so that the program cannot
// go on to report success for a document that was just removed.
struct critical_section {
  critical_section() { InitializeCriticalSection(&section); }
  CRITICAL_SECTION section;
} ending_lock;

void (*ending_action)() = nullptr;
const char* ending_file_name = nullptr;
file_identity ending_file_identity;
HANDLE ending_file_to_empty = INVALID_HANDLE_VALUE;

BOOL WINAPI clean_up_and_end(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      break;
    default:
      return FALSE;
  }
  EnterCriticalSection(&ending_lock.section);
  if (ending_action != nullptr) ending_action();
  if (ending_file_name != nullptr) remove_if_same(ending_file_name, ending_file_identity);
  if (ending_file_to_empty != INVALID_HANDLE_VALUE) {
    LARGE_INTEGER start{};
    if (SetFilePointerEx(ending_file_to_empty, start, nullptr, FILE_BEGIN)) {
      (void)SetEndOfFile(ending_file_to_empty);
    }
  }
  // FALSE: the next handler, the system's own, ends the process as it would have.
  return FALSE;
}

}  // namespace

// The calls themselves (platform.h).
namespace real {

long read_file(file_handle file, unsigned char* buffer, std::size_t size) {
  DWORD got = 0;
  DWORD want = static_cast<DWORD>(size < max_transfer ? size : max_transfer);
  if (!ReadFile(as_handle(file), buffer, want, &got, nullptr)) {
    return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
  }
  return static_cast<long>(got);
}

long read_file_at(file_handle file, std::uint64_t offset, unsigned char* buffer, std::size_t size) {
  // A synchronous handle reads at the offset that OVERLAPPED gives, and waits for it, but moves
  // its position past what it read: put back, for a reader that goes on from there.
  LARGE_INTEGER position{};
  const bool known =
      SetFilePointerEx(as_handle(file), LARGE_INTEGER{}, &position, FILE_CURRENT) != 0;
  std::size_t got = 0;
  long result = 0;
  while (got < size) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>((offset + got) & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>((offset + got) >> 32);
    DWORD part = 0;
    const std::size_t left = size - got;
    if (!ReadFile(as_handle(file), buffer + got,
                  static_cast<DWORD>(left < max_transfer ? left : max_transfer), &part, &at)) {
      if (GetLastError() != ERROR_HANDLE_EOF) result = -1;
      break;
    }
    if (part == 0) break;
    got += part;
  }
  if (result == 0) result = static_cast<long>(got);
  const DWORD error = GetLastError();
  if (known) (void)SetFilePointerEx(as_handle(file), position, nullptr, FILE_BEGIN);
  SetLastError(error);
  return result;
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

// Writes text to stdout or stderr (the C stream and the standard handle of the same one).
bool write_standard(std::FILE* stream, DWORD standard, const char* text, std::size_t size) {
  const std::string_view utf8(text, size);
  if (is_ascii(utf8)) {
    const bool written = std::fwrite(text, 1, size, stream) == size;
    return std::fflush(stream) == 0 && written;
  }
  // Text beyond ASCII (a path) is UTF-8 inside the program. A console takes it as UTF-16 and
  // shows every character its font has; elsewhere it goes out in the console's code page.
  std::fflush(stream);
  try {
    HANDLE out = GetStdHandle(standard);
    DWORD mode = 0;
    if (GetConsoleMode(out, &mode)) {
      const std::wstring wide = windows_runtime::to_utf16(utf8);
      DWORD written = 0;
      return WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) &&
             written == wide.size();
    }
    const std::string narrow = console_code_page_text(utf8);
    const bool written = std::fwrite(narrow.data(), 1, narrow.size(), stream) == narrow.size();
    return std::fflush(stream) == 0 && written;
  } catch (const std::bad_alloc&) {
    // No memory to convert the text: it is not written, as a full disk would have it.
    return false;
  }
}

// The caller supplies CR LF itself: the stream must not translate again; put into binary mode
// on the first call.
bool write_console(const char* text, std::size_t size) {
  static const int binary = _setmode(_fileno(stdout), _O_BINARY);
  (void)binary;
  return write_standard(stdout, STD_OUTPUT_HANDLE, text, size);
}

bool write_error(const char* text, std::size_t size) {
  static const int binary = _setmode(_fileno(stderr), _O_BINARY);
  (void)binary;
  return write_standard(stderr, STD_ERROR_HANDLE, text, size);
}

}  // namespace real

const error_code no_memory = ERROR_NOT_ENOUGH_MEMORY;

error_code last_error() { return GetLastError(); }

std::string error_text(error_code code) {
  wchar_t* text = nullptr;
  const DWORD size = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message;
  if (size > 0 && text != nullptr) message.assign(text, size);
  if (text != nullptr) LocalFree(text);
  // The system's messages end in a period and CR LF, which the line supplies itself.
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                              message.back() == L' ' || message.back() == L'.')) {
    message.pop_back();
  }
  if (message.empty()) return "error " + std::to_string(code);
  return windows_runtime::to_utf8(message);
}

file_identity identify(file_handle file) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(as_handle(file)) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(as_handle(file), &info)) {
    return {};
  }
  return {(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0, info.dwVolumeSerialNumber,
          std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow,
          std::uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow};
}

void remove_if_same(const char* name, const file_identity& identity) {
  if (!identity.regular) return;
  // FILE_FLAG_OPEN_REPARSE_POINT: a symbolic link at the name is the link itself, never the file
  // it leads to.
  const std::wstring path = windows_runtime::file_path(name);
  HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool same =
      GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
      info.dwVolumeSerialNumber == identity.volume &&
      (std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow) == identity.index;
  CloseHandle(file);
  if (same) (void)DeleteFileW(path.c_str());
}

ending_cleanup::ending_cleanup(void (*action)()) {
  {
    const endings_held held;
    ending_action = action;
  }
  SetConsoleCtrlHandler(clean_up_and_end, TRUE);
}

ending_cleanup::~ending_cleanup() {
  SetConsoleCtrlHandler(clean_up_and_end, FALSE);
  const endings_held held;
  ending_file_name = nullptr;
  ending_file_to_empty = INVALID_HANDLE_VALUE;
  ending_action = nullptr;
}

void ending_cleanup::remove_when_ended(const char* name, const file_identity& identity) {
  const endings_held held;
  ending_file_name = name;
  ending_file_identity = identity;
  ending_file_to_empty = INVALID_HANDLE_VALUE;
}

void ending_cleanup::empty_when_ended(file_handle file) {
  const endings_held held;
  ending_file_name = nullptr;
  ending_file_to_empty = as_handle(file);
}

void ending_cleanup::keep_file() {
  const endings_held held;
  ending_file_name = nullptr;
  ending_file_to_empty = INVALID_HANDLE_VALUE;
}

endings_held::endings_held() : before_{} { EnterCriticalSection(&ending_lock.section); }

endings_held::~endings_held() { LeaveCriticalSection(&ending_lock.section); }

}  // namespace common::platform
