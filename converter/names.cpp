// Output name rules.
#include "names.h"

#include "platform.h"

namespace korvelin {

void lowercase_name(std::string& name, bool chinese_locale) {
  std::size_t from = platform::lowercase_from(name);
  if (chinese_locale) {
    std::string tail = name.substr(from);
    if (platform::lowercase_multibyte(tail)) name.replace(from, std::string::npos, tail);
    return;
  }
  for (std::size_t i = from; i < name.size(); ++i) {
    if (name[i] >= 'A' && name[i] <= 'Z') name[i] = static_cast<char>(name[i] + ('a' - 'A'));
  }
}

bool make_output_name(const std::string& name, bool chinese_locale, std::string& output) {
  if (name.size() < 4) return false;
  std::size_t extension = name.size() - 4;
  output = name;
  lowercase_name(output, chinese_locale);
  if (output.compare(extension, std::string::npos, ".txt") != 0) return false;
  output.replace(extension, std::string::npos, ".htm");
  return true;
}

}  // namespace korvelin
