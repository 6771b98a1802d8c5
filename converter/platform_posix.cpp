// The converter's platform layer for POSIX systems (Linux, macOS).
#include <cerrno>   // errno and its values
#include <clocale>  // setlocale, LC_ALL
#include <cstdio>   // rename
#include <cstdlib>  // MB_CUR_MAX
#include <ctime>    // time
#include <cwchar>   // mbsrtowcs, wcsrtombs, mbstate_t
#include <cwctype>  // towlower
#include <string>   // std::string
#include <vector>   // std::vector

#include <fcntl.h>     // open, fcntl, O_* flags, AT_* flags
#include <sched.h>     // sched_getaffinity, CPU_COUNT
#include <signal.h>    // signal, SIGXFSZ  NOLINT(modernize-deprecated-headers): POSIX's
#include <sys/stat.h>  // fstat, fchmod, struct stat, S_IS*
#include <unistd.h>    // close, dup, ftruncate, getpid, geteuid, linkat, sysconf

#include "korvelin_platform.h"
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
    const int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
    ::close(fd);
    errno = error;
    return invalid_handle;
  }
  return fd;
}

namespace {

// The converter's own words for a page refused that the system would have let it write.
constexpr const char* text_itself = "The text itself is at this name";

// Refuses the file open as `fd` as a page for `input` (returns an errno value), or accepts it (0):
// it must not be the text itself, and must have a write bit, even for root.
int refusal(int fd, file_handle input, struct stat& page) {
  struct stat in {};
  if (::fstat(fd, &page) != 0) return errno;
  if (::fstat(as_fd(input), &in) == 0 && page.st_dev == in.st_dev && page.st_ino == in.st_ino) {
    return -1;
  }
  if ((page.st_mode & 0222) == 0) return EACCES;
  return 0;
}

// Opens the existing file at `name` for writing in place, as open_output does once the name
// exists. Sets `own` when the refusal is the text itself.
int open_existing(const char* name, file_handle input, bool& own) {
  // A FIFO at the name waits here for a reader, and Ctrl+C must end the wait.
  const int fd = ::open(name, O_WRONLY | open_flags);
  if (fd < 0) return -1;
  const common::platform::endings_held held;
  struct stat page {};
  int error = refusal(fd, input, page);
  // A page is examined before a single byte of it is truncated.
  if (error == 0 && S_ISREG(page.st_mode) && ::ftruncate(fd, 0) != 0) error = errno;
  if (error == 0) return fd;
  ::close(fd);
  own = error < 0;
  errno = error < 0 ? EEXIST : error;
  return -1;
}

// The folder that holds `name`, for a new file beside it.
std::string folder_of(const char* name) {
  const std::string path(name);
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A hidden name in `folder` for the new page while it is not yet in place; `attempt` varies it.
std::string hidden_name(const std::string& folder, unsigned attempt) {
  static const char digits[] = "0123456789abcdef";
  std::string name = folder + "/.korvelin-";
  auto value = static_cast<unsigned long>(::getpid());
  for (int i = 0; i < 8; ++i, value >>= 4) name += digits[value & 15];
  name += '-';
  value = attempt * 2654435761UL + static_cast<unsigned long>(::time(nullptr));
  for (int i = 0; i < 8; ++i, value >>= 4) name += digits[value & 15];
  return name;
}

common::platform::error_code code(int error) {
  return static_cast<common::platform::error_code>(error);
}

bool folder_refuses_new_files(int error) {
  return error == EACCES || error == EROFS || error == EPERM;
}

}  // namespace

file_handle open_output(const char* name, file_handle input) {
  // A new file cannot be the input; create it exclusively so that an existing one is examined
  // before a single byte of it is truncated.
  const int fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | open_flags, 0666);
  if (fd >= 0) return fd;
  if (errno != EEXIST) return invalid_handle;
  bool own = false;
  const int existing = open_existing(name, input, own);
  return existing >= 0 ? existing : invalid_handle;
}

namespace real {

int open_unnamed(const char* folder) {
#ifdef O_TMPFILE
  return ::open(folder, O_TMPFILE | O_WRONLY | open_flags, 0666);
#else
  (void)folder;
  errno = EOPNOTSUPP;
  return -1;
#endif
}

}  // namespace real

common::system_call<int(const char*)> open_unnamed{real::open_unnamed};

output_page::~output_page() {
  (void)discard();
  if (file_ != invalid_handle) ::close(as_fd(file_));
}

bool output_page::open(const char* name, file_handle input,
                       common::platform::ending_cleanup& ending) {
  name_ = name;
  ending_ = &ending;
  // Not through a link, and without waiting for a FIFO's reader: what is at the name decides
  // how the page is written.
  const int fd = ::open(name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | open_flags);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT) return make_beside(invalid_handle);
    // A symbolic link (written through), or a FIFO without a reader yet.
    if (error != ELOOP && error != ENXIO && error != EMLINK) return fail(code(error));
    bool own = false;
    const int existing = open_existing(name, input, own);
    if (existing < 0) {
      if (own) refusal_ = text_itself;
      return fail(code(errno));
    }
    return start_in_place(existing);
  }
  struct stat page {};
  const int error = refusal(fd, input, page);
  if (error != 0) {
    ::close(fd);
    if (error < 0) refusal_ = text_itself;
    return fail(code(error < 0 ? EEXIST : error));
  }
  (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // A rename would take the page from its other names, or from its owner.
  const bool renamable = S_ISREG(page.st_mode) && page.st_nlink == 1 &&
                         (::geteuid() == 0 || page.st_uid == ::geteuid());
  if (renamable) {
    replaces_ = true;
    return make_beside(fd);
  }
  {
    const common::platform::endings_held held;
    if (S_ISREG(page.st_mode) && ::ftruncate(fd, 0) != 0) {
      const int truncate_error = errno;
      ::close(fd);
      return fail(code(truncate_error));
    }
  }
  return start_in_place(fd);
}

