// The HTML file's name for a text file's name, as the rules read, for the POSIX build: only the
// final path component is lowercased.
#ifndef KORVELIN_REFERENCE_OUTPUT_NAME_H
#define KORVELIN_REFERENCE_OUTPUT_NAME_H

#include <map>     // std::map
#include <string>  // std::string

namespace korvelin::reference {

// Unicode's simple lowercase mapping: code point -> its small letter, for every code point that
// has one other than itself.
using lowercase_map = std::map<char32_t, char32_t>;

// The simple lowercase mapping that UnicodeData.txt at path lists (its 14th field). Empty when the
// file cannot be read.
lowercase_map read_simple_lowercase(const std::string& path);

// Where UnicodeData.txt is on this machine (Debian's unicode-data package).
const char* unicode_data_path();

// Returns whether `name` is accepted and, if so, sets `output` to the HTML name. A final
// component that is valid UTF-8 is lowercased one code point at a time with `lowercase`, whatever
// the locale. Any other is lowercased under the "C" rules in A to Z only, and under the Chinese
// locale (`chinese`: zh_CN.GBK must be the C library's locale in force) one character at a time
// through the wide characters; a component the code page cannot read, or whose lowercase form has
// another length, keeps its bytes as typed, and its last four bytes may then read ".txt" in any
// letter case.
bool output_name(const std::string& name, bool chinese, const lowercase_map& lowercase,
                 std::string& output);

}  // namespace korvelin::reference

#endif
