// The installer's platform layer for Windows: thin wrappers over the C runtime and Win32, with
// names and paths in UTF-8 inside the program and UTF-16 towards the system.
#include "common/platform.h"

#include <new>          // std::bad_alloc
#include <string>       // std::string, std::wstring, std::to_string
#include <string_view>  // std::string_view
#include <vector>       // std::vector

#include <conio.h>  // _getch
#include <windows.h>

#include "vestrane_platform.h"
#include "wide_names.h"

namespace vestrane::platform {

using windows_runtime::file_path;
using windows_runtime::to_utf16;
using windows_runtime::to_utf8;

namespace {

// The system's message for an error code, in UTF-16, without its line end and final period (as
// common::platform::error_text gives it), in buffer; its length, 0 when the system has none.
// Made without the heap.
DWORD system_message(DWORD error, wchar_t* buffer, DWORD size) {
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                error, 0, buffer, size, nullptr);
  while (length > 0 && (buffer[length - 1] == L'\r' || buffer[length - 1] == L'\n' ||
                        buffer[length - 1] == L' ' || buffer[length - 1] == L'.')) {
    --length;
  }
  return length;
}

// The system's message for an error code, in UTF-8.
std::string reason_of(DWORD error) { return common::platform::error_text(error); }

// The path of name in the current directory, as the user would give it.
std::string in_current_directory(const char* name) {
  std::wstring folder(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
    if (size == 0) return name;
    if (size < folder.size()) {
      folder.resize(size);
      break;
    }
    folder.assign(size, L'\0');
  }
  if (folder.empty() || folder.back() != L'\\') folder += L'\\';
  return to_utf8(folder) + name;
}

// The folder part of a path ("." for none).
std::string folder_of(const std::string& path) {
  const std::string::size_type separator = path.find_last_of("\\/");
  if (separator == std::string::npos) return ".";
  return path.substr(0, separator == 0 ? 1 : separator);
}

// An open handle, closed at the end of its life unless closed before.
class handle_closer {
 public:
  explicit handle_closer(HANDLE handle) : handle_(handle) {}
  ~handle_closer() { close(); }
  handle_closer(const handle_closer&) = delete;
  handle_closer& operator=(const handle_closer&) = delete;
  bool close() {
    const bool closed = handle_ == INVALID_HANDLE_VALUE || CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE handle_;
};

// Creates a new file in folder for the copy, under a name no other file has. Returns its handle
// and stores its name in name; INVALID_HANDLE_VALUE when none can be made, the error in
// GetLastError. Anyone may remove it meanwhile (FILE_SHARE_DELETE): the clean-up of an ending.
HANDLE create_temporary(const std::string& folder, std::string& name) {
  const std::string stem = folder + "\\.vestrane-" + std::to_string(GetCurrentProcessId()) + "-";
  for (unsigned number = 0;; ++number) {
    name = stem + std::to_string(number) + ".tmp";
    HANDLE file =
        CreateFileW(file_path(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS || number == 1000) {
      return file;
    }
  }
}

// Copies everything from in to out. After a failure, GetLastError holds its reason and
// write_failed tells whether it was the writing.
bool copy_data(HANDLE in, HANDLE out, bool& write_failed) {
  std::vector<unsigned char> buffer(std::size_t{64} * 1024);
  const auto in_handle = reinterpret_cast<common::platform::file_handle>(in);
  const auto out_handle = reinterpret_cast<common::platform::file_handle>(out);
  for (;;) {
    const long got = common::platform::read_file(in_handle, buffer.data(), buffer.size());
    if (got < 0) return false;
    if (got == 0) return true;
    if (!common::platform::write_file(out_handle, buffer.data(), static_cast<std::size_t>(got))) {
      write_failed = true;
      return false;
    }
  }
}

// copy_replacing with its steps: what fails leaves its name in why.subject and the system's reason.
bool copy_file(const char* source, const char* target, failure& why) {
  // Takes the error code before anything can change it.
  const auto fail = [&why](const char* subject, DWORD error) {
    why.subject = subject;
    why.reason = reason_of(error);
    return false;
  };
  const std::wstring target_path = file_path(target);
  // A read-only target is refused, as CopyFile refuses to replace one.
  const DWORD existing = GetFileAttributesW(target_path.c_str());
  if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_READONLY) != 0) {
    return fail(target, ERROR_ACCESS_DENIED);
  }
  HANDLE in =
      CreateFileW(file_path(source).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (in == INVALID_HANDLE_VALUE) return fail(source, GetLastError());
  handle_closer in_closer(in);
  if (GetFileType(in) != FILE_TYPE_DISK) return fail(source, ERROR_ACCESS_DENIED);

  // The data goes to a new file beside the target, which then takes the target's place in one
  // step: whatever fails on the way, the target stays as it was. Ctrl+C, Ctrl+Break or the
  // console closed meanwhile remove the new file first.
  const std::string folder = folder_of(target);
  std::string temporary;
  common::platform::ending_cleanup cleanup;
  HANDLE out = INVALID_HANDLE_VALUE;
  {
    const common::platform::endings_held held;
    out = create_temporary(folder, temporary);
    if (out != INVALID_HANDLE_VALUE) {
      cleanup.remove_when_ended(
          temporary.c_str(),
          common::platform::identify(reinterpret_cast<common::platform::file_handle>(out)));
    }
  }
  // Most often there is no ShellNew folder: then the folder is what is missing.
  if (out == INVALID_HANDLE_VALUE) return fail(folder.c_str(), GetLastError());
  handle_closer out_closer(out);

  // What failed, and the error then. Nothing is allocated until the new file is gone.
  const char* failed = nullptr;
  DWORD error = ERROR_SUCCESS;
  const auto note = [&failed, &error](const char* subject, DWORD code) {
    if (failed != nullptr) return;
    failed = subject;
    error = code;
  };
  try {
    bool write_failed = false;
    if (!copy_data(in, out, write_failed)) note(write_failed ? target : source, GetLastError());
  } catch (const std::bad_alloc&) {
    note(target, ERROR_NOT_ENOUGH_MEMORY);
  }
  if (!out_closer.close()) note(target, GetLastError());
  in_closer.close();
  const std::wstring temporary_path = file_path(temporary);
  {
    const common::platform::endings_held held;
    if (failed == nullptr &&
        !MoveFileExW(temporary_path.c_str(), target_path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
      note(target, GetLastError());
    }
    if (failed != nullptr) (void)DeleteFileW(temporary_path.c_str());
    cleanup.keep_file();
  }
  return failed == nullptr || fail(failed, error);
}

}  // namespace

std::string_view out_of_memory_reason() {
  // Kept from the first call on, and made without the heap, which may have nothing left.
  static char text[1024];
  static int size = 0;
  if (size == 0) {
    wchar_t wide[512];
    const DWORD length =
        system_message(ERROR_NOT_ENOUGH_MEMORY, wide, sizeof wide / sizeof wide[0]);
    size = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), text, sizeof text,
                               nullptr, nullptr);
  }
  return size > 0 ? std::string_view(text, static_cast<std::size_t>(size))
                  : std::string_view("Not enough memory");
}

