// Unicode's simple lowercase mapping over UTF-8.
#include "unicode_lower.h"

#include <algorithm>  // std::upper_bound
#include <cstddef>    // std::size_t
#include <cstdint>    // std::int32_t, std::uint8_t
#include <iterator>   // std::begin, std::end, std::prev
#include <utility>    // std::move

namespace korvelin::unicode {
namespace {

// Code points first to last, taking every stride-th one, map to the code point distance away.
struct lower_run {
  // A run of code points from first to last, both included, that each map to the code point
  // distance away. With stride 2, the run {0x100, 0x12E, 1, 2} would map 0x100 to 0x101 and 0x102
  // to 0x103, and leave 0x101 as it is.
  char32_t first;
  char32_t last;
  std::int32_t distance;
  std::uint8_t stride;
};

// simple_lowercase searches this table with upper_bound, so the runs must be sorted by first and
// must not overlap.
constexpr lower_run lower_runs[] = {
#include "unicode_lower_table.inc"
};

// Decodes the UTF-8 character at text[at], advancing at past it. False for a byte sequence that
// is not one.
bool decode(const std::string& text, std::size_t& at, char32_t& code) {
  // Precondition: at < text.size(). Both callers check this before each call.
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  char32_t least = 0;
  if (lead < 0x80) {
    code = lead;
    ++at;
    return true;
  }
  // 0xC0 and 0xC1 are not accepted, because they could only start an overlong two-byte form. Leads
  // of 0xF5 and above are not accepted, because they would pass U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1FU;
    least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0FU;
    least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07U;
    least = 0x10000;
  } else {
    return false;
  }
  // A sequence cut short by the end of the text is invalid, so the loop never reads past the
  // string.
  if (text.size() - at < length) return false;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0U) != 0x80) return false;
    code = (code << 6U) | (next & 0x3FU);
  }
  // least rejects overlong forms. For example, E0 80 80 decodes to 0, which is below 0x800. A
  // string that passes this check never hands encode a surrogate.
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
  at += length;
  return true;
}

void encode(char32_t code, std::string& out) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0U | (code >> 6U));
    out += static_cast<char>(0x80U | (code & 0x3FU));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0U | (code >> 12U));
    out += static_cast<char>(0x80U | ((code >> 6U) & 0x3FU));
    out += static_cast<char>(0x80U | (code & 0x3FU));
  } else {
    out += static_cast<char>(0xF0U | (code >> 18U));
    out += static_cast<char>(0x80U | ((code >> 12U) & 0x3FU));
    out += static_cast<char>(0x80U | ((code >> 6U) & 0x3FU));
    out += static_cast<char>(0x80U | (code & 0x3FU));
  }
}

}  // namespace

char32_t simple_lowercase(char32_t c) {
  // ASCII takes a shortcut: only A to Z change, each moving up by 32.
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
  // The last run that starts at or before c.
  const lower_run* after =
      std::upper_bound(std::begin(lower_runs), std::end(lower_runs), c,
                       [](char32_t code, const lower_run& run) { return code < run.first; });
  if (after == std::begin(lower_runs)) return c;
  const lower_run& run = *std::prev(after);
  // A code point between a run's ends but off its stride keeps its own value. With the example
  // run, 0x101 gives (0x101 − 0x100) % 2 = 1, so it is returned unchanged.
  if (c > run.last || (c - run.first) % run.stride != 0) return c;
  // distance may be negative, so the sum is taken in signed arithmetic.
  return static_cast<char32_t>(static_cast<std::int32_t>(c) + run.distance);
}

bool valid_utf8(const std::string& text) {
  char32_t code = 0;
  for (std::size_t at = 0; at < text.size();) {
    if (!decode(text, at, code)) return false;
  }
  return true;
}

// The result is built in a separate string and moved in only after every character decodes. This
// is what leaves text untouched on failure.
bool lowercase_utf8(std::string& text) {
  std::string lower;
  lower.reserve(text.size());
  char32_t code = 0;
  for (std::size_t at = 0; at < text.size();) {
    if (!decode(text, at, code)) return false;
    encode(simple_lowercase(code), lower);
  }
  text = std::move(lower);
  return true;
}

}  // namespace korvelin::unicode
