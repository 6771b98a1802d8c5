// The converter's platform layer for Windows (built with mingw-w64 or MSVC).
#include "platform.h"

#include <climits>  // INT_MAX
#include <clocale>  // setlocale, LC_ALL, ___lc_codepage_func
#include <string>   // std::string, std::wstring

#include <windows.h>

namespace korvelin::platform {
namespace {

// The code page and locale of the Chinese (simplified) selection, once it succeeded.
UINT chinese_code_page = 0;
const LCID chinese_lcid =
    MAKELCID(MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED), SORT_DEFAULT);

HANDLE as_handle(file_handle file) { return reinterpret_cast<HANDLE>(file); }
file_handle from_handle(HANDLE handle) { return reinterpret_cast<file_handle>(handle); }

// Both files let other processes read and write them while the converter runs.
constexpr DWORD share_mode = FILE_SHARE_READ | FILE_SHARE_WRITE;
// The HTML file may be deleted while it is open: a run ended by the console removes it before the
// handle is closed.
constexpr DWORD output_share_mode = share_mode | FILE_SHARE_DELETE;

}  // namespace

bool select_chinese_locale() {
  if (std::setlocale(LC_ALL, "chinese-simplified") == nullptr) return false;
  UINT code_page = ___lc_codepage_func();
  CPINFO info{};
  if (!GetCPInfo(code_page, &info) || info.MaxCharSize != 2) {
    std::setlocale(LC_ALL, "C");
    return false;
  }
  chinese_code_page = code_page;
  return true;
}

bool lowercase_multibyte(std::string& name) {
  if (name.empty()) return true;
  if (chinese_code_page == 0 || name.size() > static_cast<std::size_t>(INT_MAX / 2)) return false;
  const int size = static_cast<int>(name.size());

  int wide_size =
      MultiByteToWideChar(chinese_code_page, MB_ERR_INVALID_CHARS, name.data(), size, nullptr, 0);
  if (wide_size <= 0) return false;
  std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
  if (MultiByteToWideChar(chinese_code_page, MB_ERR_INVALID_CHARS, name.data(), size, wide.data(),
                          wide_size) != wide_size) {
    return false;
  }

  int lower_size = LCMapStringW(chinese_lcid, LCMAP_LOWERCASE, wide.data(), wide_size, nullptr, 0);
  if (lower_size <= 0) return false;
  std::wstring lower(static_cast<std::size_t>(lower_size), L'\0');
  if (LCMapStringW(chinese_lcid, LCMAP_LOWERCASE, wide.data(), wide_size, lower.data(),
                   lower_size) != lower_size) {
    return false;
  }

  // A character without a mapping back would come out as a default character: keep the name.
  BOOL defaulted = FALSE;
  int narrow_size = WideCharToMultiByte(chinese_code_page, 0, lower.data(), lower_size, nullptr, 0,
                                        nullptr, &defaulted);
  if (narrow_size != size || defaulted) return false;
  std::string narrow(name.size(), '\0');
  if (WideCharToMultiByte(chinese_code_page, 0, lower.data(), lower_size, narrow.data(), size,
                          nullptr, &defaulted) != size ||
      defaulted) {
    return false;
  }
  name = narrow;
  return true;
}

std::size_t lowercase_from(const std::string&) { return 0; }

file_handle open_input(const char* name) {
  // Without FILE_FLAG_BACKUP_SEMANTICS a directory never opens.
  HANDLE file = CreateFileA(name, GENERIC_READ, share_mode, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return invalid_handle;
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(file) == FILE_TYPE_DISK &&
      (!GetFileInformationByHandle(file, &info) ||
       (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)) {
    CloseHandle(file);
    return invalid_handle;
  }
  return from_handle(file);
}

file_handle open_output(const char* name, file_handle input,
                        common::platform::ending_cleanup* ending) {
  // A new file cannot be the input. The name itself is created, never what a link there leads
  // to: a link that leads nowhere makes the name exist, and the second open then fails. What is
  // created or emptied is at once what an ending of the run removes.
  HANDLE file = INVALID_HANDLE_VALUE;
  {
    const common::platform::endings_held held;
    file = CreateFileA(name, GENERIC_WRITE, output_share_mode, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      if (ending != nullptr) ending->remove_when_ended(name, identify(from_handle(file)));
      return from_handle(file);
    }
    if (GetLastError() != ERROR_FILE_EXISTS) return invalid_handle;
  }

  // Opened without truncation, so that an existing file is examined before a byte of it is lost.
  file = CreateFileA(name, GENERIC_WRITE, output_share_mode, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return invalid_handle;
  if (GetFileType(file) != FILE_TYPE_DISK) return from_handle(file);  // a device such as NUL

  // Windows itself refuses to open a read-only file for writing; Wine running as root does not,
  // so the attribute is checked here as well.
  const common::platform::endings_held held;
  BY_HANDLE_FILE_INFORMATION out{};
  BY_HANDLE_FILE_INFORMATION in{};
  bool refused =
      !GetFileInformationByHandle(file, &out) ||
      (out.dwFileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0 ||
      (GetFileInformationByHandle(as_handle(input), &in) &&
       in.dwVolumeSerialNumber == out.dwVolumeSerialNumber &&
       in.nFileIndexHigh == out.nFileIndexHigh && in.nFileIndexLow == out.nFileIndexLow) ||
      !SetEndOfFile(file);
  if (refused) {
    CloseHandle(file);
    return invalid_handle;
  }
  if (ending != nullptr) ending->remove_when_ended(name, identify(from_handle(file)));
  return from_handle(file);
}

void fail_writes_past_size_limit() {}

}  // namespace korvelin::platform
