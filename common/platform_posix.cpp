// The shared platform layer for POSIX systems (Linux, macOS).
#include "platform.h"

#include <atomic>            // std::atomic
#include <cerrno>            // errno, EINTR
#include <cstring>           // std::memcpy, std::strerror
#include <initializer_list>  // the list of ending signals
#include <string>            // std::string

#include <locale.h>  // newlocale, uselocale, freelocale  NOLINT(modernize-deprecated-headers): POSIX's
#include <signal.h>  // sigaction, sigprocmask, raise  NOLINT(modernize-deprecated-headers): POSIX's
#include <sys/stat.h>  // fstat, lstat, struct stat, S_ISREG
#include <unistd.h>    // read, pread, write, close, unlink, ftruncate

namespace common::platform {
namespace {

int as_fd(file_handle file) { return static_cast<int>(file); }

// ---- the ending of a run ----------------------------------------------------------------------

// The signals whose default action ends the process and that a handler can catch: those sent by
// a user or the system (kill, the terminal's interrupt and quit keys, a hang-up, a closed pipe,
// timers, the file size limit) and those of a fault.
const sigset_t& ending_signals() {
  static const sigset_t set = [] {
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal :
         {SIGABRT, SIGALRM, SIGBUS, SIGFPE, SIGHUP, SIGILL, SIGINT, SIGPIPE, SIGPROF, SIGQUIT,
          SIGSEGV, SIGSYS, SIGTERM, SIGTRAP, SIGUSR1, SIGUSR2, SIGVTALRM, SIGXCPU, SIGXFSZ}) {
      sigaddset(&signals, signal);
    }
#ifdef SIGPOLL
    sigaddset(&signals, SIGPOLL);
#endif
#ifdef SIGSTKFLT
    sigaddset(&signals, SIGSTKFLT);
#endif
#ifdef SIGPWR
    sigaddset(&signals, SIGPWR);
#endif
#ifdef SIGRTMIN
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) sigaddset(&signals, signal);
#endif
    return signals;
  }();
  return set;
}

// The highest signal number looked at, and the actions found before the handlers were put in.
constexpr int signal_limit = 128;
struct sigaction previous_actions[signal_limit];

// What the handler does: the caller's action, then the file to remove. The name is published
// last, after its identity, and cleared first.
std::atomic<void (*)()> ending_action{nullptr};
std::atomic<const char*> ending_file_name{nullptr};
file_identity ending_file_identity;
std::atomic<int> ending_file_to_empty{-1};
static_assert(std::atomic<int>::is_always_lock_free, "read in a signal handler");
static_assert(std::atomic<const char*>::is_always_lock_free, "read in a signal handler");
static_assert(std::atomic<void (*)()>::is_always_lock_free, "read in a signal handler");

void clean_up_and_end(int signal) {
  if (void (*action)() = ending_action.load(); action != nullptr) action();
  if (const char* name = ending_file_name.load(); name != nullptr) {
    remove_if_same(name, ending_file_identity);
  }
  if (const int file = ending_file_to_empty.load(); file >= 0) (void)::ftruncate(file, 0);
  // The handler was reset to the default on entry, and the signal is blocked until it returns:
  // then the process ends by it, as it would have without the handler.
  (void)::raise(signal);
}

}  // namespace

