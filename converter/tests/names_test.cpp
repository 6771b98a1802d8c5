// The output name rules, under the "C" rules and under the Chinese (simplified) locale, over the
// names of tests/cases/names.tsv and text_names.tsv.
#include "names.h"

#include <clocale>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korvelin_platform.h"
#include "platform_names.h"
#include "test_support.h"

namespace korvelin {
namespace {

struct name_case {
  std::string what;
  std::string name;
  bool accepted;
  std::string output;  // as if the whole name were lowercased
};

// The rows of the names table, with the outcome under the given rules. Under the Chinese locale
// the names are typed as the characters that they stand for in GBK (test::typed_name); a row
// whose name cannot be typed so on this platform is left out.
std::vector<name_case> name_cases(bool chinese) {
  std::vector<name_case> cases;
  for (const std::vector<std::string>& row : test_support::read_table("names.tsv")) {
    EXPECT_EQ(row.size(), 4u) << "a row of names.tsv: " << row[0];
    if (row.size() != 4) continue;
    const std::string& outcome = row[chinese ? 2 : 1];
    const bool accepted = outcome.empty() || outcome[0] != '!';
    if (!chinese) {
      cases.push_back({row[3], row[0], accepted, accepted ? outcome : ""});
      continue;
    }
    const std::optional<std::string> name = test::typed_name(row[0]);
    const std::optional<std::string> output = test::typed_name(accepted ? outcome : "");
    if (name && output) cases.push_back({row[3], *name, accepted, *output});
  }
  return cases;
}

// The rows of the table of names that are text: one outcome under every locale, the names typed
// as they stand on every platform.
std::vector<name_case> text_name_cases() {
  std::vector<name_case> cases;
  for (const std::vector<std::string>& row : test_support::read_table("text_names.tsv")) {
    EXPECT_EQ(row.size(), 3u) << "a row of text_names.tsv: " << row[0];
    if (row.size() != 3) continue;
    const bool accepted = row[1].empty() || row[1][0] != '!';
    cases.push_back({row[2], row[0], accepted, accepted ? row[1] : ""});
  }
  return cases;
}

// The part before platform::lowercase_from() keeps its bytes as typed (the folder part on POSIX,
// nothing on Windows).
std::string expected_output(const name_case& c) {
  std::size_t from = platform::lowercase_from(c.name);
  return c.name.substr(0, from) + c.output.substr(from);
}

void check(const name_case& c, bool chinese) {
  SCOPED_TRACE(c.what);
  std::string output;
  ASSERT_EQ(make_output_name(c.name, chinese, output), c.accepted) << test_support::hex(c.name);
  if (c.accepted) {
    EXPECT_EQ(test_support::hex(output), test_support::hex(expected_output(c)));
  }
}

// Names far longer than any buffer the program ever had: no length limit of its own.
const name_case long_names[] = {
    {"long name", std::string(1019, 'A') + ".TXT", true, std::string(1019, 'a') + ".htm"},
    {"no limit on the length", std::string(5000, 'b') + ".txt", true,
     std::string(5000, 'b') + ".htm"},
};

TEST(Names, CRules) {
  for (const name_case& c : name_cases(false)) check(c, false);
  for (const name_case& c : text_name_cases()) check(c, false);
  for (const name_case& c : long_names) check(c, false);
}

TEST(Names, GbkRules) {
  ASSERT_TRUE(platform::select_chinese_locale())
      << "zh_CN.GBK is not available: generate it with localedef and point LOCPATH at it";
  for (const name_case& c : name_cases(true)) check(c, true);
  for (const name_case& c : text_name_cases()) check(c, true);
  for (const name_case& c : long_names) check(c, true);
  (void)std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace korvelin
