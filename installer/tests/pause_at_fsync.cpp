// Preloaded into the built program by the end-to-end tests: fsync, which the copy calls once the
// data is written, creates the file named by VESTRANE_TEST_PAUSED and then waits for a signal, so
// that a test can send one while the copy is under way. Without that variable fsync is the real
// one.
#include <cstdlib>  // getenv

#include <dlfcn.h>   // dlsym, RTLD_NEXT
#include <fcntl.h>   // open, O_* flags
#include <unistd.h>  // close, pause

extern "C" int fsync(int fd) {  // NOLINT(readability-inconsistent-declaration-parameter-name)
  const char* marker = std::getenv("VESTRANE_TEST_PAUSED");  // NOLINT(concurrency-mt-unsafe)
  if (marker != nullptr) {
    (void)close(open(marker, O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    for (;;) pause();
  }
  using fsync_function = int (*)(int);
  auto real = reinterpret_cast<fsync_function>(dlsym(RTLD_NEXT, "fsync"));
  return real == nullptr ? -1 : real(fd);
}
