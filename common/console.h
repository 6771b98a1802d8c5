// The one console writer of both programs: lines end in CR LF, as on a text-mode console, on
// every platform, and each call reaches standard output at once.
#ifndef COMMON_CONSOLE_H
#define COMMON_CONSOLE_H

#include <string_view>  // std::string_view

namespace common {

// Prints text with every LF written as CR LF. Returns false when it could not all be written.
bool print(std::string_view text);

// Prints text as it is, then CR LF. Returns false when it could not all be written.
bool print_line(std::string_view text);

// Writes one line to standard error in the form users know, "program: subject: reason" (without
// a subject, "program: reason"), CR LF at its end as on standard output. Returns false when it
// could not all be written. Allocates nothing, so that it can report a lack of memory.
bool print_error(std::string_view program, std::string_view subject, std::string_view reason);

}  // namespace common

#endif
