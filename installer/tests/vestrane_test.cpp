// The installer's main sequence, package file checks and key wait, run against a faked platform
// that records every call it receives.
#include <gtest/gtest.h>

#include <deque>     // std::deque
#include <map>       // std::map
#include <optional>  // std::optional
#include <sstream>   // std::ostringstream
#include <string>    // std::string
#include <vector>    // std::vector

#include "test_support.h"
#include "vestrane.h"

namespace vestrane {
namespace {

// A platform whose answers a test sets up, and which logs what it was asked, in order.
struct FakePlatform {
  std::map<std::string, std::string> environment;
  std::map<std::string, unsigned long> entries;  // name -> attribute word
  bool closeFails = false;
  bool copySucceeds = true;
  std::deque<int> keyCodes;  // what ReadKeyCode returns; -1 once they are used up
  int openSearches = 0;
  std::vector<std::string> log;
};

FakePlatform* fake = nullptr;
int searchToken = 0;  // the address of this serves as the search handle

bool FakeGetEnvironment(const char* name, std::string* value) {
  fake->log.emplace_back(std::string("getenv ") + name);
  auto found = fake->environment.find(name);
  if (found == fake->environment.end()) return false;
  *value = found->second;
  return true;
}

platform::SearchHandle FakeFindEntry(const char* name, unsigned long* attributes) {
  fake->log.emplace_back(std::string("find ") + name);
  auto found = fake->entries.find(name);
  if (found == fake->entries.end()) return nullptr;
  *attributes = found->second;
  ++fake->openSearches;
  return &searchToken;
}

bool FakeCloseSearch(platform::SearchHandle search) {
  fake->log.emplace_back("close");
  EXPECT_EQ(search, &searchToken);
  --fake->openSearches;
  return !fake->closeFails;
}

bool FakeCopyReplacing(const char* source, const char* target) {
  fake->log.emplace_back(std::string("copy ") + source + " -> " + target);
  return fake->copySucceeds;
}

int FakeReadKeyCode() {
  fake->log.emplace_back("key");
  if (fake->keyCodes.empty()) return -1;
  int code = fake->keyCodes.front();
  fake->keyCodes.pop_front();
  return code;
}

int FakeRunCommand(const char* commandLine) {
  fake->log.emplace_back(std::string("run ") + commandLine);
  return 1;  // what the command interpreter says is never looked at
}

constexpr platform::Ops kFakeOps = {FakeGetEnvironment, FakeFindEntry,   FakeCloseSearch,
                                    FakeCopyReplacing,  FakeReadKeyCode, FakeRunCommand};

class InstallerTest : public ::testing::Test {
 protected:
  void SetUp() override { fake = &platform; }
  void TearDown() override { fake = nullptr; }

  // A Windows NT system whose package files are both in place and writable.
  void Healthy() {
    platform.environment = {{"SystemRoot", "C:\\WINNT"}};
    platform.entries = {{"defaultHTML.htm", 0x20}, {"newHtm.reg", 0x20}};
  }

  int Run() {
    std::ostringstream out;
    int status = vestrane_main(kFakeOps, out);
    output = out.str();
    return status;
  }

