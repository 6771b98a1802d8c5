# Cross build for 32-bit Windows (x86) with Debian's mingw-w64 (package g++-mingw-w64-i686), for
# any i686 processor (gcc's default here, -march=pentiumpro: no SSE; the scan picks SSSE3, AVX2 or
# AVX-512BW at run time). The oldest Windows it runs on: Windows XP (NT 5.1).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(MINGW_TRIPLE i686-w64-mingw32)
set(WINDOWS_OLDEST_VERSION 5.1)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
