// The installer's main sequence, package file checks and key wait, run against a fake platform
// that records every call it receives.
#include "vestrane.h"

#include <deque>     // std::deque
#include <map>       // std::map
#include <optional>  // std::optional
#include <string>    // std::string
#include <vector>    // std::vector

#include <gtest/gtest.h>

#include "common/platform.h"
#include "common/system_call.h"
#include "fake_platform.h"
#include "project_version.h"
#include "test_support.h"
#include "vestrane_platform.h"

namespace vestrane {
namespace {

using test::fake_platform;

// Fixture for the installer logic tests. installed_ is declared before platform_, so it resets
// fake() and sends the platform calls there before the reference is bound. Its destructor points
// the calls back at the real platform after each test. Assigning to platform_ rewrites the single
// static instance that the fake calls read.
class Installer : public ::testing::Test {
 protected:
  // Each test starts from an empty environment, no entries and no key codes, with close succeeding
  // and copy succeeding.
  void SetUp() override { platform_ = fake_platform{}; }

  // A Windows NT system whose package files are both in place and writable.
  void healthy() {
    // Only SystemRoot is set, so the header names the NT family and C:\WINNT\ShellNew.
    platform_.environment = {{"SystemRoot", "C:\\WINNT"}};
    // 0x20 lacks the read-only bit 0x1 that the read-only cases use, so both package file checks
    // give status::ok.
    platform_.entries = {{"defaultHTML.htm", 0x20}, {"newHtm.reg", 0x20}};
  }

  // Only standard output is cleared here. The log and standard error keep growing until the fake
  // is reset, which is why the looping tests reset it for each case.
  status run() {
    platform_.console.clear();
    status result = vestrane_main();
    output_ = platform_.console;
    return result;
  }

