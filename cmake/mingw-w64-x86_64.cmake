# Cross build for 64-bit Windows with Debian's mingw-w64 (package g++-mingw-w64-x86-64). The
# oldest Windows it runs on: Windows XP x64 Edition and Server 2003 (NT 5.2), the first Windows
# for x86_64.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MINGW_TRIPLE x86_64-w64-mingw32)
set(WINDOWS_OLDEST_VERSION 5.2)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
