// Preloaded into the built program by the end-to-end tests: every closedir closes the directory
// and then reports a failure, the one outcome no real file system gives.
#include <cerrno>  // errno, EIO

#include <dirent.h>  // DIR
#include <dlfcn.h>   // dlsym, RTLD_NEXT

extern "C" int closedir(DIR* dir) {  // NOLINT(readability-inconsistent-declaration-parameter-name)
  using closedir_function = int (*)(DIR*);
  auto real = reinterpret_cast<closedir_function>(dlsym(RTLD_NEXT, "closedir"));
  if (real != nullptr) (void)real(dir);
  errno = EIO;
  return -1;
}
