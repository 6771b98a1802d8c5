// The rules that turn the text file's name into the HTML file's name.
#ifndef KORVELIN_NAMES_H
#define KORVELIN_NAMES_H

#include <string>  // std::string

namespace korvelin {

// Lowercases the part of name that platform::lowercase_from() gives. A name that is text (valid
// UTF-8) is lowercased code point by code point with Unicode's simple lowercase mapping, under
// every locale, except where the platform lowercases it through the Chinese code page (Windows: a
// name that code page 936 holds, as its bytes there would be). A name that is not text is
// lowercased under the Chinese locale through the platform's wide-character mapping, and under the
// "C" rules only in its bytes A to Z. Returns false, the name keeping its bytes as typed, when the
// code page cannot read the name.
bool lowercase_name(std::string& name, bool chinese_locale);

// Derives the HTML name: the lowercased name (whose length in bytes may differ when it is text)
// with its last four characters, which must read ".txt" after lowercasing, replaced by ".htm". A
// name that cannot be lowercased keeps its bytes as typed, and its last four bytes may read ".txt"
// in any letter case. Returns false for a name that is refused: shorter than four bytes, or not
// ending in ".txt".
bool make_output_name(const std::string& name, bool chinese_locale, std::string& output);

}  // namespace korvelin

#endif
