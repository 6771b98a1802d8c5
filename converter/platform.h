// The converter's window on the operating system: locale selection, locale-aware lowercasing,
// raw file handles and the console. One implementation file per platform; nothing else in the
// converter depends on the system it runs on.
#ifndef KORVELIN_PLATFORM_H
#define KORVELIN_PLATFORM_H

#include <cstddef>  // std::size_t
#include <cstdint>  // std::intptr_t, std::uint64_t
#include <string>   // std::string

namespace korvelin::platform {

// A raw, unbuffered file handle: a file descriptor on POSIX, a HANDLE on Windows.
using file_handle = std::intptr_t;
inline constexpr file_handle invalid_handle = -1;

// Selects the Chinese (simplified) locale for all categories: "zh_CN.GBK" on POSIX,
// "chinese-simplified" on Windows. Returns true when the selection succeeded and the character
// type now in force is a double-byte code page; then lead[b] is set for every byte b that opens a
// double-byte character (0x81 to 0xFE under code page 936). Otherwise returns false and leaves
// lead untouched. Called once, before anything else.
bool select_chinese_locale(bool (&lead)[256]);

// Lowercases name under the Chinese locale in force: the text is converted to wide characters
// (failing on any byte sequence that is not valid in the code page), mapped to lower case and
// converted back. Returns false, leaving name as it was, when any step fails or the result has a
// different length in bytes.
bool lowercase_multibyte(std::string& name);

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
// reads (a symbolic or hard link to it).
file_handle open_output(const char* name, file_handle input);

// What an open file is, taken from its handle: whether it is a regular file (not a device, a pipe
// or a console), and which file it is on which volume.
struct file_identity {
  bool regular = false;
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
};

// Describes the file that `file` has open. A handle that cannot be examined counts as not regular.
file_identity identify(file_handle file);

// Removes the file `name` when the name itself, not a link to it, still is the regular file that
// `identity` describes. A name that now leads elsewhere, a link, a device or a pipe is left alone.
void remove_if_same(const char* name, const file_identity& identity);

// Reads up to size bytes. Returns the count read, 0 at end of file, or -1 on an error.
long read_file(file_handle file, unsigned char* buffer, std::size_t size);

// Writes all size bytes, retrying short writes. Returns false when the system refuses them.
bool write_file(file_handle file, const unsigned char* buffer, std::size_t size);

// Closes the handle. Returns false when the close reports an error (such as a deferred write
// failure).
bool close_file(file_handle file);

// Writes bytes to standard output untranslated (the caller supplies CR LF line ends).
void write_console(const char* text, std::size_t size);

}  // namespace korvelin::platform

#endif