  FakePlatform platform;
  std::string output;
};

// The first two lines, naming the family and the folder.
std::string Header(const std::string& family, const std::string& folder) {
  return test::console("header", {{"family", family}, {"dir", folder}});
}
const std::string kHeaderNT = Header("NT", "C:\\WINNT\\ShellNew");
const std::string kSuccessLines = test::console("success");
const std::vector<std::string> kLookups = {"getenv SystemRoot", "find defaultHTML.htm", "close",
                                           "find newHtm.reg", "close"};

TEST_F(InstallerTest, SuccessCopiesWaitsForTheKeyThenStartsTheImport) {
  Healthy();
  platform.keyCodes = {'y'};
  EXPECT_EQ(Run(), STATUS_OK);
  EXPECT_EQ(output, kHeaderNT + kSuccessLines);
  std::vector<std::string> expected = kLookups;
  expected.insert(expected.end(), {"copy defaultHTML.htm -> C:\\WINNT\\ShellNew\\defaultHTML.htm",
                                   "key", "run regedit.exe newHtm.reg"});
  EXPECT_EQ(platform.log, expected);
  EXPECT_EQ(platform.openSearches, 0);
}

TEST_F(InstallerTest, EveryFailureReportsItsMessageAndStopsThere) {
  struct Case {
    const char* what;
    std::map<std::string, unsigned long> entries;
    bool closeFails;
    bool copySucceeds;
    int status;
    const char* message;  // its key in messages.tsv
    std::size_t calls;    // how many of the successful run's calls happen
  };
  const Case cases[] = {
      {"template missing",
       {{"newHtm.reg", 0}},
       false,
       true,
       STATUS_FILE_MISSING,
       "files_missing",
       2},
      {"script missing",
       {{"defaultHTML.htm", 0}},
       false,
       true,
       STATUS_FILE_MISSING,
       "files_missing",
       4},
      {"template read-only",
       {{"defaultHTML.htm", 0x21}, {"newHtm.reg", 0}},
       false,
       true,
       STATUS_FILE_READ_ONLY,
       "files_missing",
       3},
      {"script read-only (hidden, system)",
       {{"defaultHTML.htm", 0}, {"newHtm.reg", 0x7}},
       false,
       true,
       STATUS_FILE_READ_ONLY,
       "files_missing",
       5},
      {"search not closed",
       {{"defaultHTML.htm", 0}, {"newHtm.reg", 0}},
       true,
       true,
       STATUS_UNKNOWN,
       "unknown_error",
       3},
      {"copy failed",
       {{"defaultHTML.htm", 0}, {"newHtm.reg", 0}},
       false,
       false,
       STATUS_COPY_FAILED,
       "copy_failed",
       6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform = FakePlatform{};
    Healthy();
    platform.entries = c.entries;
    platform.closeFails = c.closeFails;
    platform.copySucceeds = c.copySucceeds;
    platform.keyCodes = {'y'};
    EXPECT_EQ(Run(), c.status);
    EXPECT_EQ(output, kHeaderNT + test::console(c.message));
    std::vector<std::string> expected = kLookups;
    expected.emplace_back("copy defaultHTML.htm -> C:\\WINNT\\ShellNew\\defaultHTML.htm");
    expected.resize(c.calls);
    EXPECT_EQ(platform.log, expected) << "nothing after the failing step, no key, no import";
    EXPECT_EQ(platform.openSearches, 0) << "every search was closed";
  }
}

TEST_F(InstallerTest, WindowsDirectoryFromTheEnvironment) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> environment;
    std::vector<std::string> lookups;
    std::string header;
  };
  const Case cases[] = {
      {"SystemRoot only", {{"SystemRoot", "C:\\WINNT"}}, {"getenv SystemRoot"}, kHeaderNT},
      {"both: windir is not looked up",
       {{"SystemRoot", "C:\\WINNT"}, {"windir", "D:\\WIN"}},
       {"getenv SystemRoot"},
       kHeaderNT},
      {"windir only",
       {{"windir", "C:\\WINDOWS"}},
       {"getenv SystemRoot", "getenv windir"},
       Header("9x", "C:\\WINDOWS\\ShellNew")},
      {"SystemRoot empty counts as set",
       {{"SystemRoot", ""}, {"windir", "C:\\WINDOWS"}},
       {"getenv SystemRoot"},
       Header("NT", "\\ShellNew")},
      {"windir empty",
       {{"windir", ""}},
       {"getenv SystemRoot", "getenv windir"},
       Header("9x", "\\ShellNew")},
      {"trailing backslash kept",
       {{"SystemRoot", "C:\\"}},
       {"getenv SystemRoot"},
       Header("NT", "C:\\\\ShellNew")},
      {"spaces and slashes kept as they are",
       {{"SystemRoot", " /opt/win dir/ "}},
       {"getenv SystemRoot"},
       Header("NT", " /opt/win dir/ \\ShellNew")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform = FakePlatform{};
    Healthy();
    platform.environment = c.environment;
    platform.copySucceeds = false;  // stop right after the copy: its target is what matters
    EXPECT_EQ(Run(), STATUS_COPY_FAILED);
    EXPECT_EQ(output, c.header + test::console("copy_failed"));
    ASSERT_GE(platform.log.size(), c.lookups.size());
    EXPECT_EQ(std::vector<std::string>(platform.log.begin(),
                                       platform.log.begin() + static_cast<long>(c.lookups.size())),
              c.lookups);
    std::string directory = c.environment.count("SystemRoot") != 0 ? c.environment.at("SystemRoot")
                                                                   : c.environment.at("windir");
    EXPECT_EQ(platform.log.back(),
              "copy defaultHTML.htm -> " + directory + "\\ShellNew\\defaultHTML.htm");
  }
}

TEST_F(InstallerTest, NoWindowsDirectoryIsTheOnlyLine) {
  platform.entries = {{"defaultHTML.htm", 0}, {"newHtm.reg", 0}};
  platform.environment = {{"SYSTEMROOT", "C:\\WINNT"}, {"WinDir", "C:\\WINDOWS"}};
  EXPECT_EQ(Run(), STATUS_NO_WINDOWS_DIR);
  EXPECT_EQ(output, test::console("no_windows_dir"));
  EXPECT_EQ(platform.log, (std::vector<std::string>{"getenv SystemRoot", "getenv windir"}));
}

TEST_F(InstallerTest, CheckPackageFileClosesTheSearchBeforeLookingAtAttributes) {
  struct Case {
    const char* what;
    std::optional<unsigned long> attributes;  // nullopt: no such entry
    bool closeFails;
    int result;
    int status;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"usable", 0x20, false, 1, -7, {"find x", "close"}},
      {"directory, hidden, system, archive",
       0x10 | 0x2 | 0x4 | 0x20,
       false,
       1,
       -7,
       {"find x", "close"}},
      {"missing", std::nullopt, false, 0, STATUS_FILE_MISSING, {"find x"}},
      {"read-only", 0x1, false, 0, STATUS_FILE_READ_ONLY, {"find x", "close"}},
      {"close fails", 0x20, true, 0, STATUS_UNKNOWN, {"find x", "close"}},
      {"close fails on a read-only file", 0x1, true, 0, STATUS_UNKNOWN, {"find x", "close"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform = FakePlatform{};
    if (c.attributes) platform.entries["x"] = *c.attributes;
    platform.closeFails = c.closeFails;
    int status = -7;
    EXPECT_EQ(CheckPackageFile("x", status, kFakeOps), c.result);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(platform.log, c.log);
  }
}

TEST_F(InstallerTest, WaitForKeyTakesExtendedKeysWhole) {
  struct Case {
    const char* what;
    std::deque<int> codes;
    int result;
    std::size_t left;  // codes still unread afterwards
  };
  const Case cases[] = {
      {"plain key", {'x', 'y'}, 'x', 1},
      {"Enter", {13}, 13, 0},
      {"cursor key", {0xE0, 0x48, 'y'}, 0x48 << 8, 1},
      {"function key", {0, 0x3B, 'y'}, 0x3B << 8, 1},
      {"second code is 0", {0xE0, 0}, 0, 0},
      {"no input at all", {}, -1, 0},
      {"input ends inside an extended key", {0xE0}, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform = FakePlatform{};
    platform.keyCodes = c.codes;
    EXPECT_EQ(WaitForKey(kFakeOps), c.result);
    EXPECT_EQ(platform.keyCodes.size(), c.left);
  }
}

TEST_F(InstallerTest, SuccessWithoutAnyInputStillStartsTheImport) {
  Healthy();
  EXPECT_EQ(Run(), STATUS_OK);
  EXPECT_EQ(platform.log.back(), "run regedit.exe newHtm.reg");
}

}  // namespace
}  // namespace vestrane
