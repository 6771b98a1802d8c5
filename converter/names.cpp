// Output name rules.
#include "names.h"

#include "korvelin_platform.h"
#include "unicode_lower.h"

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
  const std::size_t from = platform::lowercase_from(name);
  std::string part = name.substr(from);
  if (chinese_locale) {
    switch (platform::lowercase_multibyte(part)) {
      case platform::multibyte_lowercase::lowered:
        name.replace(from, std::string::npos, part);
        return true;
      case platform::multibyte_lowercase::kept_as_typed:
        return false;
      case platform::multibyte_lowercase::text:
        break;
    }
  }
  if (!unicode::lowercase_utf8(part)) {
    // Bytes that are not text: only the letters A to Z have a lower-case form without a locale.
    for (char& c : part) c = ascii_lower(c);
  }
  name.replace(from, std::string::npos, part);
  return true;
}

bool make_output_name(const std::string& name, bool chinese_locale, std::string& output) {
  if (name.size() < 4) return false;
  output = name;
  if (lowercase_name(output, chinese_locale)) {
    // Lowercasing text may change its length in bytes.
    if (output.size() < 4 || output.compare(output.size() - 4, std::string::npos, ".txt") != 0) {
      return false;
    }
  } else if (!ends_in_txt_any_case(output)) {
    // A name the code page cannot read keeps its bytes as typed; its extension is still one.
    return false;
  }
  output.replace(output.size() - 4, std::string::npos, ".htm");
  return true;
}

}  // namespace korvelin
