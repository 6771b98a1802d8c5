// A platform whose answers a test sets up, and which logs what it was asked, in order. Linked into
// the installer's logic tests in place of the real platform files: it answers both the
// installer's calls and the console writes.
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

}  // namespace vestrane::test

#endif