// The calls themselves (platform.h).
namespace real {

long read_file(file_handle file, unsigned char* buffer, std::size_t size) {
  for (;;) {
    ssize_t got = ::read(as_fd(file), buffer, size);
    if (got >= 0 || errno != EINTR) return static_cast<long>(got);
  }
}

long read_file_at(file_handle file, std::uint64_t offset, unsigned char* buffer, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t part =
        ::pread(as_fd(file), buffer + got, size - got, static_cast<off_t>(offset + got));
    if (part < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (part == 0) break;
    got += static_cast<std::size_t>(part);
  }
  return static_cast<long>(got);
}

bool write_file(file_handle file, const unsigned char* buffer, std::size_t size) {
  while (size > 0) {
    ssize_t put = ::write(as_fd(file), buffer, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    buffer += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

bool close_file(file_handle file) { return ::close(as_fd(file)) == 0; }

bool write_console(const char* text, std::size_t size) {
  return write_file(STDOUT_FILENO, reinterpret_cast<const unsigned char*>(text), size);
}

bool write_error(const char* text, std::size_t size) {
  return write_file(STDERR_FILENO, reinterpret_cast<const unsigned char*>(text), size);
}

}  // namespace real

const error_code no_memory = ENOMEM;

error_code last_error() { return static_cast<error_code>(errno); }

std::string error_text(error_code code) {
  // In English, as the program's own messages are, whatever locale the program selected for its
  // names (a Chinese one would give GBK bytes to any terminal). strerror's text for an unknown
  // number names the number.
  auto* const none = static_cast<locale_t>(nullptr);
  const locale_t english = ::newlocale(LC_ALL_MASK, "C", none);
  const locale_t before = english != none ? ::uselocale(english) : none;
  std::string text = std::strerror(static_cast<int>(code));  // NOLINT(concurrency-mt-unsafe)
  if (before != none) (void)::uselocale(before);
  if (english != none) ::freelocale(english);
  return text;
}

file_identity identify(file_handle file) {
  struct stat info {};
  if (::fstat(as_fd(file), &info) != 0) return {};
  return {S_ISREG(info.st_mode), static_cast<std::uint64_t>(info.st_dev),
          static_cast<std::uint64_t>(info.st_ino),
          info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0};
}

void remove_if_same(const char* name, const file_identity& identity) {
  if (!identity.regular) return;
  // lstat: a symbolic link at the name is the link itself, never the file it leads to.
  struct stat info {};
  if (::lstat(name, &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::uint64_t>(info.st_dev) != identity.volume ||
      static_cast<std::uint64_t>(info.st_ino) != identity.index) {
    return;
  }
  (void)::unlink(name);
}

ending_cleanup::ending_cleanup(void (*action)()) {
  ending_action.store(action);
  struct sigaction handler {};
  handler.sa_handler = clean_up_and_end;
  handler.sa_flags = static_cast<int>(SA_RESETHAND);
  handler.sa_mask = ending_signals();  // one clean-up at a time on a thread
  for (int signal = 1; signal < signal_limit; ++signal) {
    if (sigismember(&ending_signals(), signal) != 1) continue;
    ::sigaction(signal, nullptr, &previous_actions[signal]);
    // A signal that is ignored, or that has a handler of its own already, is left as it is.
    if (previous_actions[signal].sa_handler == SIG_DFL) ::sigaction(signal, &handler, nullptr);
  }
}

ending_cleanup::~ending_cleanup() {
  for (int signal = 1; signal < signal_limit; ++signal) {
    if (sigismember(&ending_signals(), signal) != 1) continue;
    if (previous_actions[signal].sa_handler == SIG_DFL) {
      ::sigaction(signal, &previous_actions[signal], nullptr);
    }
  }
  ending_file_name.store(nullptr);
  ending_file_to_empty.store(-1);
  ending_action.store(nullptr);
}

// The state is the process's, as the handlers that read it are; the calls belong to the clean-up
// whose life the handlers have.
// NOLINTNEXTLINE(readability-convert-member-functions-to-static)
void ending_cleanup::remove_when_ended(const char* name, const file_identity& identity) {
  ending_file_name.store(nullptr);
  ending_file_to_empty.store(-1);
  ending_file_identity = identity;
  ending_file_name.store(name);
}

// NOLINTNEXTLINE(readability-convert-member-functions-to-static)
void ending_cleanup::empty_when_ended(file_handle file) {
  ending_file_name.store(nullptr);
  ending_file_to_empty.store(as_fd(file));
}

// NOLINTNEXTLINE(readability-convert-member-functions-to-static)
void ending_cleanup::keep_file() {
  ending_file_name.store(nullptr);
  ending_file_to_empty.store(-1);
}

endings_held::endings_held() {
  static_assert(sizeof(sigset_t) <= sizeof(before_) && alignof(sigset_t) <= 8, "room for a mask");
  sigset_t before;
  ::pthread_sigmask(SIG_BLOCK, &ending_signals(), &before);
  std::memcpy(before_, &before, sizeof before);
}

endings_held::~endings_held() {
  sigset_t before;
  std::memcpy(&before, before_, sizeof before);
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace common::platform
