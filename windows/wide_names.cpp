// UTF-8 and UTF-16 names, and the long-path form of the wide file functions.
#include "wide_names.h"

#include <cstddef>  // std::size_t
#include <string>   // std::string, std::wstring

#include <windows.h>

namespace windows_runtime {
namespace {

// U+FFFD, written in place of each byte that begins no valid UTF-8 sequence.
constexpr wchar_t replacement = 0xFFFD;

bool is_high_surrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Writes one code point as UTF-8 in 1 to 4 bytes. Surrogate values take the three-byte branch like
// any other code below 0x10000, which is how lone surrogates reach their three-byte form.
void append_utf8(std::string& out, unsigned long code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

void append_utf16(std::wstring& out, unsigned long code) {
  if (code < 0x10000) {
    out += static_cast<wchar_t>(code);
  } else {
    code -= 0x10000;
    // Example: 0x1F600 becomes 0xF600, giving the high unit 0xD800|0x3D = 0xD83D and the low unit
    // 0xDC00|0x200 = 0xDE00.
    out += static_cast<wchar_t>(0xD800 | (code >> 10));
    out += static_cast<wchar_t>(0xDC00 | (code & 0x3FF));
  }
}

bool starts_with(std::wstring_view text, std::wstring_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::string to_utf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The mask limits the value to one 16-bit UTF-16 unit.
    const unsigned unit = static_cast<unsigned>(text[i]) & 0xFFFF;
    // A pair is joined only when a low surrogate follows directly; any other surrogate is encoded
    // alone.
    if (is_high_surrogate(unit) && i + 1 < text.size() &&
        is_low_surrogate(static_cast<unsigned>(text[i + 1]) & 0xFFFF)) {
      const unsigned low = static_cast<unsigned>(text[++i]) & 0xFFFF;
      // Example: 0xD83D, 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
    } else {
      append_utf8(out, unit);
    }
  }
  return out;
}

std::wstring to_utf16(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The length of the sequence that lead opens and the smallest code it may carry, which
    // rules out overlong forms.
    std::size_t length = 0;
    unsigned long code = 0;
    unsigned long least = 0;
    if (lead < 0x80) {
      length = 1;
      code = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      code = lead & 0x1Fu;
      least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      code = lead & 0x0Fu;
      least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      code = lead & 0x07u;
      least = 0x10000;
    }
    bool valid = length != 0 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      code = code << 6 | (next & 0x3Fu);
    }
    // Only the lead byte is consumed on failure, so each following byte is judged on its own.
    // "\xE0\x80\xAF" decodes to 0x2F, below 0x800, and yields three replacements.
    if (!valid || code < least || code > 0x10FFFF) {
      out += replacement;
      ++i;
      continue;
    }
    append_utf16(out, code);
    i += length;
  }
  return out;
}

std::wstring file_path(std::string_view name) {
  std::wstring wide = to_utf16(name);
  if (starts_with(wide, L"\\\\?\\") || starts_with(wide, L"\\\\.\\")) return wide;

  // With no buffer, the call returns the size needed including the terminator.
  const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return wide;
  std::wstring full(size, L'\0');
  const DWORD length = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  // A length at or above size means the path grew between the two calls, so the name is returned
  // unchanged.
  if (length == 0 || length >= size) return wide;
  full.resize(length);
  // The limit is judged on the full path, but a short one returns the caller's own name, relative
  // or not.
  if (full.size() < MAX_PATH) return wide;

  if (starts_with(full, L"\\\\?\\") || starts_with(full, L"\\\\.\\")) return full;
  // "\\server\share" drops its two leading backslashes under "\\?\UNC\".
  if (starts_with(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

}  // namespace windows_runtime
