// Terminal keys: when a key's bytes are complete, and the console codes they give.
#include "terminal_keys.h"

#include <string_view>  // std::string_view

#include <gtest/gtest.h>

namespace vestrane::terminal_keys {
namespace {

using namespace std::string_view_literals;

TEST(IsWholeKey, EndsExactlyWhereTheKeyEnds) {
  struct whole_key_case {
    std::string_view bytes;
    bool whole;
  };
  const whole_key_case cases[] = {
      {""sv, false},
      {"x"sv, true},
      {"\r"sv, true},
      {"\0"sv, true},                // Ctrl+@
      {"\x1b"sv, false},             // ESC alone: wait for more
      {"\x1b["sv, false},            //
      {"\x1b[A"sv, true},            // up
      {"\x1b[1"sv, false},           // parameter bytes continue the sequence
      {"\x1b[1;5"sv, false},         //
      {"\x1b[1;5A"sv, true},         // Ctrl+up
      {"\x1b[3"sv, false},           //
      {"\x1b[3~"sv, true},           // delete
      {"\x1b[15~"sv, true},          // F5
      {"\x1b[["sv, false},           // Linux console function key
      {"\x1b[[A"sv, true},           //
      {"\x1bO"sv, false},            // SS3
      {"\x1bOP"sv, true},            // F1
      {"\x1bx"sv, true},             // Alt+x
      {"\x1b[\x1b"sv, true},         // a byte that cannot continue ends it
      {"\xc3"sv, false},             // UTF-8 lead of two bytes
      {"\xc3\xa9"sv, true},          // e acute
      {"\xe2\x82"sv, false},         // three bytes
      {"\xe2\x82\xac"sv, true},      // euro sign
      {"\xf0\x9f\x98\x80"sv, true},  // four bytes
      {"\xe2x"sv, true},             // not a continuation byte
      {"\xb0"sv, true},              // a lone high byte
  };
  for (const whole_key_case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.bytes)));
    EXPECT_EQ(is_whole_key(c.bytes), c.whole);
  }
}

TEST(TranslateKey, GivesTheConsoleCodes) {
  struct translation_case {
    std::string_view bytes;
    int first;
    int second;
  };
  const translation_case cases[] = {
      {"x"sv, 'x', -1},
      {"\r"sv, 13, -1},
      {"\x1b"sv, 27, -1},              // ESC key
      {"\x1b[A"sv, 0xE0, 0x48},        // up
      {"\x1bOA"sv, 0xE0, 0x48},        // up, application mode
      {"\x1b[B"sv, 0xE0, 0x50},        // down
      {"\x1b[C"sv, 0xE0, 0x4D},        // right
      {"\x1b[D"sv, 0xE0, 0x4B},        // left
      {"\x1b[1;5A"sv, 0xE0, 0x48},     // Ctrl+up: the modifier is dropped
      {"\x1b[H"sv, 0xE0, 0x47},        // home
      {"\x1b[4~"sv, 0xE0, 0x4F},       // end
      {"\x1b[3~"sv, 0xE0, 0x53},       // delete
      {"\x1b[3;2~"sv, 0xE0, 0x53},     // Shift+delete
      {"\x1b[6~"sv, 0xE0, 0x51},       // page down
      {"\x1bOP"sv, 0, 0x3B},           // F1
      {"\x1b[[E"sv, 0, 0x3F},          // F5, Linux console
      {"\x1b[21~"sv, 0, 0x44},         // F10
      {"\x1b[24~"sv, 0xE0, 0x86},      // F12
      {"\x1b[99~"sv, 27, -1},          // unknown sequence
      {"\x1bx"sv, 27, -1},             // Alt+x
      {"\xc3\xa9"sv, 0xC3, -1},        // a character: its first byte
      {"\0"sv, 0, 0},                  // Ctrl+@ must not swallow the next key
      {"\xe2\x82\xac"sv, 0xE2, -1},    //
      {"\xe0\xa4\x85"sv, 0xE0, 0xA4},  // a first byte of 0xE0 brings a second code
  };
  for (const translation_case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.bytes)));
    key_codes codes = translate_key(c.bytes);
    EXPECT_EQ(codes.first, c.first);
    EXPECT_EQ(codes.second, c.second);
  }
}

}  // namespace
}  // namespace vestrane::terminal_keys
