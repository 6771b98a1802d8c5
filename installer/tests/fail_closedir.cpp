// Preloaded into the built program by the end-to-end tests: every closedir closes the directory
// and then reports a failure, the one outcome no real file system gives.
#include <dirent.h>  // DIR
#include <dlfcn.h>   // dlsym, RTLD_NEXT

#include <cerrno>  // errno, EIO

extern "C" int closedir(DIR* dir) {
  using Closedir = int (*)(DIR*);
  auto real = reinterpret_cast<Closedir>(dlsym(RTLD_NEXT, "closedir"));
  if (real != nullptr) (void)real(dir);
  errno = EIO;
  return -1;
}
