// The installer's platform calls that the C library gives alike on every platform.
#include "platform.h"

#include <cstdlib>  // getenv, system
#include <string>   // std::string

namespace vestrane::platform {

bool get_environment(const char* name, std::string& value) {
  const char* text = std::getenv(name);
  if (text == nullptr) return false;
  value = text;
  return true;
}

// The import is handed to the command interpreter by design.
int run_command(const char* command_line) {
  return std::system(command_line);  // NOLINT(cert-env33-c)
}

}  // namespace vestrane::platform
