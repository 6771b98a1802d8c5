// The console writer.
#include "console.h"

#include <cstddef>           // std::size_t
#include <initializer_list>  // std::initializer_list
#include <new>               // std::bad_alloc
#include <string>            // std::string

#include "platform.h"

namespace common {
namespace {

// Writes the pieces one after the other, each as it is: the way out when there is no memory left
// to join them.
bool write_pieces(bool (*write)(const char*, std::size_t),
                  std::initializer_list<std::string_view> pieces) {
  bool written = true;
  for (std::string_view piece : pieces) written = write(piece.data(), piece.size()) && written;
  return written;
}

bool write_console(const char* text, std::size_t size) {
  return platform::write_console(text, size);
}

bool write_error(const char* text, std::size_t size) { return platform::write_error(text, size); }

}  // namespace

bool print(std::string_view text) {
  std::string line;
  for (char c : text) {
    if (c == '\n') line += '\r';
    line += c;
  }
  return platform::write_console(line.data(), line.size());
}

bool print_line(std::string_view text) {
  try {
    std::string line(text);
    line += "\r\n";
    return platform::write_console(line.data(), line.size());
  } catch (const std::bad_alloc&) {
    return write_pieces(write_console, {text, "\r\n"});
  }
}

bool print_error(std::string_view program, std::string_view subject, std::string_view reason) {
  const std::initializer_list<std::string_view> pieces = {program, ": ",   subject,
                                                          ": ",    reason, "\r\n"};
  // Joined without the heap where the line fits, so that a lack of memory can be reported.
  char joined[1024];
  std::size_t size = 0;
  for (std::string_view piece : pieces) {
    if (piece.size() > sizeof joined - size) return write_pieces(write_error, pieces);
    piece.copy(joined + size, piece.size());
    size += piece.size();
  }
  return platform::write_error(joined, size);
}

}  // namespace common
