// The console writer.
#include "console.h"

#include <new>     // std::bad_alloc
#include <string>  // std::string

#include "platform.h"

namespace common {
namespace {

// Writes text with every LF as CR LF, one line at a time, allocating nothing: for when memory has
// run out. A line is never split, so that each reaches a Windows console whole.
bool print_by_lines(std::string_view text) {
  bool written = true;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    if (!line.empty()) written = platform::write_console(line.data(), line.size()) && written;
    if (end == std::string_view::npos) break;
    written = platform::write_console("\r\n", 2) && written;
    text.remove_prefix(end + 1);
  }
  return written;
}

}  // namespace

bool print(std::string_view text) {
  try {
    std::string line;
    for (char c : text) {
      if (c == '\n') line += '\r';
      line += c;
    }
    return platform::write_console(line.data(), line.size());
  } catch (const std::bad_alloc&) {
    return print_by_lines(text);
  }
}

bool print_line(std::string_view text) {
  try {
    std::string line(text);
    line += "\r\n";
    return platform::write_console(line.data(), line.size());
  } catch (const std::bad_alloc&) {
    return print_by_lines(text) && platform::write_console("\r\n", 2);
  }
}

bool print_error(std::string_view program, std::string_view subject, std::string_view reason) {
  const std::string_view pieces[] = {program, ": ",  subject, subject.empty() ? "" : ": ",
                                     reason,  "\r\n"};
  // One write for the whole line where it fits, so that lines of two programs never interleave.
  char line[1024];
  std::size_t used = 0;
  for (std::string_view piece : pieces) {
    if (piece.size() > sizeof line - used) {
      used = sizeof line + 1;
      break;
    }
    piece.copy(line + used, piece.size());
    used += piece.size();
  }
  if (used <= sizeof line) return platform::write_error(line, used);
  bool written = true;
  for (std::string_view piece : pieces) {
    if (!piece.empty()) written = platform::write_error(piece.data(), piece.size()) && written;
  }
  return written;
}

}  // namespace common
