// The installer's platform calls that the C library gives alike on every platform.
#include <cstdlib>  // system

#include "vestrane_platform.h"

// The calls themselves (vestrane_platform.h).
namespace vestrane::platform::real {

// The import is handed to the command interpreter by design.
int run_command(const char* command_line) {
  return std::system(command_line);  // NOLINT(cert-env33-c)
}

}  // namespace vestrane::platform::real