std::string_view manual_pointer() { return "The manual: README.txt beside vestrane.exe."; }

// The calls themselves (vestrane_platform.h).
namespace real {

bool get_environment(const char* name, std::string& value) {
  const std::wstring wide_name = to_utf16(name);
  std::wstring text(1, L'\0');
  for (;;) {
    // An empty value and a missing variable both give 0; only the latter sets this error.
    SetLastError(ERROR_SUCCESS);
    const DWORD size =
        GetEnvironmentVariableW(wide_name.c_str(), text.data(), static_cast<DWORD>(text.size()));
    if (size == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
      value.clear();
      return true;
    }
    if (size < text.size()) {
      text.resize(size);
      value = to_utf8(text);
      return true;
    }
    text.assign(size, L'\0');  // the size asked for, its terminating zero included
  }
}

search_handle find_entry(const char* name, unsigned long& attributes, failure& why) {
  why.subject = in_current_directory(name);
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(to_utf16(name).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    why.reason = reason_of(GetLastError());
    return nullptr;
  }
  attributes = found.dwFileAttributes;
  if ((attributes & attribute_read_only) != 0) why.reason = reason_of(ERROR_FILE_READ_ONLY);
  return search;
}

bool close_search(search_handle search, failure& why) {
  if (FindClose(search) != 0) return true;
  why.reason = reason_of(GetLastError());
  return false;
}

bool copy_replacing(const char* source, const char* target, failure& why) {
  try {
    return copy_file(source, target, why);
  } catch (const std::bad_alloc&) {
    why.subject = target;
    why.reason = out_of_memory_reason();
    return false;
  }
}

// A write to a pipe whose reader has gone fails on Windows: nothing ends the program.
void let_broken_pipes_fail() {}

// _getch reads a key as a key whenever it is called.
void begin_keys() {}
void end_keys() {}

int read_key_code() {
  // -1 when there is no console to read from. Some runtimes (Wine's) sign-extend codes above
  // 0x7F, so that the extended-key prefix 0xE0 would come out as -32.
  int code = _getch();
  return code == -1 ? -1 : code & 0xFF;
}

}  // namespace real

}  // namespace vestrane::platform
