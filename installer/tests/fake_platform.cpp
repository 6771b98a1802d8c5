// The fake platform: the installer's calls and the console writes answered from fake().
#include "fake_platform.h"

#include <gtest/gtest.h>

#include "common/platform.h"
#include "platform.h"

namespace vestrane::test {

fake_platform& fake() {
  static fake_platform instance;
  return instance;
}

namespace {

int search_token = 0;  // the address of this serves as the search handle

}  // namespace
}  // namespace vestrane::test

namespace vestrane::platform {

using test::fake;

bool get_environment(const char* name, std::string& value) {
  fake().log.emplace_back(std::string("getenv ") + name);
  auto found = fake().environment.find(name);
  if (found == fake().environment.end()) return false;
  value = found->second;
  return true;
}

search_handle find_entry(const char* name, unsigned long& attributes) {
  fake().log.emplace_back(std::string("find ") + name);
  auto found = fake().entries.find(name);
  if (found == fake().entries.end()) return nullptr;
  attributes = found->second;
  ++fake().open_searches;
  return &test::search_token;
}

// The signature is the platform's, whose handle is not const.
// cppcheck-suppress constParameter
bool close_search(search_handle search) {
  fake().log.emplace_back("close");
  EXPECT_EQ(search, &test::search_token);
  --fake().open_searches;
  return !fake().close_fails;
}

bool copy_replacing(const char* source, const char* target) {
  fake().log.emplace_back(std::string("copy ") + source + " -> " + target);
  return fake().copy_succeeds;
}

key_session::key_session() { fake().log.emplace_back("keys"); }
key_session::~key_session() { fake().log.emplace_back("keys end"); }

int read_key_code() {
  fake().log.emplace_back("key");
  if (fake().key_codes.empty()) return -1;
  int code = fake().key_codes.front();
  fake().key_codes.pop_front();
  return code;
}

int run_command(const char* command_line) {
  fake().log.emplace_back(std::string("run ") + command_line);
  return 1;  // what the command interpreter says is never looked at
}

}  // namespace vestrane::platform

namespace common::platform {

bool write_console(const char* text, std::size_t size) {
  vestrane::test::fake().console.append(text, size);
  return true;
}

}  // namespace common::platform
