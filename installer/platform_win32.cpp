// The installer's platform layer for Windows: thin wrappers over the C runtime and Win32.
#include <conio.h>  // _getch
#include <fcntl.h>  // _O_BINARY
#include <io.h>     // _setmode, _fileno
#include <windows.h>

#include <cstdio>   // stdout
#include <cstdlib>  // getenv, system
#include <string>   // std::string

#include "platform.h"

namespace vestrane::platform {
namespace {

bool GetEnvironment(const char* name, std::string* value) {
  const char* text = std::getenv(name);
  if (text == nullptr) return false;
  *value = text;
  return true;
}

SearchHandle FindEntry(const char* name, unsigned long* attributes) {
  WIN32_FIND_DATAA found{};
  HANDLE search = FindFirstFileA(name, &found);
  if (search == INVALID_HANDLE_VALUE) return nullptr;
  *attributes = found.dwFileAttributes;
  return search;
}

bool CloseSearch(SearchHandle search) { return FindClose(search) != 0; }

bool CopyReplacing(const char* source, const char* target) {
  return CopyFileA(source, target, FALSE) != 0;
}

int ReadKeyCode() {
  // -1 when there is no console to read from. Some runtimes (Wine's) sign-extend codes above
  // 0x7F, so that the extended-key prefix 0xE0 would come out as -32.
  int code = _getch();
  return code == -1 ? -1 : code & 0xFF;
}

int RunCommand(const char* commandLine) { return std::system(commandLine); }

constexpr Ops kSystemOps = {GetEnvironment, FindEntry,   CloseSearch,
                            CopyReplacing,  ReadKeyCode, RunCommand};

}  // namespace

const Ops& SystemOps() { return kSystemOps; }

void SetBinaryConsole() { (void)_setmode(_fileno(stdout), _O_BINARY); }

}  // namespace vestrane::platform
