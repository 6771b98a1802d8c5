// Names and paths between the programs and Windows' wide (UTF-16) functions. Inside the programs a
// name is UTF-8, as on POSIX, so that the shared code handles one kind of string; the Windows
// platform layers convert at the edge. Lone surrogates, which Windows accepts in names, are kept
// through both directions (encoded as three bytes each, the generalised UTF-8 known as WTF-8).
#ifndef WINDOWS_WIDE_NAMES_H
#define WINDOWS_WIDE_NAMES_H

#include <string>       // std::string, std::wstring
#include <string_view>  // std::string_view, std::wstring_view

namespace windows_runtime {

// UTF-16 to UTF-8; a lone surrogate becomes its three-byte form.
std::string to_utf8(std::wstring_view text);

// UTF-8 to UTF-16, the inverse of to_utf8. A byte that begins no valid sequence becomes U+FFFD.
std::wstring to_utf16(std::string_view text);

// The name to hand to a wide file function: the name as it is while its full path stays within
// the classic limit of MAX_PATH (260) characters, otherwise its full path in the "\\?\" form
// ("\\?\UNC\server\share\..." for a network path), which takes paths of up to 32767 characters.
// A name already in that form, or a device name such as "\\.\NUL", is kept as it is.
std::wstring file_path(std::string_view name);

}  // namespace windows_runtime

#endif
