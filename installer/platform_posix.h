// The system calls inside the installer's POSIX platform calls that tests make fail or pause
// (tests/vestrane_with_faults.cpp): platform_posix.cpp makes these through system_calls
// (common/system_call.h), the rest directly.
#ifndef VESTRANE_PLATFORM_POSIX_H
#define VESTRANE_PLATFORM_POSIX_H

#include <dirent.h>  // DIR

#include "common/system_call.h"

namespace vestrane::platform::posix {

// closedir(3), which ends the search of close_search.
extern common::system_call<int(DIR* dir)> closedir;

// fsync(2), which the copy of copy_replacing calls once the data is written to its temporary file.
extern common::system_call<int(int fd)> fsync;

}  // namespace vestrane::platform::posix

#endif
