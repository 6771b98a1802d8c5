// vestrane for the end-to-end tests of faults no real system gives: the installer as built, over
// its real platform, with the system calls named before "--" made to fail or pause first.
//
//   vestrane_with_faults [closedir-fails] [fsync-pauses=PATH] -- [vestrane's arguments]
//
// closedir-fails      every closedir closes the directory and then reports a failure (EIO)
// fsync-pauses=PATH   fsync creates the file PATH and then waits for a signal, holding the copy
//                     with its data written to the temporary file
#include <cerrno>   // errno, EIO
#include <cstdio>   // std::fprintf, stderr
#include <cstring>  // std::strcmp, std::strncmp

#include <fcntl.h>   // open, O_* flags
#include <unistd.h>  // close, pause

#include "platform_posix.h"
#include "vestrane.h"

namespace {

namespace posix = vestrane::platform::posix;

int failing_closedir(DIR* dir) {
  (void)posix::closedir.real()(dir);
  errno = EIO;
  return -1;
}

const char* paused_marker = nullptr;

int pausing_fsync(int /*fd*/) {
  (void)::close(::open(paused_marker, O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  for (;;) ::pause();
}

constexpr char pause_option[] = "fsync-pauses=";

}  // namespace

int main(int argc, char** argv) {
  int at = 1;
  for (; at < argc && std::strcmp(argv[at], "--") != 0; ++at) {
    if (std::strcmp(argv[at], "closedir-fails") == 0) {
      posix::closedir.replace(failing_closedir);
    } else if (std::strncmp(argv[at], pause_option, sizeof pause_option - 1) == 0) {
      paused_marker = argv[at] + sizeof pause_option - 1;
      posix::fsync.replace(pausing_fsync);
    } else {
      (void)std::fprintf(stderr, "vestrane_with_faults: unknown fault %s\n", argv[at]);
      return 125;
    }
  }
  if (at == argc) {
    (void)std::fprintf(stderr, "usage: vestrane_with_faults FAULT... -- [ARGUMENT...]\n");
    return 125;
  }
  // What follows "--" is vestrane's command line, with this program's name as its first word.
  argv[at] = argv[0];
  return vestrane::exit_status(vestrane::vestrane_main(argc - at, argv + at));
}
