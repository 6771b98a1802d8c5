// The installer's main sequence, package file checks and key wait, run against a fake platform
// that records every call it receives.
#include "vestrane.h"

#include <deque>     // std::deque
#include <map>       // std::map
#include <optional>  // std::optional
#include <string>    // std::string
#include <vector>    // std::vector

#include <gtest/gtest.h>

#include "fake_platform.h"
#include "test_support.h"

namespace vestrane {
namespace {

using test::fake_platform;

class Installer : public ::testing::Test {
 protected:
  void SetUp() override { platform_ = fake_platform{}; }

  // A Windows NT system whose package files are both in place and writable.
  void healthy() {
    platform_.environment = {{"SystemRoot", "C:\\WINNT"}};
    platform_.entries = {{"defaultHTML.htm", 0x20}, {"newHtm.reg", 0x20}};
  }

  status run() {
    platform_.console.clear();
    status result = vestrane_main();
    output_ = platform_.console;
    return result;
  }

  test::fake_installed installed_;
  fake_platform& platform_ = test::fake();
  std::string output_;
};

// The first two lines, naming the family and the folder.
std::string header(const std::string& family, const std::string& folder) {
  return test_support::console("header", {{"family", family}, {"dir", folder}});
}
const std::string header_nt = header("NT", "C:\\WINNT\\ShellNew");
const std::string success_lines = test_support::console("success");
const std::vector<std::string> lookups_to_copy = {"getenv SystemRoot", "find defaultHTML.htm",
                                                  "close", "find newHtm.reg", "close"};

TEST_F(Installer, SuccessCopiesWaitsForTheKeyThenStartsTheImport) {
  healthy();
  platform_.key_codes = {'y'};
  EXPECT_EQ(run(), status::ok);
  EXPECT_EQ(output_, header_nt + success_lines);
  std::vector<std::string> expected = lookups_to_copy;
  expected.insert(expected.end(), {"copy defaultHTML.htm -> C:\\WINNT\\ShellNew\\defaultHTML.htm",
                                   "keys", "key", "keys end", "run regedit.exe newHtm.reg"});
  EXPECT_EQ(platform_.log, expected);
  EXPECT_EQ(platform_.open_searches, 0);
}

TEST_F(Installer, EveryFailureReportsItsMessageAndStopsThere) {
  struct failure_case {
    const char* what;
    std::map<std::string, unsigned long> entries;
    bool close_fails;
    bool copy_succeeds;
    status result;
    const char* message;  // its key in messages.tsv
    std::size_t calls;    // how many of the successful run's calls happen
  };
  const failure_case cases[] = {
      {"template missing",
       {{"newHtm.reg", 0}},
       false,
       true,
       status::file_missing,
       "files_missing",
       2},
      {"script missing",
       {{"defaultHTML.htm", 0}},
       false,
       true,
       status::file_missing,
       "files_missing",
       4},
      {"template read-only",
       {{"defaultHTML.htm", 0x21}, {"newHtm.reg", 0}},
       false,
       true,
       status::file_read_only,
       "files_missing",
       3},
      {"script read-only (hidden, system)",
       {{"defaultHTML.htm", 0}, {"newHtm.reg", 0x7}},
       false,
       true,
       status::file_read_only,
       "files_missing",
       5},
      {"search not closed",
       {{"defaultHTML.htm", 0}, {"newHtm.reg", 0}},
       true,
       true,
       status::unknown,
       "unknown_error",
       3},
      {"copy failed",
       {{"defaultHTML.htm", 0}, {"newHtm.reg", 0}},
       false,
       false,
       status::copy_failed,
       "copy_failed",
       6},
  };
  for (const failure_case& c : cases) {
    SCOPED_TRACE(c.what);
    platform_ = fake_platform{};
    healthy();
    platform_.entries = c.entries;
    platform_.close_fails = c.close_fails;
    platform_.copy_succeeds = c.copy_succeeds;
    platform_.key_codes = {'y'};
    EXPECT_EQ(run(), c.result);
    EXPECT_EQ(output_, header_nt + test_support::console(c.message));
    std::vector<std::string> expected = lookups_to_copy;
    expected.emplace_back("copy defaultHTML.htm -> C:\\WINNT\\ShellNew\\defaultHTML.htm");
    expected.resize(c.calls);
    EXPECT_EQ(platform_.log, expected) << "nothing after the failing step, no key, no import";
    EXPECT_EQ(platform_.open_searches, 0) << "every search was closed";
  }
}

TEST_F(Installer, WindowsDirectoryFromTheEnvironment) {
  struct environment_case {
    const char* what;
    std::map<std::string, std::string> environment;
    std::vector<std::string> lookups;
    std::string header;
  };
  const environment_case cases[] = {
      {"SystemRoot only", {{"SystemRoot", "C:\\WINNT"}}, {"getenv SystemRoot"}, header_nt},
      {"both: windir is not looked up",
       {{"SystemRoot", "C:\\WINNT"}, {"windir", "D:\\WIN"}},
       {"getenv SystemRoot"},
       header_nt},
      {"windir only",
       {{"windir", "C:\\WINDOWS"}},
       {"getenv SystemRoot", "getenv windir"},
       header("9x", "C:\\WINDOWS\\ShellNew")},
      {"SystemRoot empty counts as set",
       {{"SystemRoot", ""}, {"windir", "C:\\WINDOWS"}},
       {"getenv SystemRoot"},
       header("NT", "\\ShellNew")},
      {"windir empty",
       {{"windir", ""}},
       {"getenv SystemRoot", "getenv windir"},
       header("9x", "\\ShellNew")},
      {"trailing backslash kept",
       {{"SystemRoot", "C:\\"}},
       {"getenv SystemRoot"},
       header("NT", "C:\\\\ShellNew")},
      {"spaces and slashes kept as they are",
       {{"SystemRoot", " /opt/win dir/ "}},
       {"getenv SystemRoot"},
       header("NT", " /opt/win dir/ \\ShellNew")},
  };
  for (const environment_case& c : cases) {
    SCOPED_TRACE(c.what);
    platform_ = fake_platform{};
    healthy();
    platform_.environment = c.environment;
    platform_.copy_succeeds = false;  // stop right after the copy: its target is what matters
    EXPECT_EQ(run(), status::copy_failed);
    EXPECT_EQ(output_, c.header + test_support::console("copy_failed"));
    ASSERT_GE(platform_.log.size(), c.lookups.size());
    EXPECT_EQ(std::vector<std::string>(platform_.log.begin(),
                                       platform_.log.begin() + static_cast<long>(c.lookups.size())),
              c.lookups);
    std::string directory = c.environment.count("SystemRoot") != 0 ? c.environment.at("SystemRoot")
                                                                   : c.environment.at("windir");
    EXPECT_EQ(platform_.log.back(),
              "copy defaultHTML.htm -> " + directory + "\\ShellNew\\defaultHTML.htm");
  }
}

TEST_F(Installer, NoWindowsDirectoryIsTheOnlyLine) {
  platform_.entries = {{"defaultHTML.htm", 0}, {"newHtm.reg", 0}};
  platform_.environment = {{"SYSTEMROOT", "C:\\WINNT"}, {"WinDir", "C:\\WINDOWS"}};
  EXPECT_EQ(run(), status::no_windows_dir);
  EXPECT_EQ(output_, test_support::console("no_windows_dir"));
  EXPECT_EQ(platform_.log, (std::vector<std::string>{"getenv SystemRoot", "getenv windir"}));
}

TEST_F(Installer, CheckPackageFileClosesTheSearchBeforeLookingAtAttributes) {
  struct check_case {
    const char* what;
    std::optional<unsigned long> attributes;  // nullopt: no such entry
    bool close_fails;
    status result;
    std::vector<std::string> log;
  };
  const check_case cases[] = {
      {"usable", 0x20, false, status::ok, {"find x", "close"}},
      {"directory, hidden, system, archive",
       0x10 | 0x2 | 0x4 | 0x20,
       false,
       status::ok,
       {"find x", "close"}},
      {"missing", std::nullopt, false, status::file_missing, {"find x"}},
      {"read-only", 0x1, false, status::file_read_only, {"find x", "close"}},
      {"close fails", 0x20, true, status::unknown, {"find x", "close"}},
      {"close fails on a read-only file", 0x1, true, status::unknown, {"find x", "close"}},
  };
  for (const check_case& c : cases) {
    SCOPED_TRACE(c.what);
    platform_ = fake_platform{};
    if (c.attributes) platform_.entries["x"] = *c.attributes;
    platform_.close_fails = c.close_fails;
    EXPECT_EQ(check_package_file("x"), c.result);
    EXPECT_EQ(platform_.log, c.log);
  }
}

TEST_F(Installer, WaitForKeyTakesExtendedKeysWhole) {
  struct key_case {
    const char* what;
    std::deque<int> codes;
    int result;
    std::size_t left;  // codes still unread afterwards
  };
  const key_case cases[] = {
      {"plain key", {'x', 'y'}, 'x', 1},
      {"Enter", {13}, 13, 0},
      {"cursor key", {0xE0, 0x48, 'y'}, 0x48 << 8, 1},
      {"function key", {0, 0x3B, 'y'}, 0x3B << 8, 1},
      {"second code is 0", {0xE0, 0}, 0, 0},
      {"no input at all", {}, -1, 0},
      {"input ends inside an extended key", {0xE0}, -1, 0},
  };
  for (const key_case& c : cases) {
    SCOPED_TRACE(c.what);
    platform_ = fake_platform{};
    platform_.key_codes = c.codes;
    EXPECT_EQ(wait_for_key(), c.result);
    EXPECT_EQ(platform_.key_codes.size(), c.left);
  }
}

TEST_F(Installer, SuccessWithoutAnyInputStillStartsTheImport) {
  healthy();
  EXPECT_EQ(run(), status::ok);
  EXPECT_EQ(platform_.log.back(), "run regedit.exe newHtm.reg");
}

}  // namespace
}  // namespace vestrane
