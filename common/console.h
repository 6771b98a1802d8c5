// The one console writer of both programs: lines end in CR LF, as on a text-mode console, on
// every platform, and each call reaches standard output (or standard error) at once.
#ifndef COMMON_CONSOLE_H
#define COMMON_CONSOLE_H

#include <string_view>  // std::string_view

namespace common {

// Prints text with every LF written as CR LF. Returns false when it could not all be written.
bool print(std::string_view text);

// Prints text as it is, then CR LF. Returns false when it could not all be written.
bool print_line(std::string_view text);

// Prints one line on standard error: "program: subject: reason", then CR LF. subject names what
// failed (a file, a folder), reason says why, in the system's words. Returns false when it could
// not all be written.
bool print_error(std::string_view program, std::string_view subject, std::string_view reason);

}  // namespace common

#endif
