// The installer's platform calls that the C library gives alike on every platform.
#include "vestrane_platform.h"

#include <cstdlib>  // system

namespace vestrane::platform {

// The calls themselves (vestrane_platform.h).
namespace real {

// The import is handed to the command interpreter by design.
int run_command(const char* command_line) {
  return std::system(command_line);  // NOLINT(cert-env33-c)
}

}  // namespace real

}  // namespace vestrane::platform
