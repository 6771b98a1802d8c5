# Cross build for 32-bit Windows (x86) with Debian's mingw-w64 (package g++-mingw-w64-i686).
# Everything else is as in mingw-w64-x86_64.cmake: static C and C++ runtimes, so the programs need
# only KERNEL32.dll and msvcrt.dll, and the "posix" thread model for std::mutex and std::thread.
# The code is built for any i686 processor (gcc's default here, -march=pentiumpro: no SSE).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The oldest Windows the programs run on: Windows XP (NT 5.1). cmake/windows-version.cmake makes
# the headers declare nothing newer and writes it into the PE header.
set(WINDOWS_OLDEST_VERSION 5.1)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