  // Must stay above platform_: members are built in declaration order, and the fake must be
  // installed before the reference is taken.
  test::fake_installed installed_;
  fake_platform& platform_ = test::fake();
  std::string output_;
};

// The first two lines, naming the family and the folder.
std::string header(const std::string& family, const std::string& folder) {
  // The console text keyed "header", with the family and dir placeholders filled in.
  return test_support::console("header", {{"family", family}, {"dir", folder}});
}
// The header for SystemRoot C:\WINNT, the case that healthy() sets up.
const std::string header_nt = header("NT", "C:\\WINNT\\ShellNew");
const std::string success_lines = test_support::console("success");
// Every find that returns a handle is followed by its close, so these five entries are exactly
// what a healthy run logs before the copy.
const std::vector<std::string> lookups_to_copy = {"getenv SystemRoot", "find defaultHTML.htm",
                                                  "close", "find newHtm.reg", "close"};

// The log fixes the order: the copy comes first, then the key wait is bracketed by "keys" and
// "keys end", and the regedit import runs last. open_searches back at 0 shows that each find was
// matched by a close.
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

// A line on standard error as vestrane writes it.
std::string error_line(const std::string& subject, const std::string& reason) {
  // Carriage return and line feed end the line, as on the console.
  return "vestrane: " + subject + ": " + reason + "\r\n";
}

// Each case lists how long a prefix of the successful run's log is expected. For example,
// "template missing" stops at 2 entries (getenv, find), with no close because find gave no handle.
// "template read-only" reaches 3, since the close happens before the attributes decide the result.
TEST_F(Installer, EveryFailureReportsItsMessageAndItsReasonAndStopsThere) {
  struct failure_case {
    const char* what;
    std::map<std::string, unsigned long> entries;
    bool close_fails;
    bool copy_succeeds;
    status result;
    const char* message;  // its key in messages.tsv
    std::size_t calls;    // how many of the successful run's calls happen
    std::string error;    // the line on standard error
  };
  // fake_find_entry prefixes this folder to the name it puts in the failure subject.
  const std::string pkg = test::fake_folder;
  const failure_case cases[] = {
      {"template missing",
       {{"newHtm.reg", 0}},
       false,
       true,
       status::file_missing,
       "files_missing",
       2,
       error_line(pkg + "defaultHTML.htm", test::fake_not_found)},
      {"script missing",
       {{"defaultHTML.htm", 0}},
       false,
       true,
       status::file_missing,
       "files_missing",
       4,
       error_line(pkg + "newHtm.reg", test::fake_not_found)},
      {"template read-only",
       {{"defaultHTML.htm", 0x21}, {"newHtm.reg", 0}},
       false,
       true,
       status::file_read_only,
       "files_missing",
       3,
       error_line(pkg + "defaultHTML.htm", test::fake_read_only)},
      {"script read-only (hidden, system)",
       {{"defaultHTML.htm", 0}, {"newHtm.reg", 0x7}},
       false,
       true,
       status::file_read_only,
       "files_missing",
       5,
       error_line(pkg + "newHtm.reg", test::fake_read_only)},
      {"search not closed",
       {{"defaultHTML.htm", 0}, {"newHtm.reg", 0}},
       true,
       true,
       status::unknown,
       "unknown_error",
       3,
       error_line(pkg + "defaultHTML.htm",
                  std::string("the search for it could not be ended: ") + test::fake_close_failed)},
      {"copy failed",
       {{"defaultHTML.htm", 0}, {"newHtm.reg", 0}},
       false,
       false,
       status::copy_failed,
       "copy_failed",
       6,
       error_line("C:\\WINNT\\ShellNew\\defaultHTML.htm", test::fake_copy_failed)},
  };
  for (const failure_case& c : cases) {
    SCOPED_TRACE(c.what);
    // Reset for each case so that the log and standard error from the previous case do not carry
    // over.
    platform_ = fake_platform{};
    healthy();
    platform_.entries = c.entries;
    platform_.close_fails = c.close_fails;
    platform_.copy_succeeds = c.copy_succeeds;
    platform_.key_codes = {'y'};
    EXPECT_EQ(run(), c.result);
    EXPECT_EQ(output_, header_nt + test_support::console(c.message));
    EXPECT_EQ(platform_.errors, c.error);
    std::vector<std::string> expected = lookups_to_copy;
    expected.emplace_back("copy defaultHTML.htm -> C:\\WINNT\\ShellNew\\defaultHTML.htm");
    // Truncates the full call list to the entries this case reaches. For "copy failed" that is all
    // 6, the copy included.
    expected.resize(c.calls);
    EXPECT_EQ(platform_.log, expected) << "nothing after the failing step, no key, no import";
    EXPECT_EQ(platform_.open_searches, 0) << "every search was closed";
  }
}

// called() logs the entry first and then throws std::bad_alloc when the entry begins with the
// named word, so the failing call still appears in the log. A throw at getenv comes before any
// header is printed. A throw at copy names the target folder as the subject.
TEST_F(Installer, LackOfMemoryIsReportedLikeTheFailureItCauses) {
  struct memory_case {
    const char* at;  // the call that runs out of memory
    status result;
    std::string output;
    std::string error;
  };
  // The reason text the installer prints for lack of memory, taken from the platform layer itself.
  const std::string oom(platform::out_of_memory_reason());
  const memory_case cases[] = {
      {"getenv", status::unknown, test_support::console("unknown_error"),
       error_line("memory", oom)},
      {"find", status::unknown, header_nt + test_support::console("unknown_error"),
       error_line("memory", oom)},
      {"copy", status::copy_failed, header_nt + test_support::console("copy_failed"),
       error_line("C:\\WINNT\\ShellNew", oom)},
      {"key", status::unknown, header_nt + success_lines + test_support::console("unknown_error"),
       error_line("memory", oom)},
  };
  for (const memory_case& c : cases) {
    SCOPED_TRACE(c.at);
    platform_ = fake_platform{};
    healthy();
    platform_.out_of_memory_at = c.at;
    EXPECT_EQ(run(), c.result);
    EXPECT_EQ(output_, c.output);
    EXPECT_EQ(platform_.errors, c.error);
    EXPECT_NE(platform_.log.back(), "run regedit.exe newHtm.reg") << "no import";
    // Even when reading a key throws, end_keys still runs, so the terminal mode is restored before
    // the error is reported.
    if (std::string(c.at) == "key") {
      EXPECT_EQ(platform_.log.back(), "keys end") << "the terminal is given back";
    }
  }
}

TEST_F(Installer, NothingOnStandardErrorAfterSuccess) {
  healthy();
  platform_.key_codes = {'y'};
  EXPECT_EQ(run(), status::ok);
  EXPECT_EQ(platform_.errors, "");
}

// Only the first argument is looked at: "/?" followed by "--version" gives help, and "--version"
// followed by "-h" gives the version.
TEST_F(Installer, HelpAndVersionAsTheFirstArgumentDoNothingElse) {
  struct about_case {
    std::vector<const char*> argv;
    std::string output;
  };
  const std::string version =
      test_support::console("version", {{"program", "vestrane"}, {"version", project::version}});
  const about_case cases[] = {
      {{"vestrane", "--help"}, ""},
      {{"vestrane", "-h"}, ""},
      {{"vestrane", "/?"}, ""},
      {{"vestrane", "/?", "--version"}, ""},
      {{"vestrane", "--version"}, version},
      {{"vestrane", "--version", "-h"}, version},
  };
  std::string help;
  for (const about_case& c : cases) {
    SCOPED_TRACE(c.argv[1]);
    platform_ = fake_platform{};
    healthy();
    platform_.console.clear();
    EXPECT_EQ(vestrane_main(static_cast<int>(c.argv.size()), c.argv.data()), status::ok);
    if (c.output.empty()) {
      // rfind with position 0 checks that the output starts with the help text. The manual pointer
      // must follow it on a line of its own.
      EXPECT_EQ(platform_.console.rfind(test_support::console("help_vestrane"), 0), 0u);
      EXPECT_NE(platform_.console.find(std::string(platform::manual_pointer()) + "\r\n"),
                std::string::npos);
      // The first help output is kept as the reference, and every later help switch must print
      // exactly the same bytes.
      if (help.empty()) help = platform_.console;
      EXPECT_EQ(platform_.console, help) << "one help text for every switch";
    } else {
      EXPECT_EQ(platform_.console, c.output);
    }
    // let_broken_pipes_fail is the only platform call made. Nothing is searched, copied or run.
    EXPECT_EQ(platform_.log, std::vector<std::string>{"pipes"}) << "nothing looked at or run";
    EXPECT_EQ(platform_.errors, "");
  }
}

TEST_F(Installer, AnswerThatCannotBeWrittenExitsWithOne) {
  // While full lives, every console write reports failure.
  const common::replaced_call<bool(const char*, std::size_t)> full(
      common::platform::write_console, [](const char*, std::size_t) { return false; });
  // Any answer switch whose text cannot be written gives answer_not_written, which maps to exit
  // status 1.
  for (const char* argument : {"--help", "-h", "/?", "--version"}) {
    SCOPED_TRACE(argument);
    const char* argv[] = {"vestrane", argument};
    const status result = vestrane_main(2, argv);
    EXPECT_EQ(result, status::answer_not_written);
    EXPECT_EQ(exit_status(result), 1);
  }
  // Every other status exits with its own enumerator value.
  for (status result : {status::ok, status::no_windows_dir, status::file_missing,
                        status::file_read_only, status::copy_failed, status::unknown}) {
    EXPECT_EQ(exit_status(result), static_cast<int>(result));
  }
}

// Only an exact spelling counts as a switch. Other cases, suffixes and the empty string fall
// through to a full install.
TEST_F(Installer, OtherFirstArgumentsAreIgnored) {
  for (const char* argument : {"-H", "/h", "-?", "/?x", "--help=1", "", "-help", "/HELP"}) {
    SCOPED_TRACE(argument);
    platform_ = fake_platform{};
    healthy();
    platform_.key_codes = {'y'};
    const char* argv[] = {"vestrane", argument};
    EXPECT_EQ(vestrane_main(2, argv), status::ok);
    EXPECT_EQ(platform_.log.back(), "run regedit.exe newHtm.reg");
    // On the install path, let_broken_pipes_fail is not called, so the log begins with the lookup.
    EXPECT_EQ(platform_.log.front(), "getenv SystemRoot") << "a pipe without reader still ends it";
  }
}

// SystemRoot wins and gives the NT header. windir is read only when SystemRoot is unset, and it
// gives the 9x header. An empty value still counts as set. The value is used verbatim with
// "\ShellNew" appended, so "C:\" becomes "C:\\ShellNew".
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
    // Failing the copy ends the run right after its log entry, so log.back() shows the target that
    // was built.
    platform_.copy_succeeds = false;  // stop right after the copy: its target is what matters
    EXPECT_EQ(run(), status::copy_failed);
    EXPECT_EQ(output_, c.header + test_support::console("copy_failed"));
    ASSERT_GE(platform_.log.size(), c.lookups.size());
    EXPECT_EQ(std::vector<std::string>(platform_.log.begin(),
                                       platform_.log.begin() + static_cast<long>(c.lookups.size())),
              c.lookups);
    // Mirrors the rule under test: SystemRoot when present, windir otherwise.
    std::string directory = c.environment.count("SystemRoot") != 0 ? c.environment.at("SystemRoot")
                                                                   : c.environment.at("windir");
    EXPECT_EQ(platform_.log.back(),
              "copy defaultHTML.htm -> " + directory + "\\ShellNew\\defaultHTML.htm");
  }
}

