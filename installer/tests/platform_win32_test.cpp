// The Windows platform layer against the real file system: what the package file checks see of
// FindFirstFileA and FindClose, and the replacing copy.
#include <filesystem>  // std::filesystem
#include <fstream>     // std::ofstream, std::ifstream
#include <iterator>    // std::istreambuf_iterator
#include <string>      // std::string

#include <gtest/gtest.h>
#include <windows.h>

#include "platform.h"
#include "vestrane.h"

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
  static std::string read(const std::string& name) {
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

// A search that FindClose ends, and a FindClose that fails: handed a handle that is no search, it
// reports ERROR_INVALID_HANDLE, and close_search gives false. What the check makes of a false
// close (status::unknown) the logic tests show.
TEST_F(Win32Platform, FailedCloseOfTheSearchIsReported) {
  write("newHtm.reg", "REGEDIT4\r\n");
  unsigned long attributes = 0;
  platform::search_handle search = platform::find_entry("newHtm.reg", attributes);
  ASSERT_NE(search, nullptr);
  EXPECT_TRUE(platform::close_search(search));
  EXPECT_FALSE(platform::close_search(INVALID_HANDLE_VALUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(Win32Platform, CopyReplacesTheTarget) {
  write("defaultHTML.htm", "new template");
  fs::create_directories("win\\ShellNew");
  write("win\\ShellNew\\defaultHTML.htm", "an old template that is longer than the new one");
  EXPECT_TRUE(platform::copy_replacing("defaultHTML.htm", "win\\ShellNew\\defaultHTML.htm"));
  EXPECT_EQ(read("win\\ShellNew\\defaultHTML.htm"), "new template");
  EXPECT_FALSE(platform::copy_replacing("defaultHTML.htm", "nowhere\\ShellNew\\defaultHTML.htm"))
      << "no folder is created";
  EXPECT_FALSE(fs::exists("nowhere"));
}

}  // namespace
}  // namespace vestrane
