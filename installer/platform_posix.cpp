// The installer's platform layer for POSIX systems (Linux, macOS).
#include "platform_posix.h"

#include <cerrno>    // errno, EINTR
#include <cstdlib>   // getenv, mkstemp
#include <cstring>   // std::strcmp
#include <optional>  // std::optional
#include <string>    // std::string
#include <vector>    // std::vector

#include <dirent.h>    // opendir, readdir, closedir, dirfd
#include <fcntl.h>     // open, O_* flags
#include <poll.h>      // poll
#include <signal.h>    // sigaction, sigprocmask  NOLINT(modernize-deprecated-headers): POSIX's
#include <sys/stat.h>  // fstat, fstatat, fchmod, umask
#include <termios.h>   // tcgetattr, tcsetattr
#include <unistd.h>    // close, fsync, isatty, unlink, tcgetpgrp, getpgrp

#include "common/platform.h"
#include "platform.h"
#include "terminal_keys.h"

namespace vestrane::platform {

namespace posix {

common::system_call<int(DIR*)> closedir{::closedir};
common::system_call<int(int)> fsync{::fsync};

}  // namespace posix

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

// The key session on a terminal: the settings in force before it, put back at its end and by a
// signal that ends the program meanwhile, so that the shell does not inherit a terminal without
// echo; and its raw settings, entered again when the program continues after a stop.
bool raw_session = false;
termios saved_settings{};
termios raw_settings{};
std::optional<common::platform::ending_cleanup> terminal_cleanup;
struct sigaction previous_continued {};

// Sets the terminal's settings from a signal handler. SIGTTOU is held back meanwhile: from the
// background the call would otherwise stop the program inside its handler, where no one could
// end it short of SIGKILL.
void set_terminal_from_handler(const termios& settings) {
  sigset_t ttou;
  sigset_t before;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  ::sigprocmask(SIG_BLOCK, &ttou, &before);
  (void)::tcsetattr(STDIN_FILENO, TCSANOW, &settings);
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

void restore_terminal() { set_terminal_from_handler(saved_settings); }

// A stop by other means (kill -STOP, or SIGTSTP sent by a program) hands the terminal to the
// shell, which sets it up for itself; when the program goes on in the foreground, so does its
// raw mode. Continued in the background (bg, or the CONT that follows kill's TERM), it leaves the
// shell's terminal alone. A terminal that is not the program's controlling one (no foreground
// group to ask for) knows no background.
void reenter_raw_mode(int /*signal*/) {
  int saved = errno;
  const pid_t foreground = ::tcgetpgrp(STDIN_FILENO);
  if (foreground < 0 || foreground == ::getpgrp()) set_terminal_from_handler(raw_settings);
  errno = saved;
}

// Reads one key from the terminal on standard input, in the raw mode of the key session. Returns
// the key's bytes; empty at the end of input.
std::string read_terminal_key() {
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
  return key;
}

// The second code of an extended key, delivered by the next call as _getch does; -1 for none.
int pending_code = -1;

}  // namespace

// The calls themselves, reached through the system_call objects at the end.
namespace real {

bool get_environment(const char* name, std::string& value) {
  const char* text = std::getenv(name);
  if (text == nullptr) return false;
  value = text;
  return true;
}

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
  (void)posix::closedir(dir);
  return nullptr;
}

bool close_search(search_handle search) { return posix::closedir(static_cast<DIR*>(search)) == 0; }

bool copy_replacing(const char* source, const char* target) {
  std::string path = target;
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  // A read-only target is refused, as Windows refuses to replace one, whoever runs the copy.
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0 && (existing.st_mode & 0222) == 0) return false;

  // Only a regular file is copied. What the source is gets checked before it is opened, and again
  // on the open file, which is opened without waiting: a FIFO, a device or a socket is refused
  // and never waited on.
  struct stat info {};
  if (::stat(source, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  int in = ::open(source, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (in < 0) return false;
  if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(in);
    return false;
  }

  // The data goes to a new file beside the target, which then takes the target's place in one
  // step: whatever fails on the way, the target stays as it was. A signal that ends the program
  // meanwhile removes the new file first.
  std::string::size_type slash = path.rfind('/');
  std::string temporary =
      (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + ".vestrane-XXXXXX";
  common::platform::ending_cleanup cleanup;
  int out = -1;
  {
    const common::platform::endings_held held;
    out = ::mkstemp(temporary.data());
    if (out >= 0) cleanup.remove_when_ended(temporary.c_str(), common::platform::identify(out));
  }
  if (out < 0) {
    ::close(in);
    return false;
  }
  // The template gets the permissions of a newly created file, whatever the source's were, so
  // that the next run can replace it.
  mode_t mask = ::umask(0);
  ::umask(mask);
  bool copied = copy_data(in, out) && ::fchmod(out, 0666 & ~mask) == 0 && posix::fsync(out) == 0;
  copied = ::close(out) == 0 && copied;
  ::close(in);
  const common::platform::endings_held held;
  copied = copied && ::rename(temporary.c_str(), path.c_str()) == 0;
  if (!copied) ::unlink(temporary.c_str());
  cleanup.keep_file();
  return copied;
}

void begin_keys() {
  if (!::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &saved_settings) != 0) return;
  // Raw input: one byte at a time, no echo, Enter read as CR and Ctrl+V, Ctrl+S and the like
  // delivered as keys. Ctrl+Z is a key too (26, as on Windows), not a stop; Ctrl+C still
  // interrupts.
  raw_settings = saved_settings;
  raw_settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
  raw_settings.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
  raw_settings.c_cc[VMIN] = 1;
  raw_settings.c_cc[VTIME] = 0;
  raw_settings.c_cc[VSUSP] = _POSIX_VDISABLE;
#ifdef VDSUSP
  raw_settings.c_cc[VDSUSP] = _POSIX_VDISABLE;
#endif

  terminal_cleanup.emplace(restore_terminal);
  struct sigaction continued {};
  continued.sa_handler = reenter_raw_mode;
  continued.sa_flags = SA_RESTART;
  sigemptyset(&continued.sa_mask);
  ::sigaction(SIGCONT, &continued, &previous_continued);
  ::tcsetattr(STDIN_FILENO, TCSANOW, &raw_settings);
  raw_session = true;
}

void end_keys() {
  if (!raw_session) return;
  {
    const common::platform::endings_held held;
    ::sigaction(SIGCONT, &previous_continued, nullptr);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_settings);
    raw_session = false;
  }
  terminal_cleanup.reset();
}

int read_key_code() {
  if (pending_code >= 0) {
    int code = pending_code;
    pending_code = -1;
    return code;
  }
  if (!raw_session) return read_byte();
  std::string key = read_terminal_key();
  if (key.empty()) return -1;
  terminal_keys::key_codes codes = terminal_keys::translate_key(key);
  pending_code = codes.second;
  return codes.first;
}

}  // namespace real

common::system_call<bool(const char*, std::string&)> get_environment{real::get_environment};
common::system_call<search_handle(const char*, unsigned long&)> find_entry{real::find_entry};
common::system_call<bool(search_handle)> close_search{real::close_search};
common::system_call<bool(const char*, const char*)> copy_replacing{real::copy_replacing};
common::system_call<void()> begin_keys{real::begin_keys};
common::system_call<void()> end_keys{real::end_keys};
common::system_call<int()> read_key_code{real::read_key_code};

}  // namespace vestrane::platform
