// How a name of the names table (bytes, GBK where they are not ASCII) reaches the name rules on
// each platform. One implementation file per platform.
#ifndef KORVELIN_TESTS_PLATFORM_NAMES_H
#define KORVELIN_TESTS_PLATFORM_NAMES_H

#include <optional>  // std::optional
#include <string>    // std::string

namespace test {

// The name as the converter holds it when a user types the characters that gbk_bytes stand for
// in code page 936. POSIX: the bytes themselves. Windows: names arrive as UTF-16 and are held as
// UTF-8, so the GBK reading in UTF-8; bytes that are not GBK cannot be typed there (nullopt).
std::optional<std::string> typed_name(const std::string& gbk_bytes);

}  // namespace test

#endif
