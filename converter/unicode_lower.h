// Unicode's simple lowercase mapping, the one that turns a name that is text (UTF-8) into its
// lower-case form on every system, from a compact table of Unicode's own data.
#ifndef KORVELIN_UNICODE_LOWER_H
#define KORVELIN_UNICODE_LOWER_H

#include <string>  // std::string

namespace korvelin::unicode {

// The simple lowercase mapping of code point c (UnicodeData.txt), or c itself when it has none.
char32_t simple_lowercase(char32_t c);

// True when text is valid UTF-8: no stray or missing continuation byte, no overlong form, no
// surrogate and nothing past U+10FFFF.
bool valid_utf8(const std::string& text);

// Lowercases text code point by code point with simple_lowercase(); the result may be shorter or
// longer in bytes. Returns false, leaving text as it was, when text is not valid UTF-8.
bool lowercase_utf8(std::string& text);

}  // namespace korvelin::unicode

#endif
