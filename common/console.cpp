// The console writer.
#include "console.h"

#include <string>  // std::string

#include "platform.h"

namespace common {

bool print(std::string_view text) {
  std::string line;
  for (char c : text) {
    if (c == '\n') line += '\r';
    line += c;
  }
  return platform::write_console(line.data(), line.size());
}

bool print_line(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  return platform::write_console(line.data(), line.size());
}

}  // namespace common
