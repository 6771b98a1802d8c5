// The Windows platform layer against the real file system: what the package file checks see of
// FindFirstFileW and FindClose, the replacing copy, and a Windows directory whose name the ANSI
// code page cannot hold.
#include <algorithm>   // std::sort
#include <cstdio>      // std::fflush, stdout, _fileno, _wfopen
#include <cstdlib>     // std::getenv
#include <filesystem>  // std::filesystem
#include <fstream>     // std::ofstream, std::ifstream
#include <iterator>    // std::istreambuf_iterator
#include <string>      // std::string, std::wstring
#include <vector>      // std::vector

#include <gtest/gtest.h>
#include <io.h>  // _dup, _dup2, _close
#include <windows.h>

#include "common/console.h"
#include "vestrane.h"
#include "vestrane_platform.h"
#include "wide_names.h"

namespace vestrane {
namespace {

namespace fs = std::filesystem;

// Runs a test in a folder of its own, which is the current directory meanwhile.
class Win32Platform : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    folder_ = fs::temp_directory_path() /
              (std::string("vestrane-") +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    fs::current_path(folder_);
  }
  void TearDown() override {
    fs::current_path(previous_);
    SetFileAttributesA((folder_ / "defaultHTML.htm").string().c_str(), FILE_ATTRIBUTE_NORMAL);
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  static void write(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
  }
  static std::string read(const fs::path& name) {
    std::ifstream file(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }

  fs::path previous_;
  fs::path folder_;
};

TEST_F(Win32Platform, PackageFileChecks) {
  EXPECT_EQ(check_package_file("defaultHTML.htm"), status::file_missing);

  write("defaultHTML.htm", "<html></html>");
  EXPECT_EQ(check_package_file("defaultHTML.htm"), status::ok);
  EXPECT_EQ(check_package_file("DEFAULTHTML.HTM"), status::ok) << "lookup ignores case";

  ASSERT_TRUE(SetFileAttributesA("defaultHTML.htm", FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(check_package_file("defaultHTML.htm"), status::file_read_only);

  fs::create_directory("newHtm.reg");
  EXPECT_EQ(check_package_file("newHtm.reg"), status::ok) << "a folder of that name counts";
}

// The reasons the checks give: the entry's path in the current directory and the system's
// message.
TEST_F(Win32Platform, PackageFileReasonsNameThePathAndTheSystemsMessage) {
  const std::string path = fs::current_path().string() + "\\defaultHTML.htm";
  unsigned long attributes = 0;
  platform::failure why;
  EXPECT_EQ(platform::find_entry("defaultHTML.htm", attributes, why), nullptr);
  EXPECT_EQ(why.subject, path);
  EXPECT_FALSE(why.reason.empty());
  EXPECT_EQ(why.reason.find('\n'), std::string::npos) << "no line end of its own";

  write("defaultHTML.htm", "<html></html>");
  ASSERT_TRUE(SetFileAttributesA("defaultHTML.htm", FILE_ATTRIBUTE_READONLY));
  why = {};
  platform::search_handle search = platform::find_entry("defaultHTML.htm", attributes, why);
  ASSERT_NE(search, nullptr);
  EXPECT_TRUE(platform::close_search(search, why));
  EXPECT_EQ(why.subject, path);
  EXPECT_FALSE(why.reason.empty()) << "read-only is said";
}

// A search that FindClose ends, and a FindClose that fails: handed a handle that is no search, it
// reports ERROR_INVALID_HANDLE, and close_search gives false with the system's message. What the
// check makes of a false close (status::unknown) the logic tests show.
TEST_F(Win32Platform, FailedCloseOfTheSearchIsReported) {
  write("newHtm.reg", "REGEDIT4\r\n");
  unsigned long attributes = 0;
  platform::failure why;
  platform::search_handle search = platform::find_entry("newHtm.reg", attributes, why);
  ASSERT_NE(search, nullptr);
  EXPECT_TRUE(platform::close_search(search, why));
  EXPECT_EQ(why.reason, "");
  EXPECT_FALSE(platform::close_search(INVALID_HANDLE_VALUE, why));
  EXPECT_FALSE(why.reason.empty());
}

// The files in a folder, by name.
std::vector<std::string> listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(Win32Platform, CopyReplacesTheTargetThroughATemporaryFile) {
  write("defaultHTML.htm", "new template");
  fs::create_directories("win\\ShellNew");
  write("win\\ShellNew\\defaultHTML.htm", "an old template that is longer than the new one");
  platform::failure why;
  EXPECT_TRUE(platform::copy_replacing("defaultHTML.htm", "win\\ShellNew\\defaultHTML.htm", why));
  EXPECT_EQ(read("win\\ShellNew\\defaultHTML.htm"), "new template");
  EXPECT_EQ(listing("win\\ShellNew"), std::vector<std::string>{"defaultHTML.htm"})
      << "no temporary file is left";
  EXPECT_EQ(GetFileAttributesA("win\\ShellNew\\defaultHTML.htm") & FILE_ATTRIBUTE_HIDDEN, 0u);
}

TEST_F(Win32Platform, FailedCopyLeavesTheTargetAndNothingElse) {
  write("defaultHTML.htm", "new template");
  struct copy_case {
    const char* what;
    const char* target;
    const char* subject;  // what the reason names
  };
  fs::create_directories("win\\ShellNew\\defaultHTML.htm");  // a folder in the template's place
  fs::create_directories("ro\\ShellNew");
  write("ro\\ShellNew\\defaultHTML.htm", "read-only template");
  ASSERT_TRUE(SetFileAttributesA("ro\\ShellNew\\defaultHTML.htm", FILE_ATTRIBUTE_READONLY));
  const copy_case cases[] = {
      {"no ShellNew folder", "nowhere\\ShellNew\\defaultHTML.htm", "nowhere\\ShellNew"},
      {"a folder at the target", "win\\ShellNew\\defaultHTML.htm",
       "win\\ShellNew\\defaultHTML.htm"},
      {"a read-only target", "ro\\ShellNew\\defaultHTML.htm", "ro\\ShellNew\\defaultHTML.htm"},
  };
  for (const copy_case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::failure why;
    EXPECT_FALSE(platform::copy_replacing("defaultHTML.htm", c.target, why));
    EXPECT_EQ(why.subject, c.subject);
    EXPECT_FALSE(why.reason.empty());
  }
  EXPECT_FALSE(fs::exists("nowhere")) << "no folder is created";
  EXPECT_EQ(listing("win\\ShellNew"), std::vector<std::string>{"defaultHTML.htm"});
  EXPECT_EQ(listing("ro\\ShellNew"), std::vector<std::string>{"defaultHTML.htm"});
  EXPECT_EQ(read("ro\\ShellNew\\defaultHTML.htm"), "read-only template");
  SetFileAttributesA("ro\\ShellNew\\defaultHTML.htm", FILE_ATTRIBUTE_NORMAL);
}

// Names in any script: a Latin letter with a diaeresis, two Chinese characters and three half-width
// katakana, which code page 1252 and code page 936 each hold only in part, and an emoji, which no
// ANSI code page holds.
const std::wstring any_script = L"W\u00EFn \u7B14\u8BB0 \uFF89\uFF70\uFF84";
const std::wstring emoji = L"\xD83D\xDE00";

std::string utf8(const std::wstring& text) { return windows_runtime::to_utf8(text); }

TEST_F(Win32Platform, EnvironmentInAnyScript) {
  const std::wstring value = L"C:\\" + any_script + L" " + emoji + L"\\" + std::wstring(300, L'x');
  ASSERT_TRUE(SetEnvironmentVariableW(L"VESTRANE_TEST", value.c_str()));
  std::string found;
  EXPECT_TRUE(platform::get_environment("VESTRANE_TEST", found));
  EXPECT_EQ(found, utf8(value));

  ASSERT_TRUE(SetEnvironmentVariableW(L"VESTRANE_TEST", L""));
  EXPECT_TRUE(platform::get_environment("VESTRANE_TEST", found)) << "an empty value counts as set";
  EXPECT_EQ(found, "");

  ASSERT_TRUE(SetEnvironmentVariableW(L"VESTRANE_TEST", nullptr));
  EXPECT_FALSE(platform::get_environment("VESTRANE_TEST", found));
}

TEST_F(Win32Platform, CopyIntoFolderInAnyScript) {
  write("defaultHTML.htm", "new template");
  const std::wstring folder = any_script + L" " + emoji + L"\\ShellNew";
  fs::create_directories(fs::path(folder));
  platform::failure why;
  EXPECT_TRUE(platform::copy_replacing("defaultHTML.htm",
                                       (utf8(folder) + "\\defaultHTML.htm").c_str(), why));
  std::ifstream copy(fs::path(folder + L"\\defaultHTML.htm"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), std::istreambuf_iterator<char>()),
            "new template");
}

// The bytes that a line with any_script shows in a file under the ANSI code page in force (the
// tests run without a console), with '?' for each character the code page lacks.
struct code_page_case {
  UINT code_page;
  const char* any_script;
};
constexpr code_page_case code_page_cases[] = {
    {1252, "W\xEFn ?? ???"},
    {936, "W?n \xB1\xCA\xBC\xC7 ???"},
};

TEST_F(Win32Platform, InstallsIntoWindowsDirectoryInAnyScript) {
  const char* expected_name = nullptr;
  for (const code_page_case& c : code_page_cases) {
    if (c.code_page == GetACP()) expected_name = c.any_script;
  }
  if (expected_name == nullptr) GTEST_SKIP() << "no case for the ANSI code page " << GetACP();

  write("defaultHTML.htm", "<html></html>");
  write("newHtm.reg", "REGEDIT4\r\n\r\n");
  const std::wstring windows_dir = folder_.wstring() + L"\\" + any_script;
  fs::create_directories(fs::path(windows_dir + L"\\ShellNew"));
  wchar_t system_root[MAX_PATH] = L"";
  ASSERT_GT(GetEnvironmentVariableW(L"SystemRoot", system_root, MAX_PATH), 0u);
  ASSERT_TRUE(SetEnvironmentVariableW(L"SystemRoot", windows_dir.c_str()));

  // The run's lines go to a file, as when standard output is redirected.
  std::fflush(stdout);
  const int saved = _dup(_fileno(stdout));
  FILE* out = _wfopen(L"out.txt", L"wb");
  ASSERT_NE(out, nullptr);
  _dup2(_fileno(out), _fileno(stdout));
  const status result = vestrane_main();
  std::fflush(stdout);
  _dup2(saved, _fileno(stdout));
  _close(saved);
  std::fclose(out);
  SetEnvironmentVariableW(L"SystemRoot", system_root);

  EXPECT_EQ(result, status::ok);
  EXPECT_EQ(read(windows_dir + L"\\ShellNew\\defaultHTML.htm"), "<html></html>");
  const std::string lines = read("out.txt");
  const std::string installed_to = "This package will be installed to " +
                                   fs::path(folder_).string() + "\\" + expected_name +
                                   "\\ShellNew.\r\n";
  EXPECT_NE(lines.find("You are currently running Windows NT.\r\n" + installed_to),
            std::string::npos)
      << lines;
}

// On a console the lines are written as UTF-16, so that it shows every character its font has:
// read back from the screen, the line holds the characters themselves. Under the tests standard
// output is no console; a run of its own in a pseudo-terminal (VESTRANE_TEST_CONSOLE set) gives
// it one.
TEST_F(Win32Platform, ConsoleShowsLinesInAnyScript) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (!GetConsoleMode(out, &mode)) {
    if (std::getenv("VESTRANE_TEST_CONSOLE") != nullptr) FAIL() << "standard output is no console";
    GTEST_SKIP() << "standard output is not a console";
  }
  common::print_line("");
  common::print_line(utf8(any_script));
  CONSOLE_SCREEN_BUFFER_INFO screen{};
  ASSERT_TRUE(GetConsoleScreenBufferInfo(out, &screen));
  std::wstring shown(any_script.size(), L'\0');
  DWORD read_count = 0;
  const COORD line_start = {0, static_cast<SHORT>(screen.dwCursorPosition.Y - 1)};
  ASSERT_TRUE(ReadConsoleOutputCharacterW(out, shown.data(), static_cast<DWORD>(shown.size()),
                                          line_start, &read_count));
  shown.resize(read_count);
  EXPECT_EQ(utf8(shown), utf8(any_script));
}

}  // namespace
}  // namespace vestrane
