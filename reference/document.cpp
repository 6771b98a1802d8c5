// The unit loop: one forward pass over the character units, remembering only whether it is in a
// run of spaces and how long that run is; a UTF-16 file's text decoded before it, all at once.
#include "document.h"

#include <iterator>  // std::istreambuf_iterator
#include <sstream>   // std::istringstream, std::ostringstream

namespace korvelin::reference {
namespace {

enum conversion_state { normal = 0, in_space_run = 1 };

// The page's fixed texts as the file holds them.
constexpr char head[] = "<html>\r\n<body>\r\n";
constexpr char tail[] = "\r\n</body>\r\n</html>\r\n";

void write_space_run(std::ostream& out, int space_count) {
  for (int i = 1; i < space_count; ++i) out << "&nbsp;";
  out.put(' ');
}

// Copies a unit that is not special: one byte, or a double-byte character's two bytes. A trail
// byte LF would reach the file as CR LF, like every LF; under the rules no trail byte is one.
void write_unit(std::ostream& out, unit u) {
  if (u > 0xFF) {
    out.put(static_cast<char>(u >> 8));
    u &= 0xFF;
    if (u == '\n') out.put('\r');
  }
  out.put(static_cast<char>(u));
}

// The unit loop over the bytes of a text.
void write_units(std::istream& text, std::ostream& page, const lead_byte_table& table,
                 const more_escapes& more) {
  conversion_state state = normal;
  int space_count = 0;
  page << head;
  for (unit u = read_unit(text, table); u != end_of_input; u = read_unit(text, table)) {
    bool redispatch;
    do {
      redispatch = false;
      if (state == normal) {
        switch (u) {
          case '\n':
            page << "<br>\r\n";
            break;
          case ' ':
            state = in_space_run;
            redispatch = true;
            break;
          case '&':
            page << "&amp;";
            break;
          case '<':
            page << "&lt;";
            break;
          case '>':
            page << "&gt;";
            break;
          default:
            if (auto escape = more.find(u); escape != more.end()) {
              page << escape->second;
            } else {
              write_unit(page, u);
            }
            break;
        }
      } else if (u == ' ') {
        ++space_count;
      } else {
        write_space_run(page, space_count);
        space_count = 0;
        state = normal;
        redispatch = true;
      }
    } while (redispatch);
  }
  if (space_count > 0) write_space_run(page, space_count);
  page << tail;
}

}  // namespace

void write_document(std::istream& file, std::ostream& page, const lead_byte_table& table,
                    const more_escapes& more) {
  const std::istream::pos_type start = file.tellg();
  char mark[2] = {};
  file.read(mark, 2);
  const text_encoding encoding =
      encoding_of(std::string(mark, static_cast<std::size_t>(file.gcount())));
  file.clear();
  file.seekg(start);
  if (encoding == text_encoding::bytes) {
    write_units(file, page, table, more);
    return;
  }
  const std::string raw{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  std::istringstream text(text_bytes(raw));
  page << "\xEF\xBB\xBF";
  write_units(text, page, table, more);
}

std::string document(const std::string& raw, const lead_byte_table& table,
                     const more_escapes& more) {
  std::istringstream file(raw);
  std::ostringstream page;
  write_document(file, page, table, more);
  return page.str();
}

std::string text_document(const std::string& text, const lead_byte_table& table,
                          const more_escapes& more) {
  std::istringstream in(text);
  std::ostringstream page;
  write_units(in, page, table, more);
  return page.str();
}

}  // namespace korvelin::reference