// The fake's environment map is case-sensitive, so SYSTEMROOT and WinDir match neither lookup. The
// result is the no_windows_dir text alone, with no header and no file checks.
TEST_F(Installer, NoWindowsDirectoryIsTheOnlyLine) {
  platform_.entries = {{"defaultHTML.htm", 0}, {"newHtm.reg", 0}};
  platform_.environment = {{"SYSTEMROOT", "C:\\WINNT"}, {"WinDir", "C:\\WINDOWS"}};
  EXPECT_EQ(run(), status::no_windows_dir);
  EXPECT_EQ(output_, test_support::console("no_windows_dir"));
  EXPECT_EQ(platform_.log, (std::vector<std::string>{"getenv SystemRoot", "getenv windir"}));
}

// A failing close gives status::unknown even for a read-only file, so a close failure outranks the
// attributes. A missing entry logs no close because there is no handle to end.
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

// A first code of 0xE0 or 0 is followed by a second read, and the result is the second code
// shifted left by 8. For example, 0x48 becomes 0x4800. left shows that only the key's own codes
// are consumed. Running out of input, even inside an extended key, gives -1.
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

// With no key codes queued, read_key_code gives -1 at once, and the import still runs.
TEST_F(Installer, SuccessWithoutAnyInputStillStartsTheImport) {
  healthy();
  EXPECT_EQ(run(), status::ok);
  EXPECT_EQ(platform_.log.back(), "run regedit.exe newHtm.reg");
}

}  // namespace
}  // namespace vestrane
