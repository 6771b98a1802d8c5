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
  std::vector<std::string> log;
  std::string console;  // every byte written to standard output
};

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
