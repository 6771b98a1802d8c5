// Output name rules.
#include "names.h"

#include "platform.h"

namespace korvelin {
namespace {

// The letters A to Z lowercased; every other byte as it is.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// True when the last four bytes of `name` read ".txt" in any mix of capitals and small letters.
bool ends_in_txt_any_case(const std::string& name) {
  static constexpr char txt[] = ".txt";
  const std::size_t from = name.size() - 4;
  for (std::size_t i = 0; i < 4; ++i) {
    if (ascii_lower(name[from + i]) != txt[i]) return false;
  }
  return true;
}

}  // namespace

bool lowercase_name(std::string& name, bool chinese_locale) {
  std::size_t from = platform::lowercase_from(name);
  if (chinese_locale) {
    std::string tail = name.substr(from);
    if (!platform::lowercase_multibyte(tail)) return false;
    name.replace(from, std::string::npos, tail);
    return true;
  }
  for (std::size_t i = from; i < name.size(); ++i) name[i] = ascii_lower(name[i]);
  return true;
}

bool make_output_name(const std::string& name, bool chinese_locale, std::string& output) {
  if (name.size() < 4) return false;
  std::size_t extension = name.size() - 4;
  output = name;
  if (lowercase_name(output, chinese_locale)) {
    if (output.compare(extension, std::string::npos, ".txt") != 0) return false;
  } else if (!ends_in_txt_any_case(output)) {
    // A name the code page cannot read keeps its bytes as typed; its extension is still one.
    return false;
  }
  output.replace(extension, std::string::npos, ".htm");
  return true;
}

}  // namespace korvelin
