// The converter's platform layer for Windows (built with mingw-w64 or MSVC).
#include <climits>  // INT_MAX
#include <clocale>  // setlocale, LC_ALL, ___lc_codepage_func
#include <string>   // std::string, std::wstring
#include <utility>  // std::move
#include <vector>   // std::vector

#include <windows.h>

#include "korvelin_platform.h"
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

namespace {

// The converter's own words for a page refused that the system would have let it write.
constexpr const char* text_itself = "The text itself is at this name";

// Whether the file open as `file` is the one `input` reads.
bool same_file(HANDLE file, file_handle input) {
  BY_HANDLE_FILE_INFORMATION out{};
  BY_HANDLE_FILE_INFORMATION in{};
  return GetFileInformationByHandle(file, &out) &&
         GetFileInformationByHandle(as_handle(input), &in) &&
         in.dwVolumeSerialNumber == out.dwVolumeSerialNumber &&
         in.nFileIndexHigh == out.nFileIndexHigh && in.nFileIndexLow == out.nFileIndexLow;
}

// Examines the existing file open for writing as `file` as a page for `input`, before a byte of
// it is lost: sets `own` when it is the text itself. Windows itself refuses to open a read-only
// file for writing; Wine running as root does not, so the attribute is checked here as well.
// Returns the error that refuses it, or 0.
DWORD refusal(HANDLE file, file_handle input, bool& own) {
  if (GetFileType(file) != FILE_TYPE_DISK) return 0;  // a device such as NUL
  BY_HANDLE_FILE_INFORMATION out{};
  if (!GetFileInformationByHandle(file, &out)) return GetLastError();
  if ((out.dwFileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
    return ERROR_ACCESS_DENIED;
  }
  if (same_file(file, input)) {
    own = true;
    return ERROR_ACCESS_DENIED;
  }
  return 0;
}

// Empties the file open as `file`, when it is a file on a disk.
bool empty(HANDLE file) {
  if (GetFileType(file) != FILE_TYPE_DISK) return true;
  LARGE_INTEGER start{};
  return SetFilePointerEx(file, start, nullptr, FILE_BEGIN) && SetEndOfFile(file);
}

// Opens the existing file at `path` for writing in place, through a link at the name, and empties
// it once it is examined.
HANDLE open_existing(const std::wstring& path, file_handle input, bool& own, DWORD& error) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, output_share_mode, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return file;
  }
  const common::platform::endings_held held;
  error = refusal(file, input, own);
  if (error == 0 && !empty(file)) error = GetLastError();
  if (error == 0) return file;
  CloseHandle(file);
  return INVALID_HANDLE_VALUE;
}

// The folder that holds `name`, with its separator, for a new file beside it.
std::string folder_of(const char* name) {
  const std::string path(name);
  const std::size_t separator = path.find_last_of("\\/:");
  return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

// A hidden name in `folder` for the new page while it is not yet in place; `attempt` varies it.
std::string hidden_name(const std::string& folder, unsigned attempt) {
  static const char digits[] = "0123456789abcdef";
  std::string name = folder + ".korvelin-";
  unsigned long value = GetCurrentProcessId();
  for (int i = 0; i < 8; ++i, value >>= 4) name += digits[value & 15];
  name += '-';
  value = attempt * 2654435761UL + GetTickCount();
  for (int i = 0; i < 8; ++i, value >>= 4) name += digits[value & 15];
  return name + ".tmp";
}

bool folder_refuses_new_files(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT;
}

}  // namespace

file_handle open_output(const char* name, file_handle input) {
  // A new file cannot be the input. The name itself is created, never what a link there leads
  // to: a link that leads nowhere makes the name exist, and the second open then fails.
  const std::wstring path = file_path(name);
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, output_share_mode, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file != INVALID_HANDLE_VALUE) return from_handle(file);
  if (GetLastError() != ERROR_FILE_EXISTS) return invalid_handle;
  bool own = false;
  DWORD error = 0;
  file = open_existing(path, input, own, error);
  if (file == INVALID_HANDLE_VALUE) {
    SetLastError(error);
    return invalid_handle;
  }
  return from_handle(file);
}

output_page::~output_page() {
  (void)discard();
  if (file_ != invalid_handle) CloseHandle(as_handle(file_));
}

