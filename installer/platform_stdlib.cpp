// The installer's platform calls that the C library gives alike on every platform.
#include "platform.h"

#include <cstdlib>  // system

namespace vestrane::platform {

// The calls themselves, reached through the system_call objects at the end.
namespace real {

// The import is handed to the command interpreter by design.
int run_command(const char* command_line) {
  return std::system(command_line);  // NOLINT(cert-env33-c)
}

}  // namespace real

common::system_call<int(const char*)> run_command{real::run_command};

}  // namespace vestrane::platform
