# What both Windows cross builds share, for Debian's mingw-w64. The toolchain file that includes
# this sets MINGW_TRIPLE (the compiler's prefix) and WINDOWS_OLDEST_VERSION first.
#
# The C and C++ runtimes are linked statically, so the programs need only the DLLs that every
# Windows has (KERNEL32.dll and msvcrt.dll). The "posix" thread model gives the C++ library
# std::mutex and std::thread, which GoogleTest and the writing thread need; its winpthread is
# linked in statically too. cmake/windows-version.cmake makes the headers declare nothing newer
# than WINDOWS_OLDEST_VERSION and writes it into the PE header.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
