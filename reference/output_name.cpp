// The name rules written out plainly.
#include "output_name.h"

#include <climits>  // MB_LEN_MAX
#include <cstddef>  // std::size_t
#include <cwchar>   // std::mbrtowc, std::wcrtomb, std::mbstate_t
#include <cwctype>  // std::towlower

namespace korvelin::reference {
namespace {

// The final path component's lowercase form under the Chinese locale, one character at a time.
// False when the code page cannot read it or the lowercase form has another length.
bool lowercase_by_character(const std::string& tail, std::string& lowered) {
  lowered.clear();
  std::mbstate_t in_state{};
  std::mbstate_t out_state{};
  std::size_t at = 0;
  while (at < tail.size()) {
    wchar_t wide = 0;
    std::size_t length = std::mbrtowc(&wide, tail.data() + at, tail.size() - at, &in_state);
    if (length == static_cast<std::size_t>(-1) || length == static_cast<std::size_t>(-2) ||
        length == 0) {
      return false;
    }
    char bytes[MB_LEN_MAX];
    auto lower = static_cast<wchar_t>(std::towlower(static_cast<std::wint_t>(wide)));
    std::size_t written = std::wcrtomb(bytes, lower, &out_state);
    if (written == static_cast<std::size_t>(-1)) return false;
    lowered.append(bytes, written);
    at += length;
  }
  return lowered.size() == tail.size();
}

}  // namespace

bool output_name(const std::string& name, bool chinese, std::string& output) {
  if (name.size() < 4) return false;
  std::size_t slash = name.rfind('/');
  std::size_t from = slash == std::string::npos ? 0 : slash + 1;
  std::string tail = name.substr(from);
  bool kept_as_typed = false;
  if (chinese) {
    std::string lowered;
    if (lowercase_by_character(tail, lowered)) {
      tail = lowered;
    } else {
      kept_as_typed = true;
    }
  } else {
    for (char& c : tail) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  }
  output = name.substr(0, from) + tail;
  std::string extension = output.substr(output.size() - 4);
  // A name kept as typed is still a .txt name in any letter case.
  for (char& c : extension) {
    if (kept_as_typed && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (extension != ".txt") return false;
  output.replace(output.size() - 4, 4, ".htm");
  return true;
}

}  // namespace korvelin::reference
