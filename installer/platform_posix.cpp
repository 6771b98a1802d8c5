// The installer's platform layer for POSIX systems (Linux, macOS).
#include <dirent.h>    // opendir, readdir, closedir, dirfd
#include <fcntl.h>     // open, O_* flags
#include <poll.h>      // poll
#include <signal.h>    // sigaction, raise
#include <sys/stat.h>  // fstat, fstatat, fchmod, umask
#include <termios.h>   // tcgetattr, tcsetattr
#include <unistd.h>    // read, write, close, fsync, isatty, unlink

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
  std::vector<char> buffer(64 * 1024);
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

bool CopyReplacing(const char* source, const char* target) {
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
      CopyData(in, out) && ::fchmod(out, info.st_mode & 0777 & ~mask) == 0 && ::fsync(out) == 0;
  copied = ::close(out) == 0 && copied;
  ::close(in);
  copied = copied && ::rename(temporary.c_str(), path.c_str()) == 0;
  if (!copied) ::unlink(temporary.c_str());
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
// program during it, so that the shell does not inherit a terminal without echo.
termios savedSettings{};
constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

void RestoreAndReraise(int signal) {
  ::tcsetattr(STDIN_FILENO, TCSANOW, &savedSettings);
  ::raise(signal);  // the handler was reset to the default on entry
}

// Reads one key from the terminal on standard input, in raw mode and without echo, and restores
// the terminal's settings afterwards. Returns the key's bytes; empty at the end of input.
std::string ReadTerminalKey() {
  if (::tcgetattr(STDIN_FILENO, &savedSettings) != 0) {
    int byte = ReadByte();
    return byte < 0 ? std::string() : std::string(1, static_cast<char>(byte));
  }
  struct sigaction previous[sizeof kEndingSignals / sizeof kEndingSignals[0]]{};
  struct sigaction restore {};
  restore.sa_handler = RestoreAndReraise;
  restore.sa_flags = static_cast<int>(SA_RESETHAND);
  sigemptyset(&restore.sa_mask);
  for (std::size_t i = 0; i < sizeof kEndingSignals / sizeof kEndingSignals[0]; ++i) {
    ::sigaction(kEndingSignals[i], nullptr, &previous[i]);
    // A signal that was ignored stays ignored.
    if (previous[i].sa_handler == SIG_DFL) ::sigaction(kEndingSignals[i], &restore, nullptr);
  }

  // Raw input: one byte at a time, no echo, Enter read as CR and Ctrl+V, Ctrl+S and the like
  // delivered as keys. Ctrl+C still interrupts.
  termios raw = savedSettings;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);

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

  ::tcsetattr(STDIN_FILENO, TCSANOW, &savedSettings);
  for (std::size_t i = 0; i < sizeof kEndingSignals / sizeof kEndingSignals[0]; ++i) {
    if (previous[i].sa_handler == SIG_DFL) ::sigaction(kEndingSignals[i], &previous[i], nullptr);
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

int RunCommand(const char* commandLine) { return std::system(commandLine); }

constexpr Ops kSystemOps = {GetEnvironment, FindEntry,   CloseSearch,
                            CopyReplacing,  ReadKeyCode, RunCommand};

}  // namespace

const Ops& SystemOps() { return kSystemOps; }

void SetBinaryConsole() {}

}  // namespace vestrane::platform
