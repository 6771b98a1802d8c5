// The installer's platform layer for POSIX systems (Linux, macOS).
#include "platform.h"

#include <atomic>   // std::atomic
#include <cerrno>   // errno, EINTR
#include <cstdlib>  // getenv, mkstemp
#include <cstring>  // std::strcmp
#include <string>   // std::string
#include <vector>   // std::vector

#include <dirent.h>  // opendir, readdir, closedir, dirfd
#include <fcntl.h>   // open, O_* flags
#include <poll.h>    // poll
#include <signal.h>  // sigaction, sigprocmask, raise  NOLINT(modernize-deprecated-headers): POSIX's
#include <sys/stat.h>  // fstat, fstatat, fchmod, umask
#include <termios.h>   // tcgetattr, tcsetattr
#include <unistd.h>    // close, fsync, isatty, unlink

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

// The signals whose default action ends the process and that a handler can catch: those sent by
// a user or the system (kill, the terminal's interrupt and quit keys, a hang-up, timers, the file
// size limit) and those of a fault.
std::vector<int> ending_signals() {
  std::vector<int> signals = {SIGABRT, SIGALRM, SIGBUS,    SIGFPE,  SIGHUP, SIGILL,  SIGINT,
                              SIGPIPE, SIGPROF, SIGQUIT,   SIGSEGV, SIGSYS, SIGTERM, SIGTRAP,
                              SIGUSR1, SIGUSR2, SIGVTALRM, SIGXCPU, SIGXFSZ};
#ifdef SIGPOLL
  signals.push_back(SIGPOLL);
#endif
#ifdef SIGSTKFLT
  signals.push_back(SIGSTKFLT);
#endif
#ifdef SIGPWR
  signals.push_back(SIGPWR);
#endif
#ifdef SIGRTMIN
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) signals.push_back(signal);
#endif
  return signals;
}

// While it lives, a signal that would end the process runs handler first. The handler is reset to
// the default action on entry and ends with raise, so that the process then ends as it would
// have, by the same signal. A signal that is ignored, or that has a handler of its own already,
// is left as it is.
class ending_signal_handlers {
 public:
  explicit ending_signal_handlers(void (*handler)(int)) : signals_(ending_signals()) {
    sigemptyset(&set_);
    for (int signal : signals_) sigaddset(&set_, signal);
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = static_cast<int>(SA_RESETHAND);
    action.sa_mask = set_;  // one cleanup at a time
    previous_.resize(signals_.size());
    for (std::size_t i = 0; i < signals_.size(); ++i) {
      ::sigaction(signals_[i], nullptr, &previous_[i]);
      if (previous_[i].sa_handler == SIG_DFL) ::sigaction(signals_[i], &action, nullptr);
    }
  }
  ~ending_signal_handlers() {
    for (std::size_t i = 0; i < signals_.size(); ++i) {
      if (previous_[i].sa_handler == SIG_DFL) ::sigaction(signals_[i], &previous_[i], nullptr);
    }
  }
  ending_signal_handlers(const ending_signal_handlers&) = delete;
  ending_signal_handlers& operator=(const ending_signal_handlers&) = delete;

  // The signals concerned, to block them while the state the handler reads changes.
  const sigset_t& signals() const { return set_; }

 private:
  std::vector<int> signals_;
  std::vector<struct sigaction> previous_;
  sigset_t set_{};
};

// Holds back the given signals while it lives; one that arrives meanwhile is delivered after.
class signals_held {
 public:
  explicit signals_held(const sigset_t& signals) { ::sigprocmask(SIG_BLOCK, &signals, &before_); }
  ~signals_held() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }
  signals_held(const signals_held&) = delete;
  signals_held& operator=(const signals_held&) = delete;

 private:
  sigset_t before_{};
};

// The temporary file of a copy under way, removed by a signal that ends the program meanwhile;
// nullptr when there is none. Set and cleared with the signals held back.
std::atomic<const char*> temporary_in_use{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free, "read in a signal handler");

void remove_temporary_and_reraise(int signal) {
  const char* temporary = temporary_in_use.load();
  if (temporary != nullptr) (void)::unlink(temporary);
  (void)::raise(signal);  // the handler was reset to the default on entry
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
// program during it, so that the shell does not inherit a terminal without echo; and the raw
// settings of the read, entered again when the program continues after a stop.
termios saved_settings{};
termios raw_settings{};

void restore_terminal_and_reraise(int signal) {
  (void)::tcsetattr(STDIN_FILENO, TCSANOW, &saved_settings);
  (void)::raise(signal);  // the handler was reset to the default on entry
}

void reenter_raw_mode(int /*signal*/) {
  int saved = errno;
  (void)::tcsetattr(STDIN_FILENO, TCSANOW, &raw_settings);
  errno = saved;
}

// Reads one key from the terminal on standard input, in raw mode and without echo, and restores
// the terminal's settings afterwards. Returns the key's bytes; empty at the end of input.
std::string read_terminal_key() {
  if (::tcgetattr(STDIN_FILENO, &saved_settings) != 0) {
    int byte = read_byte();
    return byte < 0 ? std::string() : std::string(1, static_cast<char>(byte));
  }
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

  ending_signal_handlers restore(restore_terminal_and_reraise);
  // A stop by other means (kill -STOP, or SIGTSTP sent by a program) hands the terminal to the
  // shell, which sets it up for itself; when the program goes on, so does its raw mode.
  struct sigaction continued {};
  struct sigaction previous_continued {};
  continued.sa_handler = reenter_raw_mode;
  continued.sa_flags = SA_RESTART;
  sigemptyset(&continued.sa_mask);
  ::sigaction(SIGCONT, &continued, &previous_continued);
  ::tcsetattr(STDIN_FILENO, TCSANOW, &raw_settings);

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

  {
    signals_held held(restore.signals());
    ::sigaction(SIGCONT, &previous_continued, nullptr);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_settings);
  }
  return key;
}

// The second code of an extended key, delivered by the next call as _getch does; -1 for none.
int pending_code = -1;

}  // namespace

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
  ending_signal_handlers cleanup(remove_temporary_and_reraise);
  int out = -1;
  {
    signals_held held(cleanup.signals());
    out = ::mkstemp(temporary.data());
    if (out >= 0) temporary_in_use.store(temporary.c_str());
  }
  if (out < 0) {
    ::close(in);
    return false;
  }
  // The template gets the permissions of a newly created file, whatever the source's were, so
  // that the next run can replace it.
  mode_t mask = ::umask(0);
  ::umask(mask);
  bool copied = copy_data(in, out) && ::fchmod(out, 0666 & ~mask) == 0 && ::fsync(out) == 0;
  copied = ::close(out) == 0 && copied;
  ::close(in);
  signals_held held(cleanup.signals());
  copied = copied && ::rename(temporary.c_str(), path.c_str()) == 0;
  if (!copied) ::unlink(temporary.c_str());
  temporary_in_use.store(nullptr);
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
