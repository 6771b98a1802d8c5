// The converter's window on the operating system: locale selection, locale-aware lowercasing and
// the opening of its two files. One implementation file per platform; nothing else in the
// converter depends on the system it runs on. Reading, writing and closing a file are shared with
// the installer (common/platform.h).
#ifndef KORVELIN_KORVELIN_PLATFORM_H
#define KORVELIN_KORVELIN_PLATFORM_H

#include <cstddef>  // std::size_t
#include <string>   // std::string
#include <vector>   // std::vector

#include "common/platform.h"

namespace korvelin::platform {

using common::platform::close_file;
using common::platform::file_handle;
using common::platform::file_identity;
using common::platform::identify;
using common::platform::invalid_handle;
using common::platform::read_file;
using common::platform::read_file_at;
using common::platform::write_file;

// The program's arguments, argv[0] included, as the names that the other calls take. POSIX: argv
// as it is. Windows: the UTF-16 command line, split by the C runtime's rules as argv was, in
// UTF-8, so that a name outside the ANSI code page arrives whole.
std::vector<std::string> command_line(int argc, char** argv);

// Selects the Chinese (simplified) locale for all categories: "zh_CN.GBK" on POSIX,
// "chinese-simplified" on Windows. Returns true when the selection succeeded and the character
// type now in force is a double-byte code page; otherwise the "C" locale stays in force. Called
// once, before anything else. What it decides is how names are lowercased.
bool select_chinese_locale();

// What lowercase_multibyte() made of a name.
enum class multibyte_lowercase {
  lowered,        // lowercased through the code page
  kept_as_typed,  // a name the code page cannot read: its bytes stay as typed
  text,           // a name that is text (UTF-8): left to Unicode's mapping (unicode_lower.h)
};

// Lowercases name under the Chinese locale in force, where the platform lowercases it through the
// code page: the text is converted to wide characters (failing on any byte sequence that is not
// valid in the code page), mapped to lower case and converted back; when any step fails or the
// result has a different length in bytes, name stays as it was. POSIX: only a name that is not
// valid UTF-8 (a name that is text is lowercased alike under every locale). Windows: name is UTF-8
// and mapped as UTF-16; a name that code page 936 holds is lowercased exactly as its code page 936
// bytes would be, any other name is text.
multibyte_lowercase lowercase_multibyte(std::string& name);

// Where the part of a name that is lowercased begins. Case-insensitive file systems (Windows)
// lowercase the whole name; case-sensitive ones (POSIX) only the final path component, so the
// HTML file lands beside the text file.
std::size_t lowercase_from(const std::string& name);

// Opens an existing file for reading, in binary mode, sharing reading and writing with other
// processes. Fails (invalid_handle) for a missing file, a directory or a file the user may not
// read; last_error() then tells why.
file_handle open_input(const char* name);

// Opens a file for writing in place: created if missing, otherwise truncated to empty (a device
// or a FIFO as it is). Fails, leaving an existing file as it was, when the file cannot be
// written, is read-only (no write permission at all, even for a privileged user), is a
// directory, or is the very file that input reads (a symbolic or hard link to it); a name that
// is a link leading nowhere is never created. last_error() then tells why.
file_handle open_output(const char* name, file_handle input);

// The help text's last line, which tells where the manual is: the manual page on POSIX,
// README.txt beside the program on Windows.
const char* manual_line();

// The page being written. Where a rename can serve, a new file in the page's folder (on Linux an
// unnamed one, so that even a killed run leaves nothing) that takes the previous page's permission
// bits (run as root, its owner and group too), or 0666 less the umask, and replaces the page's
// name only when it is whole: until then the previous page stays as it was. Written in place,
// as before, where a rename cannot serve: the name is a symbolic link (written through), a
// device or a FIFO, a file with several hard links or of another owner, or its folder refuses
// new files. A page in place is emptied through its handle after a failure, never removed.
class output_page {
 public:
  output_page() = default;
  // Discards the page unless it was put in place.
  ~output_page();
  output_page(const output_page&) = delete;
  output_page& operator=(const output_page&) = delete;

  // Opens the page `name` for the text that `input` reads, decided before a byte is written:
  // refused as open_output refuses (and when the new file cannot be made), with reason() telling
  // why. The file that an ending of the run removes, or the page it empties, is registered with
  // `ending`; `name` must stay valid while the page lives.
  bool open(const char* name, file_handle input, common::platform::ending_cleanup& ending);

  // A handle of the page's own for writing it, which the caller closes before put_in_place().
  file_handle stream() const { return stream_; }

  // Whether the page is a regular file, where writing costs real time.
  bool regular() const { return regular_; }

  // Once every byte is written and the stream's handle closed: gives the new file the page's
  // name. Returns false, with reason() telling why, when that fails.
  bool put_in_place();

  // After a failure: removes the new file, or empties the page written in place. Returns true
  // when a page in place was emptied, false when the previous page is kept.
  bool discard();

  // Whether the page is written in place; otherwise, whether a previous page is at the name.
  bool in_place() const { return in_place_; }
  bool replaces() const { return replaces_; }

  // Why open() or put_in_place() failed, in the system's words.
  std::string reason() const;

 private:
  bool fail(common::platform::error_code error);
  bool start_in_place(file_handle file);
  bool make_beside(file_handle page);
  // Empties the page written in place through its handle (platform file).
  bool empty_in_place() const;

  const char* name_ = nullptr;
  common::platform::ending_cleanup* ending_ = nullptr;
  file_handle file_ = invalid_handle;    // the new file, or the page in place
  file_handle stream_ = invalid_handle;  // a second handle on it, for the stream
  std::string temporary_;                // the new file's hidden name while it has one
  file_identity identity_;               // the new file's
  bool regular_ = false;
  bool in_place_ = false;
  bool unnamed_ = false;          // an unnamed file (Linux's O_TMPFILE), linked in at the end
  bool replaces_ = false;         // a previous page is at the name
  bool done_ = false;             // put in place, or discarded
  unsigned long attributes_ = 0;  // what the page keeps: POSIX, its mode; Windows, its attributes
  common::platform::error_code error_ = 0;
  const char* refusal_ = nullptr;  // a refusal in the converter's own words
};

// POSIX only: opens an unnamed new file in `folder` for writing (Linux's O_TMPFILE), 0666 less
// the umask; -1 with errno where the system or the file system has none (EOPNOTSUPP, EISDIR,
// EINVAL), and the page then gets a hidden name in the folder instead. A seam for the tests.
extern common::system_call<int(const char* folder)> open_unnamed;

// The processors that this run may use, at least 1: those it is bound to (taskset, a
// container's set of processors), else all that are online.
unsigned processors();

// A write that fails for lack of room or of a reader fails as a full disk does, instead of ending
// the program by a signal. POSIX: SIGXFSZ (a file size limit) and SIGPIPE (a pipe whose reader is
// gone, standard output included) are ignored. Windows has neither.
void fail_writes_instead_of_signals();

}  // namespace korvelin::platform

#endif
