// The installer's platform layer for Windows: thin wrappers over the C runtime and Win32.
#include "platform.h"

#include <conio.h>  // _getch
#include <windows.h>

namespace vestrane::platform {

// The calls themselves, reached through the system_call objects at the end.
namespace real {

search_handle find_entry(const char* name, unsigned long& attributes) {
  WIN32_FIND_DATAA found{};
  HANDLE search = FindFirstFileA(name, &found);
  if (search == INVALID_HANDLE_VALUE) return nullptr;
  attributes = found.dwFileAttributes;
  return search;
}

bool close_search(search_handle search) { return FindClose(search) != 0; }

bool copy_replacing(const char* source, const char* target) {
  return CopyFileA(source, target, FALSE) != 0;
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

common::system_call<search_handle(const char*, unsigned long&)> find_entry{real::find_entry};
common::system_call<bool(search_handle)> close_search{real::close_search};
common::system_call<bool(const char*, const char*)> copy_replacing{real::copy_replacing};
common::system_call<void()> begin_keys{real::begin_keys};
common::system_call<void()> end_keys{real::end_keys};
common::system_call<int()> read_key_code{real::read_key_code};

}  // namespace vestrane::platform
