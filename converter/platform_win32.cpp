// The converter's platform layer for Windows (built with mingw-w64 or MSVC).
#include "platform.h"

#include <climits>  // INT_MAX
#include <clocale>  // setlocale, LC_ALL, ___lc_codepage_func
#include <string>   // std::string, std::wstring
#include <utility>  // std::move
#include <vector>   // std::vector

#include <windows.h>

#include "wide_names.h"

// The C runtime's (msvcrt's) split of the UTF-16 command line, the one that the start-up of a
// wide program calls: the same rules as the split that gave argv.
extern "C" int __cdecl __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** environment,
                                      int expand_wildcards, int* start_info);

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

using windows_runtime::file_path;

// Converts text into code page. False when the code page lacks a character of it, or reads the
// bytes back as other text: text is then no name that the code page holds.
bool to_code_page(UINT code_page, const std::wstring& text, std::string& bytes) {
  if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX / 4)) return false;
  const int size = static_cast<int>(text.size());
  BOOL defaulted = FALSE;
  const int narrow_size = WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, text.data(), size,
                                              nullptr, 0, nullptr, &defaulted);
  if (narrow_size <= 0 || defaulted) return false;
  bytes.assign(static_cast<std::size_t>(narrow_size), '\0');
  if (WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, text.data(), size, bytes.data(),
                          narrow_size, nullptr, &defaulted) != narrow_size ||
      defaulted) {
    return false;
  }
  const int back_size =
      MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), narrow_size, nullptr, 0);
  if (back_size != size) return false;
  std::wstring back(static_cast<std::size_t>(back_size), L'\0');
  return MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), narrow_size,
                             back.data(), back_size) == back_size &&
         back == text;
}

// The lower-case form of text under the Chinese (simplified) locale.
bool map_lowercase(const std::wstring& text, std::wstring& lower) {
  const int size = static_cast<int>(text.size());
  const int lower_size = LCMapStringW(chinese_lcid, LCMAP_LOWERCASE, text.data(), size, nullptr, 0);
  if (lower_size <= 0) return false;
  lower.assign(static_cast<std::size_t>(lower_size), L'\0');
  return LCMapStringW(chinese_lcid, LCMAP_LOWERCASE, text.data(), size, lower.data(), lower_size) ==
         lower_size;
}

// Lowercases a name that the Chinese code page holds through its bytes in that code page, so that
// it gets the HTML name that those bytes give (and give on POSIX under zh_CN.GBK): the mapped name
// must go back into the code page without a default character and in as many bytes, or the name
// stays as typed. The result is the name that the lowercased bytes stand for.
bool lowercase_in_code_page(const std::wstring& wide, const std::string& bytes,
                            std::wstring& lower) {
  std::wstring mapped;
  if (!map_lowercase(wide, mapped)) return false;
  const int mapped_size = static_cast<int>(mapped.size());
  BOOL defaulted = FALSE;
  const int narrow_size = WideCharToMultiByte(chinese_code_page, 0, mapped.data(), mapped_size,
                                              nullptr, 0, nullptr, &defaulted);
  if (narrow_size != static_cast<int>(bytes.size()) || defaulted) return false;
  std::string narrow(bytes.size(), '\0');
  if (WideCharToMultiByte(chinese_code_page, 0, mapped.data(), mapped_size, narrow.data(),
                          narrow_size, nullptr, &defaulted) != narrow_size ||
      defaulted) {
    return false;
  }
  // The name the file system got from those bytes.
  const int wide_size =
      MultiByteToWideChar(chinese_code_page, 0, narrow.data(), narrow_size, nullptr, 0);
  if (wide_size <= 0) return false;
  lower.assign(static_cast<std::size_t>(wide_size), L'\0');
  return MultiByteToWideChar(chinese_code_page, 0, narrow.data(), narrow_size, lower.data(),
                             wide_size) == wide_size;
}

}  // namespace

std::vector<std::string> command_line(int argc, char** argv) {
  int count = 0;
  wchar_t** arguments = nullptr;
  wchar_t** environment = nullptr;
  int start_info = 0;
  if (__wgetmainargs(&count, &arguments, &environment, 0, &start_info) < 0 ||
      arguments == nullptr) {
    return std::vector<std::string>(argv, argv + argc);
  }
  std::vector<std::string> utf8;
  utf8.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) utf8.push_back(windows_runtime::to_utf8(arguments[i]));
  return utf8;
}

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

multibyte_lowercase lowercase_multibyte(std::string& name) {
  if (chinese_code_page == 0 || name.empty() ||
      name.size() > static_cast<std::size_t>(INT_MAX / 4)) {
    return multibyte_lowercase::text;
  }
  const std::wstring wide = windows_runtime::to_utf16(name);
  // A byte sequence that is not UTF-8 cannot come from the command line; keep it as it is.
  if (windows_runtime::to_utf8(wide) != name) return multibyte_lowercase::kept_as_typed;

  std::string bytes;
  if (!to_code_page(chinese_code_page, wide, bytes)) return multibyte_lowercase::text;
  std::wstring lower;
  if (!lowercase_in_code_page(wide, bytes, lower)) return multibyte_lowercase::kept_as_typed;
  std::string utf8 = windows_runtime::to_utf8(lower);
  if (utf8.size() != name.size()) return multibyte_lowercase::kept_as_typed;
  name = std::move(utf8);
  return multibyte_lowercase::lowered;
}

std::size_t lowercase_from(const std::string&) { return 0; }

file_handle open_input(const char* name) {
  // Without FILE_FLAG_BACKUP_SEMANTICS a directory never opens.
  HANDLE file = CreateFileW(file_path(name).c_str(), GENERIC_READ, share_mode, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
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
  const std::wstring path = file_path(name);
  HANDLE file = INVALID_HANDLE_VALUE;
  {
    const common::platform::endings_held held;
    file = CreateFileW(path.c_str(), GENERIC_WRITE, output_share_mode, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      if (ending != nullptr) ending->remove_when_ended(name, identify(from_handle(file)));
      return from_handle(file);
    }
    if (GetLastError() != ERROR_FILE_EXISTS) return invalid_handle;
  }

  // Opened without truncation, so that an existing file is examined before a byte of it is lost.
  file = CreateFileW(path.c_str(), GENERIC_WRITE, output_share_mode, nullptr, OPEN_EXISTING,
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

const char* manual_line() { return "The manual: README.txt beside korvelin.exe.\n"; }

void fail_writes_past_size_limit() {}

}  // namespace korvelin::platform