bool output_page::start_in_place(file_handle file) {
  file_ = file;
  in_place_ = true;
  regular_ = identify(file).regular;
  if (regular_) ending_->empty_when_ended(file_);
  stream_ = ::dup(as_fd(file_));
  if (stream_ < 0) {
    stream_ = invalid_handle;
    ending_->keep_file();
    return fail(code(errno));
  }
  return true;
}

// The new file beside the page; `page` is the previous page, open, or invalid_handle for none.
bool output_page::make_beside(file_handle page) {
  const std::string folder = folder_of(name_);
  int fd = -1;
  int error = 0;
  fd = open_unnamed(folder.c_str());
  error = fd < 0 ? errno : 0;
  unnamed_ = fd >= 0;
  // A file system without unnamed files: a hidden name, which every ending removes.
  if (fd < 0 && (error == EOPNOTSUPP || error == EISDIR || error == EINVAL)) {
    const common::platform::endings_held held;
    for (unsigned attempt = 0; fd < 0 && attempt < 100; ++attempt) {
      temporary_ = hidden_name(folder, attempt);
      fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | open_flags, 0666);
      error = fd < 0 ? errno : 0;
      if (fd < 0 && error != EEXIST) break;
    }
    if (fd >= 0) {
      identity_ = identify(fd);
      ending_->remove_when_ended(temporary_.c_str(), identity_);
    } else {
      temporary_.clear();
    }
  }
  if (fd < 0) {
    // A folder that refuses new files: the page is written in place, when there is one.
    if (page != invalid_handle && folder_refuses_new_files(error)) {
      const common::platform::endings_held held;
      if (::ftruncate(as_fd(page), 0) != 0) {
        error = errno;
        ::close(as_fd(page));
        return fail(code(error));
      }
      return start_in_place(page);
    }
    if (page != invalid_handle) ::close(as_fd(page));
    return fail(code(error));
  }
  file_ = fd;
  regular_ = true;
  if (page != invalid_handle) {
    // The previous page's permission bits, and as root its owner and group, before its contents.
    struct stat previous {};
    const bool examined = ::fstat(as_fd(page), &previous) == 0;
    attributes_ = previous.st_mode & 07777;
    const bool kept = examined &&
                      (::geteuid() != 0 || ::fchown(fd, previous.st_uid, previous.st_gid) == 0) &&
                      ::fchmod(fd, static_cast<mode_t>(attributes_)) == 0;
    error = errno;
    ::close(as_fd(page));
    if (!kept) return fail(code(error));
  }
  stream_ = ::dup(fd);
  if (stream_ < 0) {
    stream_ = invalid_handle;
    return fail(code(errno));
  }
  return true;
}

bool output_page::put_in_place() {
  if (done_ || file_ == invalid_handle) return false;
  if (in_place_) {
    ending_->keep_file();
    done_ = true;
    return true;
  }
#ifdef O_TMPFILE
  if (unnamed_) {
    // linkat cannot replace a name: where no page is, the file is linked in at the name itself;
    // otherwise at a hidden name first, then renamed over the page.
    const std::string self = "/proc/self/fd/" + std::to_string(file_);
    auto link_as = [&](const char* target) {
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target, AT_SYMLINK_FOLLOW) == 0) return 0;
      if (errno != ENOENT || ::linkat(as_fd(file_), "", AT_FDCWD, target, AT_EMPTY_PATH) != 0) {
        return errno;
      }
      return 0;
    };
    if (!replaces_) {
      const int error = link_as(name_);
      if (error == 0) {
        done_ = true;
        return true;
      }
      if (error != EEXIST) return fail(code(error));
    }
    const std::string folder = folder_of(name_);
    int error = EEXIST;
    const common::platform::endings_held held;
    for (unsigned attempt = 0; error == EEXIST && attempt < 100; ++attempt) {
      temporary_ = hidden_name(folder, attempt);
      error = link_as(temporary_.c_str());
    }
    if (error != 0) {
      temporary_.clear();
      return fail(code(error));
    }
    identity_ = identify(file_);
    ending_->remove_when_ended(temporary_.c_str(), identity_);
  }
#endif
  const common::platform::endings_held held;
  if (::rename(temporary_.c_str(), name_) != 0) return fail(code(errno));
  ending_->keep_file();
  temporary_.clear();
  done_ = true;
  return true;
}

bool output_page::empty_in_place() const { return ::ftruncate(as_fd(file_), 0) == 0; }

const char* manual_line() { return "The manual: man korvelin.\n"; }

unsigned processors() {
#ifdef __linux__
  cpu_set_t bound;
  CPU_ZERO(&bound);
  if (::sched_getaffinity(0, sizeof bound, &bound) == 0 && CPU_COUNT(&bound) > 0) {
    return static_cast<unsigned>(CPU_COUNT(&bound));
  }
#endif
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1;
}

void fail_writes_instead_of_signals() {
  (void)::signal(SIGXFSZ, SIG_IGN);
  (void)::signal(SIGPIPE, SIG_IGN);
}

}  // namespace korvelin::platform
