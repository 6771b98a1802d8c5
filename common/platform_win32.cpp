// The shared platform layer for Windows (built with mingw-w64 or MSVC).
#include "platform.h"

#include <cstdint>  // std::uint64_t
#include <cstdio>   // std::fwrite, std::fflush, stdout

#include <fcntl.h>  // _O_BINARY
#include <io.h>     // _setmode, _fileno
#include <windows.h>

namespace common::platform {
namespace {

HANDLE as_handle(file_handle file) { return reinterpret_cast<HANDLE>(file); }

// Largest single ReadFile or WriteFile request.
constexpr std::size_t max_transfer = 1u << 30;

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
  // FALSE: the next handler, the system's own, ends the process as it would have.
  return FALSE;
}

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

bool write_console(const char* text, std::size_t size) {
  // The caller supplies CR LF itself: standard output must not translate again.
  static const int binary = _setmode(_fileno(stdout), _O_BINARY);
  (void)binary;
  const bool written = std::fwrite(text, 1, size, stdout) == size;
  return std::fflush(stdout) == 0 && written;
}

}  // namespace real

system_call<long(file_handle, unsigned char*, std::size_t)> read_file{real::read_file};
system_call<bool(file_handle, const unsigned char*, std::size_t)> write_file{real::write_file};
system_call<bool(file_handle)> close_file{real::close_file};
system_call<bool(const char*, std::size_t)> write_console{real::write_console};

file_identity identify(file_handle file) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(as_handle(file)) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(as_handle(file), &info)) {
    return {};
  }
  return {(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0, info.dwVolumeSerialNumber,
          std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow};
}

void remove_if_same(const char* name, const file_identity& identity) {
  if (!identity.regular) return;
  // FILE_FLAG_OPEN_REPARSE_POINT: a symbolic link at the name is the link itself, never the file
  // it leads to.
  HANDLE file = CreateFileA(name, FILE_READ_ATTRIBUTES,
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
  if (same) (void)DeleteFileA(name);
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
  ending_action = nullptr;
}

void ending_cleanup::remove_when_ended(const char* name, const file_identity& identity) {
  const endings_held held;
  ending_file_name = name;
  ending_file_identity = identity;
}

void ending_cleanup::keep_file() {
  const endings_held held;
  ending_file_name = nullptr;
}

endings_held::endings_held() : before_{} { EnterCriticalSection(&ending_lock.section); }

endings_held::~endings_held() { LeaveCriticalSection(&ending_lock.section); }

}  // namespace common::platform
