// The installer's platform layer for POSIX systems (Linux, macOS).
#include "platform_posix.h"

#include <cerrno>       // errno, EINTR, EAGAIN, ENOENT, ENOMEM
#include <cstdlib>      // getenv, mkstemp
#include <cstring>      // std::strcmp, std::strerror
#include <new>          // std::bad_alloc
#include <optional>     // std::optional
#include <string>       // std::string
#include <string_view>  // std::string_view
#include <vector>       // std::vector

#include <dirent.h>    // opendir, readdir, closedir, dirfd
#include <fcntl.h>     // open, O_* flags
#include <poll.h>      // poll
#include <signal.h>    // sigaction, sigprocmask  NOLINT(modernize-deprecated-headers): POSIX's
#include <sys/stat.h>  // fstat, fstatat, fchmod, umask
#include <termios.h>   // tcgetattr, tcsetattr
#include <unistd.h>    // close, fsync, isatty, unlink, tcgetpgrp, getpgrp, getcwd

#include "common/platform.h"
#include "terminal_keys.h"
#include "vestrane_platform.h"

namespace vestrane::platform {

namespace posix {

common::system_call<int(DIR*)> closedir{::closedir};
common::system_call<int(int)> fsync{::fsync};

}  // namespace posix

namespace {

// How long the rest of a key's escape sequence may take to arrive after its first byte.
constexpr int sequence_timeout_ms = 100;

// Copies everything from in to out. After a failure, errno holds its reason and write_failed
// tells whether it was the writing.
bool copy_data(int in, int out, bool& write_failed) {
  std::vector<unsigned char> buffer(std::size_t{64} * 1024);
  for (;;) {
    long got = common::platform::read_file(in, buffer.data(), buffer.size());
    if (got < 0) return false;
    if (got == 0) return true;
    if (!common::platform::write_file(out, buffer.data(), static_cast<std::size_t>(got))) {
      write_failed = true;
      return false;
    }
  }
}

// Reads one byte from standard input. Returns it, or -1 at the end of input or on an error. An
// input left non-blocking (as a program that crashed can leave a terminal) is waited on all the
// same: no byte yet is not the end.
int read_byte() {
  unsigned char byte = 0;
  for (;;) {
    const long got = common::platform::read_file(STDIN_FILENO, &byte, 1);
    if (got == 1) return byte;
    if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return -1;
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (::poll(&input, 1, -1) < 0 && errno != EINTR) return -1;
  }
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

// The system's words for an error number.
std::string reason_of(int error) {
  return common::platform::error_text(static_cast<common::platform::error_code>(error));
}

// The path of name in the current directory, as the user would give it.
std::string in_current_directory(const char* name) {
  std::string folder(256, '\0');
  while (::getcwd(folder.data(), folder.size()) == nullptr) {
    if (errno != ERANGE) return name;
    folder.resize(folder.size() * 2);
  }
  folder.resize(std::strlen(folder.c_str()));
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder + name;
}

// The folder part of a path ("." for none).
std::string folder_of(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// While it lives, a file size limit makes a write fail (EFBIG) instead of ending the program.
class file_size_limit_fails_writes {
 public:
  file_size_limit_fails_writes() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, &before_);
  }
  ~file_size_limit_fails_writes() { ::sigaction(SIGXFSZ, &before_, nullptr); }
  file_size_limit_fails_writes(const file_size_limit_fails_writes&) = delete;
  file_size_limit_fails_writes& operator=(const file_size_limit_fails_writes&) = delete;

 private:
  struct sigaction before_ {};
};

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

// The calls themselves (vestrane_platform.h).
namespace real {

bool get_environment(const char* name, std::string& value) {
  const char* text = std::getenv(name);
  if (text == nullptr) return false;
  value = text;
  return true;
}

search_handle find_entry(const char* name, unsigned long& attributes, failure& why) {
  why.subject = in_current_directory(name);
  DIR* dir = ::opendir(".");
  if (dir == nullptr) {
    why.reason = reason_of(errno);
    return nullptr;
  }
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, name) != 0) continue;
    // The permission bits of what the entry names; a dangling symbolic link has none to give and
    // is found all the same.
    struct stat info {};
    attributes = 0;
    if (::fstatat(::dirfd(dir), name, &info, 0) == 0 && (info.st_mode & 0222) == 0) {
      attributes |= attribute_read_only;
      why.reason = "read-only (no write permission)";
    }
    return dir;
  }
  why.reason = reason_of(errno != 0 ? errno : ENOENT);
  (void)posix::closedir(dir);
  return nullptr;
}

