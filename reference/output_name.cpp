// The name rules written out plainly.
#include "output_name.h"

#include <climits>  // MB_LEN_MAX
#include <cstddef>  // std::size_t
#include <cwchar>   // std::mbrtowc, std::wcrtomb, std::mbstate_t
#include <cwctype>  // std::towlower
#include <fstream>  // std::ifstream
#include <sstream>  // std::istringstream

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

// The code points of tail, when it is well-formed UTF-8 (the byte sequences of Unicode's table
// 3-7, "Well-Formed UTF-8 Byte Sequences"); false otherwise.
bool utf8_code_points(const std::string& tail, std::u32string& code_points) {
  code_points.clear();
  std::size_t at = 0;
  while (at < tail.size()) {
    auto byte = [&](std::size_t i) {
      return at + i < tail.size() ? static_cast<unsigned char>(tail[at + i]) : 0U;
    };
    const unsigned lead = byte(0);
    // The range of the second byte, and how many bytes the sequence has.
    unsigned low = 0x80;
    unsigned high = 0xBF;
    std::size_t length = 0;
    if (lead <= 0x7F) {
      length = 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (at + length > tail.size()) return false;
    if (length > 1 && (byte(1) < low || byte(1) > high)) return false;
    for (std::size_t i = 2; i < length; ++i) {
      if (byte(i) < 0x80 || byte(i) > 0xBF) return false;
    }
    static constexpr unsigned lead_bits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t code = lead & lead_bits[length];
    for (std::size_t i = 1; i < length; ++i) code = (code << 6U) | (byte(i) & 0x3FU);
    code_points.push_back(code);
    at += length;
  }
  return true;
}

void append_utf8(char32_t code, std::string& out) {
  if (code < 0x80) {
    out += static_cast<char>(code);
    return;
  }
  // The bytes after the lead, from the last.
  std::string tail;
  char32_t room = 0x3F;  // what the lead byte can still hold
  unsigned lead = 0x80;
  while (code > room) {
    tail.insert(tail.begin(), static_cast<char>(0x80U | (code & 0x3FU)));
    code >>= 6U;
    room >>= 1U;
    lead = (lead >> 1U) | 0x80U;
  }
  out += static_cast<char>(lead | code);
  out += tail;
}

}  // namespace

lowercase_map read_simple_lowercase(const std::string& path) {
  lowercase_map lowercase;
  std::ifstream data(path);
  std::string line;
  while (std::getline(data, line)) {
    std::istringstream fields(line);
    std::string field;
    std::string code;
    std::string lower;
    for (int i = 0; std::getline(fields, field, ';'); ++i) {
      if (i == 0) code = field;
      if (i == 13) lower = field;
    }
    if (code.empty() || lower.empty()) continue;
    auto from = static_cast<char32_t>(std::stoul(code, nullptr, 16));
    auto to = static_cast<char32_t>(std::stoul(lower, nullptr, 16));
    if (from != to) lowercase[from] = to;
  }
  return lowercase;
}

const char* unicode_data_path() { return KORVELIN_UNICODE_DATA; }

bool output_name(const std::string& name, bool chinese, const lowercase_map& lowercase,
                 std::string& output) {
  if (name.size() < 4) return false;
  std::size_t slash = name.rfind('/');
  std::size_t from = slash == std::string::npos ? 0 : slash + 1;
  std::string tail = name.substr(from);
  bool kept_as_typed = false;
  std::u32string text;
  if (utf8_code_points(tail, text)) {
    tail.clear();
    for (char32_t c : text) {
      auto lower = lowercase.find(c);
      append_utf8(lower == lowercase.end() ? c : lower->second, tail);
    }
  } else if (chinese) {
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
  if (output.size() < 4) return false;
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
