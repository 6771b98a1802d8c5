// The HTML file's name for a text file's name, as the rules read, for the POSIX build: only the
// final path component is lowercased.
#ifndef KORVELIN_REFERENCE_OUTPUT_NAME_H
#define KORVELIN_REFERENCE_OUTPUT_NAME_H

#include <string>  // std::string

namespace korvelin::reference {

// Returns whether `name` is accepted and, if so, sets `output` to the HTML name. Under the "C"
// rules only A to Z are lowercased. Under the Chinese locale (`chinese`: zh_CN.GBK must be the C
// library's locale in force) the final component is lowercased one character at a time through
// the wide characters; a component the code page cannot read, or whose lowercase form has another
// length, keeps its bytes as typed, and its last four bytes may then read ".txt" in any letter
// case.
bool output_name(const std::string& name, bool chinese, std::string& output);

}  // namespace korvelin::reference

#endif