bool close_search(search_handle search, failure& why) {
  if (posix::closedir(static_cast<DIR*>(search)) == 0) return true;
  why.reason = reason_of(errno);
  return false;
}

// copy_replacing with its steps: what fails leaves its name in why.subject and the system's reason.
bool copy_file(const char* source, const std::string& path, failure& why) {
  // Takes the error number before anything can change errno.
  const auto fail = [&why](const char* subject, int error) {
    why.subject = subject;
    why.reason = reason_of(error);
    return false;
  };
  const auto not_regular = [&why](const char* subject) {
    why.subject = subject;
    why.reason = "not a regular file";
    return false;
  };
  // A read-only target is refused, as Windows refuses to replace one, whoever runs the copy.
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0 && (existing.st_mode & 0222) == 0) {
    return fail(path.c_str(), EACCES);
  }

  // Only a regular file is copied. What the source is gets checked before it is opened, and again
  // on the open file, which is opened without waiting: a FIFO, a device or a socket is refused
  // and never waited on.
  struct stat info {};
  if (::stat(source, &info) != 0) return fail(source, errno);
  if (S_ISDIR(info.st_mode)) return fail(source, EISDIR);
  if (!S_ISREG(info.st_mode)) return not_regular(source);
  int in = ::open(source, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (in < 0) return fail(source, errno);
  if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(in);
    return not_regular(source);
  }

  // The data goes to a new file beside the target, which then takes the target's place in one
  // step: whatever fails on the way, the target stays as it was. A signal that ends the program
  // meanwhile removes the new file first.
  const std::string folder = folder_of(path);
  std::string temporary = (folder == "." ? std::string() : folder + "/") + ".vestrane-XXXXXX";
  common::platform::ending_cleanup cleanup;
  int out = -1;
  {
    const common::platform::endings_held held;
    out = ::mkstemp(temporary.data());
    if (out >= 0) cleanup.remove_when_ended(temporary.c_str(), common::platform::identify(out));
  }
  if (out < 0) {
    const int error = errno;
    ::close(in);
    // Most often there is no ShellNew folder: then the folder is what is missing.
    return fail(folder.c_str(), error);
  }
  // The template gets the permissions of a newly created file, whatever the source's were, so
  // that the next run can replace it.
  mode_t mask = ::umask(0);
  ::umask(mask);
  // What failed, and errno's value then. Nothing is allocated until the new file is gone.
  const char* failed = nullptr;
  int error = 0;
  const auto note = [&failed, &error](const char* subject, int number) {
    if (failed != nullptr) return;
    failed = subject;
    error = number;
  };
  try {
    bool write_failed = false;
    if (!copy_data(in, out, write_failed)) note(write_failed ? path.c_str() : source, errno);
  } catch (const std::bad_alloc&) {
    note(path.c_str(), ENOMEM);
  }
  if (failed == nullptr && (::fchmod(out, 0666 & ~mask) != 0 || posix::fsync(out) != 0)) {
    note(path.c_str(), errno);
  }
  if (::close(out) != 0) note(path.c_str(), errno);
  ::close(in);
  {
    const common::platform::endings_held held;
    if (failed == nullptr && ::rename(temporary.c_str(), path.c_str()) != 0) {
      note(path.c_str(), errno);
    }
    if (failed != nullptr) ::unlink(temporary.c_str());
    cleanup.keep_file();
  }
  return failed == nullptr || fail(failed, error);
}

bool copy_replacing(const char* source, const char* target, failure& why) {
  try {
    std::string path = target;
    for (char& c : path) {
      if (c == '\\') c = '/';
    }
    // SIGXFSZ is ignored before the clean-up's handlers are set, which leave an ignored signal
    // alone.
    const file_size_limit_fails_writes size_limit;
    return copy_file(source, path, why);
  } catch (const std::bad_alloc&) {
    why.subject = target;
    why.reason = reason_of(ENOMEM);
    return false;
  }
}

void let_broken_pipes_fail() { (void)::signal(SIGPIPE, SIG_IGN); }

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

std::string_view out_of_memory_reason() { return std::strerror(ENOMEM); }

std::string_view manual_pointer() { return "The manual: man vestrane."; }

}  // namespace vestrane::platform
