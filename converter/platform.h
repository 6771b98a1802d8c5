// The converter's window on the operating system: locale selection, locale-aware lowercasing and
// the opening of its two files. One implementation file per platform; nothing else in the
// converter depends on the system it runs on. Reading, writing and closing a file are shared with
// the installer (common/platform.h).
#ifndef KORVELIN_PLATFORM_H
#define KORVELIN_PLATFORM_H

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
using common::platform::remove_if_same;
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
// read.
file_handle open_input(const char* name);

// Opens the output file for writing: created if missing, otherwise truncated to empty. Fails,
// leaving an existing file as it was, when the file cannot be written, is read-only (no write
// permission at all, even for a privileged user), is a directory, or is the very file that input
// reads (a symbolic or hard link to it). From the moment the file is created or emptied, `ending`
// (when given) removes it should the run be ended from outside; `name` must stay valid meanwhile.
file_handle open_output(const char* name, file_handle input,
                        common::platform::ending_cleanup* ending = nullptr);

// The help text's last line, which tells where the manual is: the manual page on POSIX,
// README.txt beside the program on Windows.
const char* manual_line();

// An exceeded file size limit makes a write fail, as a full disk does, instead of ending the
// program. POSIX: SIGXFSZ is ignored. Windows has no such limit.
void fail_writes_past_size_limit();

}  // namespace korvelin::platform

#endif
