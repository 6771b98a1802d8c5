// GetTickCount64 for the Windows versions that lack it.
//
// The C++ library's threads (winpthread, linked in statically) time their timed waits with
// GetTickCount64, which KERNEL32 exports only from Windows Vista on. Imported as it is, it would
// keep both programs from starting on Windows XP and Server 2003. This file defines the import
// slot that the library reads the function's address from, so the linker takes the slot from
// here and KERNEL32's GetTickCount64 is never imported. The count behind it comes from the
// performance counter, which every Windows of the NT family has; every version runs the same
// code, and Wine runs the code that Windows XP runs.
#include "tick_count.h"

#include <windows.h>

namespace windows_runtime {

unsigned long long tick_count_64() {
  LARGE_INTEGER frequency;
  LARGE_INTEGER count;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&count);
  const auto ticks = static_cast<unsigned long long>(count.QuadPart);
  const auto per_second = static_cast<unsigned long long>(frequency.QuadPart);
  // Whole seconds first, then the rest: ticks * 1000 alone would overflow after about two months
  // of uptime with a counter of 3 GHz.
  return ticks / per_second * 1000 + ticks % per_second * 1000 / per_second;
}

}  // namespace windows_runtime

namespace {

ULONGLONG WINAPI tick_count_64_for_import() { return windows_runtime::tick_count_64(); }

}  // namespace

// The import slot, under the name that the compiler gives dllimport functions: with a leading
// underscore and the size of the arguments on x86 (stdcall), plain on x86_64.
#if defined(__i386__)
#define TICK_COUNT_64_IMPORT_SLOT "__imp__GetTickCount64@0"
#else
#define TICK_COUNT_64_IMPORT_SLOT "__imp_GetTickCount64"
#endif
extern "C" {
extern ULONGLONG(WINAPI* const tick_count_64_import)() asm(TICK_COUNT_64_IMPORT_SLOT);
ULONGLONG(WINAPI* const tick_count_64_import)() = &tick_count_64_for_import;
}
