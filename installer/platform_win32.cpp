// The installer's platform layer for Windows: thin wrappers over the C runtime and Win32, with
// names and paths in UTF-8 inside the program and UTF-16 towards the system.
#include "platform.h"

#include <string>  // std::string, std::wstring

#include <conio.h>  // _getch
#include <windows.h>

#include "wide_names.h"

namespace vestrane::platform {

using windows_runtime::file_path;
using windows_runtime::to_utf16;
using windows_runtime::to_utf8;

// The calls themselves, reached through the system_call objects at the end.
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

search_handle find_entry(const char* name, unsigned long& attributes) {
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(to_utf16(name).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return nullptr;
  attributes = found.dwFileAttributes;
  return search;
}

bool close_search(search_handle search) { return FindClose(search) != 0; }

bool copy_replacing(const char* source, const char* target) {
  return CopyFileW(file_path(source).c_str(), file_path(target).c_str(), FALSE) != 0;
}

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

common::system_call<bool(const char*, std::string&)> get_environment{real::get_environment};
common::system_call<search_handle(const char*, unsigned long&)> find_entry{real::find_entry};
common::system_call<bool(search_handle)> close_search{real::close_search};
common::system_call<bool(const char*, const char*)> copy_replacing{real::copy_replacing};
common::system_call<void()> begin_keys{real::begin_keys};
common::system_call<void()> end_keys{real::end_keys};
common::system_call<int()> read_key_code{real::read_key_code};

}  // namespace vestrane::platform
