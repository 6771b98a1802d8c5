// The installer's platform calls that the C library gives alike on every platform.
#include "platform.h"

#include <cstdlib>  // getenv, system
#include <string>   // std::string

namespace vestrane::platform {

// The calls themselves, reached through the system_call objects at the end.
namespace real {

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

}  // namespace real

common::system_call<bool(const char*, std::string&)> get_environment{real::get_environment};
common::system_call<int(const char*)> run_command{real::run_command};

}  // namespace vestrane::platform
