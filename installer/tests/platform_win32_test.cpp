// The Windows platform layer against the real file system: what the package file checks see of
// FindFirstFileA and FindClose, and the replacing copy.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>  // std::filesystem
#include <fstream>     // std::ofstream, std::ifstream
#include <iterator>    // std::istreambuf_iterator
#include <string>      // std::string

#include "platform.h"
#include "vestrane.h"

namespace vestrane {
namespace {

namespace fs = std::filesystem;

// Runs a test in a folder of its own, which is the current directory meanwhile.
class Win32PlatformTest : public ::testing::Test {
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

  static void Write(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
  }
  static std::string Read(const std::string& name) {
    std::ifstream file(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }

  fs::path previous_;
  fs::path folder_;
};

TEST_F(Win32PlatformTest, PackageFileChecks) {
  const platform::Ops& ops = platform::SystemOps();
  int status = STATUS_OK;
  EXPECT_EQ(CheckPackageFile("defaultHTML.htm", status, ops), 0);
  EXPECT_EQ(status, STATUS_FILE_MISSING);

  Write("defaultHTML.htm", "<html></html>");
  status = STATUS_OK;
  EXPECT_EQ(CheckPackageFile("defaultHTML.htm", status, ops), 1);
  EXPECT_EQ(status, STATUS_OK);
  status = STATUS_OK;
  EXPECT_EQ(CheckPackageFile("DEFAULTHTML.HTM", status, ops), 1) << "lookup ignores case";

  ASSERT_TRUE(SetFileAttributesA("defaultHTML.htm", FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(CheckPackageFile("defaultHTML.htm", status, ops), 0);
  EXPECT_EQ(status, STATUS_FILE_READ_ONLY);

  fs::create_directory("newHtm.reg");
  status = STATUS_OK;
  EXPECT_EQ(CheckPackageFile("newHtm.reg", status, ops), 1) << "a folder of that name counts";
}

// A FindClose that fails: the search is closed, and the real FindClose is then handed a handle
// that is no search, which it reports as a failure (ERROR_INVALID_HANDLE). The check gives
// STATUS_UNKNOWN.
TEST_F(Win32PlatformTest, FailedCloseOfTheSearchIsReported) {
  Write("newHtm.reg", "REGEDIT4\r\n");
  static platform::Ops failingClose = platform::SystemOps();
  failingClose.CloseSearch = [](platform::SearchHandle search) {
    EXPECT_TRUE(platform::SystemOps().CloseSearch(search));
    bool closed = platform::SystemOps().CloseSearch(INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    return closed;
  };
  int status = STATUS_OK;
  EXPECT_EQ(CheckPackageFile("newHtm.reg", status, failingClose), 0);
  EXPECT_EQ(status, STATUS_UNKNOWN);
}

TEST_F(Win32PlatformTest, CopyReplacesTheTarget) {
  const platform::Ops& ops = platform::SystemOps();
  Write("defaultHTML.htm", "new template");
  fs::create_directories("win\\ShellNew");
  Write("win\\ShellNew\\defaultHTML.htm", "an old template that is longer than the new one");
  EXPECT_TRUE(ops.CopyReplacing("defaultHTML.htm", "win\\ShellNew\\defaultHTML.htm"));
  EXPECT_EQ(Read("win\\ShellNew\\defaultHTML.htm"), "new template");
  EXPECT_FALSE(ops.CopyReplacing("defaultHTML.htm", "nowhere\\ShellNew\\defaultHTML.htm"))
      << "no folder is created";
  EXPECT_FALSE(fs::exists("nowhere"));
}

}  // namespace
}  // namespace vestrane
