// A platform whose answers a test sets up, and which logs what it was asked, in order. While a
// fake_installed lives, it answers the installer's calls and the console writes in place of the
// real platform, which stays linked.
#ifndef VESTRANE_FAKE_PLATFORM_H
#define VESTRANE_FAKE_PLATFORM_H

#include <deque>   // std::deque
#include <map>     // std::map
#include <string>  // std::string
#include <vector>  // std::vector

namespace vestrane::test {

struct fake_platform {
  std::map<std::string, std::string> environment;
  std::map<std::string, unsigned long> entries;  // name -> attribute word
  bool close_fails = false;
  bool copy_succeeds = true;
  std::deque<int> key_codes;  // what read_key_code returns; -1 once they are used up
  int open_searches = 0;
  // The call (a log entry's first word: "getenv", "copy", "key", ...) that runs out of memory
  // (throws std::bad_alloc); empty for none.
  std::string out_of_memory_at;
  std::vector<std::string> log;
  std::string console;  // every byte written to standard output
  std::string errors;   // every byte written to standard error
};

// The folder the fake's package files are searched in, and the reasons it gives for failures.
inline constexpr char fake_folder[] = "C:\\pkg\\";
inline constexpr char fake_not_found[] = "not found";
inline constexpr char fake_read_only[] = "read-only";
inline constexpr char fake_close_failed[] = "close failed";
inline constexpr char fake_copy_failed[] = "copy failed";

// The one fake that the platform calls reach; a test sets it up afresh.
fake_platform& fake();

// Sends the installer's platform calls and the console writes to fake(), set up afresh, while it
// lives; the real calls afterwards.
class fake_installed {
 public:
  fake_installed();
  ~fake_installed();
  fake_installed(const fake_installed&) = delete;
  fake_installed& operator=(const fake_installed&) = delete;
};

}  // namespace vestrane::test

#endif
