// The rules that turn the text file's name into the HTML file's name.
#ifndef KORVELIN_NAMES_H
#define KORVELIN_NAMES_H

#include <string>  // std::string

namespace korvelin {

// Lowercases the part of name that platform::lowercase_from() gives. Under the "C" rules only the
// bytes A to Z change; under the Chinese locale the platform's wide-character mapping is used.
// Returns false, the name keeping its bytes as typed, when that mapping fails (a name that is not
// valid in the code page).
bool lowercase_name(std::string& name, bool chinese_locale);

// Derives the HTML name: the lowercased name with its last four characters, which must read
// ".txt" after lowercasing, replaced by ".htm". A name that cannot be lowercased keeps its bytes
// as typed, and its last four bytes may read ".txt" in any letter case. Returns false for a name
// that is refused: shorter than four bytes, or not ending in ".txt".
bool make_output_name(const std::string& name, bool chinese_locale, std::string& output);

}  // namespace korvelin

#endif