bool output_page::open(const char* name, file_handle input,
                       common::platform::ending_cleanup& ending) {
  name_ = name;
  ending_ = &ending;
  const std::wstring path = file_path(name);
  // What is at the name itself, not what a link there leads to, decides how the page is written.
  HANDLE at_name = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (at_name == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) return fail(error);
    // Wine shows a Unix link as the file it leads to: one that leads nowhere cannot be opened,
    // yet the name exists, and creating it fails. A page is never made where such a link
    // points. The name itself is created to see this, and goes when the handle is closed.
    HANDLE probe = CreateFileW(
        path.c_str(), GENERIC_WRITE | DELETE, output_share_mode, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
      const DWORD probe_error = GetLastError();
      return fail(probe_error == ERROR_FILE_EXISTS ? ERROR_FILE_NOT_FOUND : probe_error);
    }
    CloseHandle(probe);
    return make_beside(invalid_handle);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const bool disk = GetFileType(at_name) == FILE_TYPE_DISK;
  const bool examined = !disk || GetFileInformationByHandle(at_name, &info);
  const DWORD examine_error = examined ? 0 : GetLastError();
  CloseHandle(at_name);
  if (!examined) return fail(examine_error);
  if (disk && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return fail(ERROR_ACCESS_DENIED);
  }
  // A device, a link or another reparse point (written through), or a file of several names.
  const bool renamable = disk && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
                         info.nNumberOfLinks == 1;
  bool own = false;
  if (!renamable) {
    DWORD error = 0;
    HANDLE file = open_existing(path, input, own, error);
    if (file == INVALID_HANDLE_VALUE) {
      if (own) refusal_ = text_itself;
      return fail(error);
    }
    return start_in_place(from_handle(file));
  }
  // Opened for writing without truncation: whether the user may write the page at all.
  HANDLE page = CreateFileW(path.c_str(), GENERIC_WRITE, output_share_mode, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (page == INVALID_HANDLE_VALUE) return fail(GetLastError());
  const DWORD error = refusal(page, input, own);
  if (error != 0) {
    CloseHandle(page);
    if (own) refusal_ = text_itself;
    return fail(error);
  }
  replaces_ = true;
  return make_beside(from_handle(page));
}

bool output_page::start_in_place(file_handle file) {
  file_ = file;
  in_place_ = true;
  regular_ = identify(file).regular;
  if (regular_) ending_->empty_when_ended(file_);
  HANDLE stream = INVALID_HANDLE_VALUE;
  if (!DuplicateHandle(GetCurrentProcess(), as_handle(file_), GetCurrentProcess(), &stream, 0,
                       FALSE, DUPLICATE_SAME_ACCESS)) {
    ending_->keep_file();
    return fail(GetLastError());
  }
  stream_ = from_handle(stream);
  return true;
}

// The new file beside the page; `page` is the previous page, open, or invalid_handle for none.
bool output_page::make_beside(file_handle page) {
  const std::string folder = folder_of(name_);
  // The attributes the page keeps (read-only was refused), or those of a new file.
  DWORD attributes = FILE_ATTRIBUTE_ARCHIVE;
  BY_HANDLE_FILE_INFORMATION previous{};
  if (page != invalid_handle && GetFileInformationByHandle(as_handle(page), &previous)) {
    attributes =
        previous.dwFileAttributes & (FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                                     FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
  }
  attributes_ = attributes;
  HANDLE file = INVALID_HANDLE_VALUE;
  DWORD error = 0;
  {
    const common::platform::endings_held held;
    for (unsigned attempt = 0; file == INVALID_HANDLE_VALUE && attempt < 100; ++attempt) {
      temporary_ = hidden_name(folder, attempt);
      file = CreateFileW(file_path(temporary_).c_str(), GENERIC_WRITE, output_share_mode, nullptr,
                         CREATE_NEW, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
      error = file == INVALID_HANDLE_VALUE ? GetLastError() : 0;
      if (file == INVALID_HANDLE_VALUE && error != ERROR_FILE_EXISTS) break;
    }
    if (file != INVALID_HANDLE_VALUE) {
      identity_ = identify(from_handle(file));
      ending_->remove_when_ended(temporary_.c_str(), identity_);
    } else {
      temporary_.clear();
    }
  }
  if (file == INVALID_HANDLE_VALUE) {
    // A folder that refuses new files: the page is written in place, when there is one.
    if (page != invalid_handle && folder_refuses_new_files(error)) {
      const common::platform::endings_held held;
      if (!empty(as_handle(page))) {
        error = GetLastError();
        CloseHandle(as_handle(page));
        return fail(error);
      }
      return start_in_place(page);
    }
    if (page != invalid_handle) CloseHandle(as_handle(page));
    return fail(error);
  }
  if (page != invalid_handle) CloseHandle(as_handle(page));
  // The stream writes and closes the new file; the rename needs no handle of it.
  regular_ = true;
  stream_ = from_handle(file);
  return true;
}

bool output_page::put_in_place() {
  if (done_) return false;
  if (in_place_) {
    ending_->keep_file();
    done_ = true;
    return true;
  }
  const common::platform::endings_held held;
  // The name is replaced itself, never what a link there would lead to.
  if (!MoveFileExW(file_path(temporary_).c_str(), file_path(name_).c_str(),
                   MOVEFILE_REPLACE_EXISTING)) {
    return fail(GetLastError());
  }
  ending_->keep_file();
  temporary_.clear();
  done_ = true;
  (void)SetFileAttributesW(file_path(name_).c_str(), attributes_);
  return true;
}

bool output_page::empty_in_place() const { return empty(as_handle(file_)); }

const char* manual_line() { return "The manual: README.txt beside korvelin.exe.\n"; }

unsigned processors() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  unsigned count = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != 0) {
    for (; process != 0; process &= process - 1) ++count;
  }
  return count > 0 ? count : 1;
}

void fail_writes_instead_of_signals() {}

}  // namespace korvelin::platform
