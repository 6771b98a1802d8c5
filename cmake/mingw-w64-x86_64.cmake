# Cross build for 64-bit Windows with Debian's mingw-w64 (package g++-mingw-w64-x86-64).
# The C and C++ runtimes are linked statically, so the programs need only the DLLs that every
# Windows has (KERNEL32.dll and msvcrt.dll). The "posix" thread model gives the C++ library
# std::mutex and std::thread, which GoogleTest needs; its winpthread is linked in statically too.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The oldest Windows the programs run on: Windows XP x64 Edition and Server 2003 (NT 5.2), the first
# Windows for x86_64. cmake/windows-version.cmake makes the headers declare nothing newer and
# writes it into the PE header.
set(WINDOWS_OLDEST_VERSION 5.2)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
