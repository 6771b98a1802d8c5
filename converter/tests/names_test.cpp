// The output name rules, under the "C" rules and under the Chinese (simplified) locale.
#include "names.h"

#include <clocale>
#include <string>

#include <gtest/gtest.h>

#include "platform.h"
#include "test_files.h"

namespace korvelin {
namespace {

struct name_case {
  const char* what;
  std::string name;
  bool accepted;
  std::string output;
};

// A row's output is given as if the whole name were lowercased; the part before
// platform::lowercase_from() keeps its bytes as typed (the directory part on POSIX, nothing on
// Windows).
std::string expected_output(const name_case& c) {
  std::size_t from = platform::lowercase_from(c.name);
  return c.name.substr(0, from) + c.output.substr(from);
}

void check(const name_case& c, bool chinese) {
  SCOPED_TRACE(c.what);
  std::string output;
  ASSERT_EQ(make_output_name(c.name, chinese, output), c.accepted) << test::hex(c.name);
  if (c.accepted) {
    EXPECT_EQ(test::hex(output), test::hex(expected_output(c)));
  }
}

// Cases that come out the same under both rules.
const name_case common_cases[] = {
    {"empty", "", false, ""},
    {"three bytes", "TXT", false, ""},
    {"exactly .txt", ".txt", true, ".htm"},
    {"upper case", "README.TXT", true, "readme.htm"},
    {"mixed case", "Notes.Txt", true, "notes.htm"},
    {"spaces", "My Notes.TXT", true, "my notes.htm"},
    {"wildcard passes the name test", "*.txt", true, "*.htm"},
    {".text refused", "notes.text", false, ""},
    {".txt.bak refused", "notes.txt.bak", false, ""},
    {"no extension", "notes", false, ""},
    {"trailing space", "notes.txt ", false, ""},
    {"directory part", "My Docs/Notes.TXT", true, "my docs/notes.htm"},
    {"directories with dots", "A/B.C/D.TXT", true, "a/b.c/d.htm"},
    {"drive and backslashes", "C:\\My DOCS\\Notes.TXT", true, "c:\\my docs\\notes.htm"},
    {"long name", std::string(1019, 'A') + ".TXT", true, std::string(1019, 'a') + ".htm"},
    {"no limit on the length", std::string(5000, 'b') + ".txt", true,
     std::string(5000, 'b') + ".htm"},
};

TEST(Names, CRules) {
  for (const name_case& c : common_cases) check(c, false);
  const name_case c_only[] = {
      {"high bytes never change", "\xC0\xC1\xB0\x41.TXT", true, "\xC0\xC1\xB0\x61.htm"},
      {"pair with trail byte in A-Z is lowered bytewise", "\xB0\x41.TXT", true, "\xB0\x61.htm"},
  };
  for (const name_case& c : c_only) check(c, false);
}

TEST(Names, GbkRules) {
  bool lead[256] = {};
  ASSERT_TRUE(platform::select_chinese_locale(lead))
      << "zh_CN.GBK is not available: generate it with localedef and point LOCPATH at it";
  for (const name_case& c : common_cases) check(c, true);
  const name_case gbk_only[] = {
      {"trail byte in A-Z is kept",
       "\xB0\x41\xD6\xD0"
       "AB.TXT",
       true,
       "\xB0\x41\xD6\xD0"
       "ab.htm"},
      {"full-width capitals are lowered", "\xA3\xC1\xA3\xC2.TXT", true, "\xA3\xE1\xA3\xE2.htm"},
      {"invalid sequence keeps upper case", "AB\xFF.txt", true, "AB\xFF.htm"},
      {"invalid sequence needs a lower-case extension", "AB\xFF.TXT", false, ""},
      {"lone lead byte before the extension", "AB\xB0.txt", true, "AB\xB0.htm"},
  };
  for (const name_case& c : gbk_only) check(c, true);
  (void)std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace korvelin
