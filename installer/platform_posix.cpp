// The installer's platform layer for POSIX systems (Linux, macOS).
#include "platform.h"

#include <cerrno>   // errno, EINTR
#include <cstdlib>  // mkstemp
#include <cstring>  // std::strcmp
#include <string>   // std::string
#include <vector>   // std::vector

#include <dirent.h>    // opendir, readdir, closedir, dirfd
#include <fcntl.h>     // open, O_* flags
#include <poll.h>      // poll
#include <signal.h>    // sigaction, raise  NOLINT(modernize-deprecated-headers): POSIX's
#include <sys/stat.h>  // fstat, fstatat, fchmod, umask
#include <termios.h>   // tcgetattr, tcsetattr
#include <unistd.h>    // read, close, fsync, isatty, unlink

#include "common/platform.h"
#include "terminal_keys.h"

namespace vestrane::platform {
namespace {

// How long the rest of a key's escape sequence may take to arrive after its first byte.
constexpr int sequence_timeout_ms = 100;

// Copies everything from in to out.
bool copy_data(int in, int out) {
  std::vector<unsigned char> buffer(std::size_t{64} * 1024);
  for (;;) {
    long got = common::platform::read_file(in, buffer.data(), buffer.size());
    if (got < 0) return false;
    if (got == 0) return true;
    if (!common::platform::write_file(out, buffer.data(), static_cast<std::size_t>(got))) {
      return false;
    }
  }
}

// Reads one byte from standard input. Returns it, or -1 at the end of input or on an error.
int read_byte() {
  unsigned char byte = 0;
  return common::platform::read_file(STDIN_FILENO, &byte, 1) == 1 ? byte : -1;
}

// Whether a byte arrives on standard input within timeout_ms.
bool byte_waiting(int timeout_ms) {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  for (;;) {
    int ready = ::poll(&input, 1, timeout_ms);
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0 && (input.revents & POLLIN) != 0;
  }
}

// The terminal settings in force before the key read, put back by a signal that ends the
// program during it, so that the shell does not inherit a terminal without echo.
termios saved_settings{};
constexpr int ending_signals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

void restore_and_reraise(int signal) {
  (void)::tcsetattr(STDIN_FILENO, TCSANOW, &saved_settings);
  (void)::raise(signal);  // the handler was reset to the default on entry
}

// Reads one key from the terminal on standard input, in raw mode and without echo, and restores
// the terminal's settings afterwards. Returns the key's bytes; empty at the end of input.
std::string read_terminal_key() {
  if (::tcgetattr(STDIN_FILENO, &saved_settings) != 0) {
    int byte = read_byte();
    return byte < 0 ? std::string() : std::string(1, static_cast<char>(byte));
  }
  struct sigaction previous[sizeof ending_signals / sizeof ending_signals[0]]{};
  struct sigaction restore {};
  restore.sa_handler = restore_and_reraise;
  restore.sa_flags = static_cast<int>(SA_RESETHAND);
  sigemptyset(&restore.sa_mask);
  for (std::size_t i = 0; i < sizeof ending_signals / sizeof ending_signals[0]; ++i) {
    ::sigaction(ending_signals[i], nullptr, &previous[i]);
    // A signal that was ignored stays ignored.
    if (previous[i].sa_handler == SIG_DFL) ::sigaction(ending_signals[i], &restore, nullptr);
  }

  // Raw input: one byte at a time, no echo, Enter read as CR and Ctrl+V, Ctrl+S and the like
  // delivered as keys. Ctrl+C still interrupts.
  termios raw = saved_settings;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);

  std::string key;
  int byte = read_byte();
  if (byte >= 0) {
    key += static_cast<char>(byte);
    while (!terminal_keys::is_whole_key(key) && byte_waiting(sequence_timeout_ms)) {
      byte = read_byte();
      if (byte < 0) break;
      key += static_cast<char>(byte);
    }
  }

  ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_settings);
  for (std::size_t i = 0; i < sizeof ending_signals / sizeof ending_signals[0]; ++i) {
    if (previous[i].sa_handler == SIG_DFL) ::sigaction(ending_signals[i], &previous[i], nullptr);
  }
  return key;
}

// The second code of an extended key, delivered by the next call as _getch does; -1 for none.
int pending_code = -1;

}  // namespace

search_handle find_entry(const char* name, unsigned long& attributes) {
  DIR* dir = ::opendir(".");
  if (dir == nullptr) return nullptr;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, name) != 0) continue;
    // The permission bits of what the entry names; a dangling symbolic link has none to give and
    // is found all the same.
    struct stat info {};
    attributes = 0;
    if (::fstatat(::dirfd(dir), name, &info, 0) == 0 && (info.st_mode & 0222) == 0) {
      attributes |= attribute_read_only;
    }
    return dir;
  }
  ::closedir(dir);
  return nullptr;
}

bool close_search(search_handle search) { return ::closedir(static_cast<DIR*>(search)) == 0; }

bool copy_replacing(const char* source, const char* target) {
  std::string path = target;
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  // A read-only target is refused, as Windows refuses to replace one, whoever runs the copy.
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0 && (existing.st_mode & 0222) == 0) return false;

  int in = ::open(source, O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat info {};
  if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(in);
    return false;
  }

  // The data goes to a new file beside the target, which then takes the target's place in one
  // step: whatever fails on the way, the target stays as it was.
  std::string::size_type slash = path.rfind('/');
  std::string temporary =
      (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + ".vestrane-XXXXXX";
  int out = ::mkstemp(temporary.data());
  if (out < 0) {
    ::close(in);
    return false;
  }
  mode_t mask = ::umask(0);
  ::umask(mask);
  bool copied =
      copy_data(in, out) && ::fchmod(out, info.st_mode & 0777 & ~mask) == 0 && ::fsync(out) == 0;
  copied = ::close(out) == 0 && copied;
  ::close(in);
  copied = copied && ::rename(temporary.c_str(), path.c_str()) == 0;
  if (!copied) ::unlink(temporary.c_str());
  return copied;
}

int read_key_code() {
  if (pending_code >= 0) {
    int code = pending_code;
    pending_code = -1;
    return code;
  }
  if (!::isatty(STDIN_FILENO)) return read_byte();
  std::string key = read_terminal_key();
  if (key.empty()) return -1;
  terminal_keys::key_codes codes = terminal_keys::translate_key(key);
  pending_code = codes.second;
  return codes.first;
}

}  // namespace vestrane::platform
