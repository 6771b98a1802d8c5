// Unicode's simple lowercase mapping: the compact table against UnicodeData.txt itself, and the
// UTF-8 that it reads and writes.
#include "unicode_lower.h"

#include <string>

#include <gtest/gtest.h>

#include "output_name.h"
#include "test_support.h"

namespace korvelin::unicode {
namespace {

TEST(UnicodeLower, EveryCodePointAsUnicodeDataHasIt) {
  const reference::lowercase_map data =
      reference::read_simple_lowercase(reference::unicode_data_path());
  ASSERT_GT(data.size(), 1000u) << reference::unicode_data_path()
                                << " cannot be read: install Debian's unicode-data package";
  int wrong = 0;
  for (char32_t c = 0; c <= 0x10FFFF && wrong < 10; ++c) {
    auto lower = data.find(c);
    const char32_t expected = lower == data.end() ? c : lower->second;
    if (simple_lowercase(c) != expected) {
      ++wrong;
      ADD_FAILURE() << std::hex << "U+" << static_cast<unsigned>(c) << " gives U+"
                    << static_cast<unsigned>(simple_lowercase(c)) << ", UnicodeData.txt U+"
                    << static_cast<unsigned>(expected) << " (rerun tools/unicode-lower-table.py)";
    }
  }
}

TEST(UnicodeLower, LowercasesValidUtf8) {
  const struct {
    std::string text, lower;
  } cases[] = {
      {"", ""},
      {"ABC xyz 09", "abc xyz 09"},
      {"CAF\xC3\x89", "caf\xC3\xA9"},                            // É -> é, two bytes each
      {"\xC4\xB0X", "ix"},                                       // İ -> i: shorter
      {"\xC8\xBA", "\xE2\xB1\xA5"},                              // Ⱥ -> ⱥ: longer
      {"\xEF\xBC\xA1", "\xEF\xBD\x81"},                          // full-width A, three bytes each
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},                  // Deseret, four bytes each
      {"\xE7\x90\x86\xE8\xA7\xA3", "\xE7\x90\x86\xE8\xA7\xA3"},  // CJK: no case
      {"\xEF\xBF\xBF\xF4\x8F\xBF\xBF", "\xEF\xBF\xBF\xF4\x8F\xBF\xBF"},  // U+FFFF, U+10FFFF
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    ASSERT_TRUE(valid_utf8(text)) << test_support::hex(c.text);
    ASSERT_TRUE(lowercase_utf8(text)) << test_support::hex(c.text);
    EXPECT_EQ(test_support::hex(text), test_support::hex(c.lower)) << test_support::hex(c.text);
  }
}

TEST(UnicodeLower, InvalidUtf8IsLeftAsItIs) {
  const std::string cases[] = {
      "A\x80",                 // stray continuation byte
      "A\xC3",                 // cut short at the end
      "\xC3(",                 // continuation missing
      "\xC0\x80",              // overlong NUL
      "\xC1\xBF",              // overlong two-byte form
      "\xE0\x9F\xBF",          // overlong three-byte form
      "\xF0\x8F\xBF\xBF",      // overlong four-byte form
      "\xED\xA0\x80",          // surrogate U+D800
      "\xED\xBF\xBF",          // surrogate U+DFFF
      "\xF4\x90\x80\x80",      // past U+10FFFF
      "\xF5\x80\x80\x80",      // no such lead byte
      "\xFF",                  // no such byte
      "\xC4\xB0\xB0Z",         // valid character, then a stray byte
      "\xD6\xD0\xCE\xC4.TXT",  // GBK
  };
  for (const std::string& text : cases) {
    EXPECT_FALSE(valid_utf8(text)) << test_support::hex(text);
    std::string lowered = text;
    EXPECT_FALSE(lowercase_utf8(lowered)) << test_support::hex(text);
    EXPECT_EQ(lowered, text) << test_support::hex(text);
  }
}

}  // namespace
}  // namespace korvelin::unicode
