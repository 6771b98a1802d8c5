// The fake platform: the installer's calls and the console writes answered from fake().
#include "fake_platform.h"

#include <new>     // std::bad_alloc
#include <string>  // std::string

#include <gtest/gtest.h>

#include "common/platform.h"
#include "vestrane_platform.h"

namespace vestrane::test {

fake_platform& fake() {
  static fake_platform instance;
  return instance;
}

namespace {

int search_token = 0;  // the address of this serves as the search handle

// Logs a call, then runs out of memory when the test says so.
void called(const std::string& entry) {
  fake().log.push_back(entry);
  if (!fake().out_of_memory_at.empty() && entry.rfind(fake().out_of_memory_at, 0) == 0) {
    throw std::bad_alloc();
  }
}

bool fake_get_environment(const char* name, std::string& value) {
  called(std::string("getenv ") + name);
  auto found = fake().environment.find(name);
  if (found == fake().environment.end()) return false;
  value = found->second;
  return true;
}

platform::search_handle fake_find_entry(const char* name, unsigned long& attributes,
                                        platform::failure& why) {
  called(std::string("find ") + name);
  why.subject = std::string(fake_folder) + name;
  auto found = fake().entries.find(name);
  if (found == fake().entries.end()) {
    why.reason = fake_not_found;
    return nullptr;
  }
  attributes = found->second;
  if ((attributes & platform::attribute_read_only) != 0) why.reason = fake_read_only;
  ++fake().open_searches;
  return &search_token;
}

// The signature is the platform's, whose handle is not const.
// cppcheck-suppress constParameter
bool fake_close_search(platform::search_handle search, platform::failure& why) {
  fake().log.emplace_back("close");
  EXPECT_EQ(search, &search_token);
  --fake().open_searches;
  if (fake().close_fails) why.reason = fake_close_failed;
  return !fake().close_fails;
}

bool fake_copy_replacing(const char* source, const char* target, platform::failure& why) {
  called(std::string("copy ") + source + " -> " + target);
  if (!fake().copy_succeeds) {
    why.subject = target;
    why.reason = fake_copy_failed;
  }
  return fake().copy_succeeds;
}

void fake_let_broken_pipes_fail() { fake().log.emplace_back("pipes"); }

void fake_begin_keys() { fake().log.emplace_back("keys"); }
void fake_end_keys() { fake().log.emplace_back("keys end"); }

int fake_read_key_code() {
  called("key");
  if (fake().key_codes.empty()) return -1;
  int code = fake().key_codes.front();
  fake().key_codes.pop_front();
  return code;
}

int fake_run_command(const char* command_line) {
  called(std::string("run ") + command_line);
  return 1;  // what the command interpreter says is never looked at
}

bool fake_write_console(const char* text, std::size_t size) {
  fake().console.append(text, size);
  return true;
}

bool fake_write_error(const char* text, std::size_t size) {
  fake().errors.append(text, size);
  return true;
}

// Points every call at its fake, or back at the real function.
void send_calls_to_fake(bool to_fake) {
  const auto send = [to_fake](auto& call, auto fake_call) {
    call.replace(to_fake ? fake_call : nullptr);
  };
  send(platform::get_environment, fake_get_environment);
  send(platform::find_entry, fake_find_entry);
  send(platform::close_search, fake_close_search);
  send(platform::copy_replacing, fake_copy_replacing);
  send(platform::let_broken_pipes_fail, fake_let_broken_pipes_fail);
  send(platform::begin_keys, fake_begin_keys);
  send(platform::end_keys, fake_end_keys);
  send(platform::read_key_code, fake_read_key_code);
  send(platform::run_command, fake_run_command);
  send(common::platform::write_console, fake_write_console);
  send(common::platform::write_error, fake_write_error);
}

}  // namespace

fake_installed::fake_installed() {
  fake() = fake_platform{};
  send_calls_to_fake(true);
}

fake_installed::~fake_installed() { send_calls_to_fake(false); }

}  // namespace vestrane::test
