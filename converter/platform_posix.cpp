// The converter's platform layer for POSIX systems (Linux, macOS).
#include "platform.h"

#include <cerrno>   // errno, EINTR, EEXIST
#include <clocale>  // setlocale, LC_ALL
#include <cstdlib>  // MB_CUR_MAX
#include <cwchar>   // mbsrtowcs, wcsrtombs, mbstate_t
#include <cwctype>  // towlower
#include <string>   // std::string
#include <vector>   // std::vector

#include <fcntl.h>     // open, O_* flags
#include <signal.h>    // signal, SIGXFSZ  NOLINT(modernize-deprecated-headers): POSIX's
#include <sys/stat.h>  // fstat, struct stat, S_IS*
#include <unistd.h>    // close, ftruncate

#include "unicode_lower.h"

namespace korvelin::platform {
namespace {

int as_fd(file_handle file) { return static_cast<int>(file); }

// Open flags that keep descriptors from leaking into other programs; O_CLOEXEC is POSIX.1-2008.
constexpr int open_flags = O_CLOEXEC;

}  // namespace

std::vector<std::string> command_line(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

bool select_chinese_locale() {
  if (std::setlocale(LC_ALL, "zh_CN.GBK") == nullptr) return false;
  if (MB_CUR_MAX != 2) {
    (void)std::setlocale(LC_ALL, "C");
    return false;
  }
  return true;
}

multibyte_lowercase lowercase_multibyte(std::string& name) {
  // File names are UTF-8 text today; GBK rules are for the names that are not.
  if (unicode::valid_utf8(name)) return multibyte_lowercase::text;
  std::mbstate_t state{};
  const char* source = name.c_str();
  std::vector<wchar_t> wide(name.size() + 1);
  std::size_t count = std::mbsrtowcs(wide.data(), &source, wide.size(), &state);
  // mbsrtowcs sets source to null when it has converted the whole name.
  // cppcheck-suppress knownConditionTrueFalse
  if (count == static_cast<std::size_t>(-1) || source != nullptr) {
    return multibyte_lowercase::kept_as_typed;
  }
  for (std::size_t i = 0; i < count; ++i) {
    wide[i] = static_cast<wchar_t>(std::towlower(static_cast<std::wint_t>(wide[i])));
  }
  std::vector<char> narrow(name.size() * 2 + MB_CUR_MAX + 1);
  const wchar_t* wide_source = wide.data();
  state = std::mbstate_t{};
  std::size_t length = std::wcsrtombs(narrow.data(), &wide_source, narrow.size(), &state);
  if (length == static_cast<std::size_t>(-1) || length != name.size()) {
    return multibyte_lowercase::kept_as_typed;
  }
  name.assign(narrow.data(), length);
  return multibyte_lowercase::lowered;
}

std::size_t lowercase_from(const std::string& name) {
  std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

file_handle open_input(const char* name) {
  int fd = ::open(name, O_RDONLY | open_flags);
  if (fd < 0) return invalid_handle;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    return invalid_handle;
  }
  return fd;
}

file_handle open_output(const char* name, file_handle input,
                        common::platform::ending_cleanup* ending) {
  // A new file cannot be the input; create it exclusively so that an existing one is examined
  // before a single byte of it is truncated. What is created or emptied is at once what an
  // ending of the run removes.
  int fd = -1;
  {
    const common::platform::endings_held held;
    fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | open_flags, 0666);
    if (fd >= 0) {
      if (ending != nullptr) ending->remove_when_ended(name, identify(fd));
      return fd;
    }
    if (errno != EEXIST) return invalid_handle;
  }

  // Not held: a FIFO at the name waits here for a reader, and Ctrl+C must end the wait.
  fd = ::open(name, O_WRONLY | open_flags);
  if (fd < 0) return invalid_handle;
  const common::platform::endings_held held;
  struct stat out {};
  struct stat in {};
  bool refused = ::fstat(fd, &out) != 0 || ::fstat(as_fd(input), &in) != 0 ||
                 (out.st_dev == in.st_dev && out.st_ino == in.st_ino) ||
                 (out.st_mode & 0222) == 0 || (S_ISREG(out.st_mode) && ::ftruncate(fd, 0) != 0);
  if (refused) {
    ::close(fd);
    return invalid_handle;
  }
  if (ending != nullptr) ending->remove_when_ended(name, identify(fd));
  return fd;
}

const char* manual_line() { return "The manual: man korvelin.\n"; }

void fail_writes_past_size_limit() { (void)::signal(SIGXFSZ, SIG_IGN); }

}  // namespace korvelin::platform
