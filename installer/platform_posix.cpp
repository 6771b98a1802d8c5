// The installer's platform layer for POSIX systems (Linux, macOS).
#include <dirent.h>  // opendir, readdir, closedir, dirfd
#include <fcntl.h>   // open, O_* flags
#include <poll.h>    // poll
#include <signal.h>  // sigaction, sigprocmask, raise  NOLINT(modernize-deprecated-headers): POSIX's
#include <sys/stat.h>  // fstat, fstatat, fchmod, umask
#include <termios.h>   // tcgetattr, tcsetattr
#include <unistd.h>    // read, write, close, fsync, isatty, unlink

#include <atomic>   // std::atomic
#include <cerrno>   // errno, EINTR
#include <cstdlib>  // getenv, system, mkstemp
#include <cstring>  // std::strcmp
#include <string>   // std::string
#include <vector>   // std::vector

#include "platform.h"
#include "terminal_keys.h"

namespace vestrane::platform {
namespace {

// How long the rest of a key's escape sequence may take to arrive after its first byte.
constexpr int kSequenceTimeoutMs = 100;

bool GetEnvironment(const char* name, std::string* value) {
  const char* text = std::getenv(name);
  if (text == nullptr) return false;
  *value = text;
  return true;
}

SearchHandle FindEntry(const char* name, unsigned long* attributes) {
  DIR* dir = ::opendir(".");
  if (dir == nullptr) return nullptr;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, name) != 0) continue;
    // The permission bits of what the entry names; a dangling symbolic link has none to give and
    // is found all the same.
    struct stat info {};
    *attributes = 0;
    if (::fstatat(::dirfd(dir), name, &info, 0) == 0 && (info.st_mode & 0222) == 0) {
      *attributes |= ATTRIBUTE_READ_ONLY;
    }
    return dir;
  }
  ::closedir(dir);
  return nullptr;
}

bool CloseSearch(SearchHandle search) { return ::closedir(static_cast<DIR*>(search)) == 0; }

// Writes all size bytes, retrying short writes.
bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t put = ::write(fd, data, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

// Copies everything from in to out.
bool CopyData(int in, int out) {
  std::vector<char> buffer(std::size_t{64} * 1024);
  for (;;) {
    ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) return true;
    if (!WriteAll(out, buffer.data(), static_cast<std::size_t>(got))) return false;
  }
}

