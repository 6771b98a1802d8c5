// The page on a file system without unnamed files: written under a hidden name in its folder,
// renamed over the page when whole, removed otherwise.
#include <cerrno>      // errno, EOPNOTSUPP
#include <filesystem>  // std::filesystem::directory_iterator
#include <set>         // std::set
#include <string>      // std::string

#include <gtest/gtest.h>
#include <sys/stat.h>  // stat, chmod, umask

#include "common/system_call.h"
#include "korvelin_platform.h"
#include "test_support.h"

namespace korvelin {
namespace {

// Stands in for platform::open_unnamed: every call fails with EOPNOTSUPP, as on a file system that
// cannot make unnamed files, so the page must be written under a hidden name.
int no_unnamed_files(const char* /*folder*/) {
  errno = EOPNOTSUPP;
  return -1;
}

// Collects the leaf name of every entry directly in the folder; as a set, the count and the
// comparison ignore order.
std::set<std::string> names_in(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Keeps the permission bits, setuid, setgid and sticky included; a failed stat also fails the
// test.
unsigned mode_of(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0);
  return info.st_mode & 07777;
}

TEST(Page, HiddenNameWhereNoUnnamedFileCanBeMade) {
  const common::replaced_call<int(const char*)> unnamed(platform::open_unnamed, no_unnamed_files);
  test_support::scratch_folder folder;
  const std::string text = folder.file("notes.txt");
  const std::string page = folder.file("notes.htm");
  test_support::write_bytes(text, "text");
  const platform::file_handle input = platform::open_input(text.c_str());
  ASSERT_NE(input, platform::invalid_handle);
  const std::string bytes = "the new page";

  // Four rounds: no previous page, or one of mode 0640, each finished by put_in_place or by
  // discard. The empty string marks "no previous page".
  for (const char* previous : {"", "the previous page"}) {
    for (const bool whole : {true, false}) {
      SCOPED_TRACE(std::string(*previous != '\0' ? "a previous page, " : "no page, ") +
                   (whole ? "put in place" : "discarded"));
      std::error_code ignored;
      // Clears the previous round's page; the error is ignored because there may be none.
      std::filesystem::remove(page, ignored);
      if (*previous != '\0') {
        test_support::write_bytes(page, previous);
        ASSERT_EQ(::chmod(page.c_str(), 0640), 0);
      }
      common::platform::ending_cleanup ending;
      platform::output_page out;
      ASSERT_TRUE(out.open(page.c_str(), input, ending)) << out.reason();
      EXPECT_FALSE(out.in_place());
      // While the page is open, the folder holds notes.txt and the hidden file, plus the previous
      // page if there is one: 2 or 3 entries.
      EXPECT_EQ(names_in(std::filesystem::path(page).parent_path().string()).size(),
                *previous != '\0' ? 3U : 2U)
          << "a hidden file beside the page while it is written";
      EXPECT_TRUE(platform::write_file(
          out.stream(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
      EXPECT_TRUE(platform::close_file(out.stream()));
      if (whole) {
        EXPECT_TRUE(out.put_in_place()) << out.reason();
        EXPECT_EQ(test_support::read_bytes(page), bytes);
        // The umask can only be read by setting it, so it is set to 0 and put back at once.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        // A replaced page keeps the previous 0640; a new one gets 0666 less the umask, e.g. 0644
        // under 022.
        EXPECT_EQ(mode_of(page), *previous != '\0' ? 0640U : 0666U & ~mask);
      } else {
        EXPECT_FALSE(out.discard());
        if (*previous != '\0') {
          EXPECT_EQ(test_support::read_bytes(page), previous);
        }
      }
      // Only a discarded page with no predecessor leaves notes.txt alone.
      const std::set<std::string> expected = (whole || *previous != '\0')
                                                 ? std::set<std::string>{"notes.htm", "notes.txt"}
                                                 : std::set<std::string>{"notes.txt"};
      EXPECT_EQ(names_in(std::filesystem::path(page).parent_path().string()), expected)
          << "no hidden file left";
    }
  }
  (void)platform::close_file(input);
}

}  // namespace
}  // namespace korvelin