// The signals whose default action ends the process and that a handler can catch: those sent by
// a user or the system (kill, the terminal's interrupt and quit keys, a hang-up, timers, the file
// size limit) and those of a fault.
std::vector<int> EndingSignals() {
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
class EndingSignalHandlers {
 public:
  explicit EndingSignalHandlers(void (*handler)(int)) : signals_(EndingSignals()) {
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
  ~EndingSignalHandlers() {
    for (std::size_t i = 0; i < signals_.size(); ++i) {
      if (previous_[i].sa_handler == SIG_DFL) ::sigaction(signals_[i], &previous_[i], nullptr);
    }
  }
  EndingSignalHandlers(const EndingSignalHandlers&) = delete;
  EndingSignalHandlers& operator=(const EndingSignalHandlers&) = delete;

  // The signals concerned, to block them while the state the handler reads changes.
  const sigset_t& Signals() const { return set_; }

 private:
  std::vector<int> signals_;
  std::vector<struct sigaction> previous_;
  sigset_t set_{};
};

// Holds back the given signals while it lives; one that arrives meanwhile is delivered after.
class SignalsHeld {
 public:
  explicit SignalsHeld(const sigset_t& signals) { ::sigprocmask(SIG_BLOCK, &signals, &before_); }
  ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t before_{};
};

// The temporary file of a copy under way, removed by a signal that ends the program meanwhile;
// nullptr when there is none. Set and cleared with the signals held back.
std::atomic<const char*> temporaryInUse{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free, "read in a signal handler");

void RemoveTemporaryAndReraise(int signal) {
  const char* temporary = temporaryInUse.load();
  if (temporary != nullptr) (void)::unlink(temporary);
  (void)::raise(signal);  // the handler was reset to the default on entry
}

bool CopyReplacing(const char* source, const char* target) {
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
  EndingSignalHandlers cleanup(RemoveTemporaryAndReraise);
  int out = -1;
  {
    SignalsHeld held(cleanup.Signals());
    out = ::mkstemp(temporary.data());
    if (out >= 0) temporaryInUse.store(temporary.c_str());
  }
  if (out < 0) {
    ::close(in);
    return false;
  }
  // The template gets the permissions of a newly created file, whatever the source's were, so
  // that the next run can replace it.
  mode_t mask = ::umask(0);
  ::umask(mask);
  bool copied = CopyData(in, out) && ::fchmod(out, 0666 & ~mask) == 0 && ::fsync(out) == 0;
  copied = ::close(out) == 0 && copied;
  ::close(in);
  SignalsHeld held(cleanup.Signals());
  copied = copied && ::rename(temporary.c_str(), path.c_str()) == 0;
  if (!copied) ::unlink(temporary.c_str());
  temporaryInUse.store(nullptr);
  return copied;
}

// Reads one byte from standard input. Returns it, or -1 at the end of input or on an error.
int ReadByte() {
  unsigned char byte = 0;
  for (;;) {
    ssize_t got = ::read(STDIN_FILENO, &byte, 1);
    if (got == 1) return byte;
    if (got < 0 && errno == EINTR) continue;
    return -1;
  }
}

// Whether a byte arrives on standard input within timeoutMs.
bool ByteWaiting(int timeoutMs) {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  for (;;) {
    int ready = ::poll(&input, 1, timeoutMs);
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0 && (input.revents & POLLIN) != 0;
  }
}

// The terminal settings in force before the key read, put back by a signal that ends the
// program during it, so that the shell does not inherit a terminal without echo; and the raw
// settings of the read, entered again when the program continues after a stop.
termios savedSettings{};
termios rawSettings{};

void RestoreTerminalAndReraise(int signal) {
  (void)::tcsetattr(STDIN_FILENO, TCSANOW, &savedSettings);
  (void)::raise(signal);  // the handler was reset to the default on entry
}

void ReenterRawMode(int /*signal*/) {
  int saved = errno;
  (void)::tcsetattr(STDIN_FILENO, TCSANOW, &rawSettings);
  errno = saved;
}

// Reads one key from the terminal on standard input, in raw mode and without echo, and restores
// the terminal's settings afterwards. Returns the key's bytes; empty at the end of input.
std::string ReadTerminalKey() {
  if (::tcgetattr(STDIN_FILENO, &savedSettings) != 0) {
    int byte = ReadByte();
    return byte < 0 ? std::string() : std::string(1, static_cast<char>(byte));
  }
  // Raw input: one byte at a time, no echo, Enter read as CR and Ctrl+V, Ctrl+S and the like
  // delivered as keys. Ctrl+Z is a key too (26, as on Windows), not a stop; Ctrl+C still
  // interrupts.
  rawSettings = savedSettings;
  rawSettings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
  rawSettings.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
  rawSettings.c_cc[VMIN] = 1;
  rawSettings.c_cc[VTIME] = 0;
  rawSettings.c_cc[VSUSP] = _POSIX_VDISABLE;
#ifdef VDSUSP
  rawSettings.c_cc[VDSUSP] = _POSIX_VDISABLE;
#endif

  EndingSignalHandlers restore(RestoreTerminalAndReraise);
  // A stop by other means (kill -STOP, or SIGTSTP sent by a program) hands the terminal to the
  // shell, which sets it up for itself; when the program goes on, so does its raw mode.
  struct sigaction continued {};
  struct sigaction previousContinued {};
  continued.sa_handler = ReenterRawMode;
  continued.sa_flags = SA_RESTART;
  sigemptyset(&continued.sa_mask);
  ::sigaction(SIGCONT, &continued, &previousContinued);
  ::tcsetattr(STDIN_FILENO, TCSANOW, &rawSettings);

  std::string key;
  int byte = ReadByte();
  if (byte >= 0) {
    key += static_cast<char>(byte);
    while (!terminal_keys::IsWholeKey(key) && ByteWaiting(kSequenceTimeoutMs)) {
      byte = ReadByte();
      if (byte < 0) break;
      key += static_cast<char>(byte);
    }
  }

  {
    SignalsHeld held(restore.Signals());
    ::sigaction(SIGCONT, &previousContinued, nullptr);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &savedSettings);
  }
  return key;
}

// The second code of an extended key, delivered by the next call as _getch does; -1 for none.
int pendingCode = -1;

int ReadKeyCode() {
  if (pendingCode >= 0) {
    int code = pendingCode;
    pendingCode = -1;
    return code;
  }
  if (!::isatty(STDIN_FILENO)) return ReadByte();
  std::string key = ReadTerminalKey();
  if (key.empty()) return -1;
  terminal_keys::KeyCodes codes = terminal_keys::TranslateKey(key);
  pendingCode = codes.second;
  return codes.first;
}

// The import is handed to the command interpreter by design.
int RunCommand(const char* commandLine) {
  return std::system(commandLine);  // NOLINT(cert-env33-c)
}

constexpr Ops kSystemOps = {GetEnvironment, FindEntry,   CloseSearch,
                            CopyReplacing,  ReadKeyCode, RunCommand};

}  // namespace

const Ops& SystemOps() { return kSystemOps; }

void SetBinaryConsole() {}

}  // namespace vestrane::platform
