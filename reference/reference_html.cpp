// The reference conversion: one forward pass over the character units, remembering only whether
// it is in a run of spaces and how long that run is.
#include "reference_html.h"

#include "html.h"
#include "platform.h"
#include "test_support.h"

namespace korvelin::reference {
namespace {

enum conversion_state { normal = 0, in_space_run = 1 };

// The document in a string, for the model that holds the whole text in memory.
struct string_sink {
  std::string bytes;
  template <std::size_t N>
  void write(const char (&text)[N]) {
    bytes.append(text, N - 1);
  }
  void put(unsigned char byte) { bytes += static_cast<char>(byte); }
};

template <typename Sink>
void write_space_run(Sink& out, int space_count) {
  for (int i = 1; i < space_count; ++i) out.write("&nbsp;");
  out.put(' ');
}

// Copies a unit that is not special: one byte, or a double-byte character's two bytes. A trail
// byte LF reaches the file as CR LF, like every LF.
template <typename Sink>
void write_unit(Sink& out, unit u) {
  if (u > 0xFF) {
    out.put(static_cast<unsigned char>(u >> 8));
    u &= 0xFF;
    if (u == '\n') out.put('\r');
  }
  out.put(static_cast<unsigned char>(u));
}

// The unit loop: next_unit() yields the units, then end_of_input; the document goes to out.
template <typename NextUnit, typename Sink>
void convert_units(NextUnit next_unit, Sink& out) {
  conversion_state state = normal;
  int space_count = 0;
  out.write(document_head);
  for (unit u = next_unit(); u != end_of_input; u = next_unit()) {
    bool redispatch;
    do {
      redispatch = false;
      if (state == normal) {
        switch (u) {
          case '\n':
            out.write("<br>\r\n");
            break;
          case ' ':
            state = in_space_run;
            redispatch = true;
            break;
          case '&':
            out.write("&amp;");
            break;
          case '<':
            out.write("&lt;");
            break;
          case '>':
            out.write("&gt;");
            break;
          default:
            write_unit(out, u);
            break;
        }
      } else if (u == ' ') {
        ++space_count;
      } else {
        write_space_run(out, space_count);
        space_count = 0;
        state = normal;
        redispatch = true;
      }
    } while (redispatch);
  }
  if (space_count > 0) write_space_run(out, space_count);
  out.write(document_tail);
}

}  // namespace

bool convert_to_html(input_stream& in, output_stream& out, const lead_byte_table& table) {
  convert_units([&in, &table] { return read_unit(in, table); }, out);
  in.close();
  return out.close();
}

std::string translate_text(const std::string& raw) {
  std::string text;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\x1A') break;
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;  // the LF follows
    text += raw[i];
  }
  return text;
}

std::vector<unit> text_units(const std::string& text, const lead_byte_table& table) {
  std::vector<unit> units;
  std::size_t i = 0;
  while (i < text.size()) {
    auto first = static_cast<unsigned char>(text[i++]);
    if (is_lead_byte(table, first) && i < text.size() &&
        static_cast<unsigned char>(text[i]) >= lowest_trail_byte) {
      units.push_back(first * 256 + static_cast<unsigned char>(text[i++]));
    } else {
      units.push_back(first);
    }
  }
  units.push_back(end_of_input);
  return units;
}

std::string document(const std::string& raw, const lead_byte_table& table) {
  const std::vector<unit> units = text_units(translate_text(raw), table);
  std::size_t next = 0;
  string_sink out;
  convert_units([&units, &next] { return units[next++]; }, out);
  return out.bytes;
}

std::string convert_bytes(const std::string& folder, const std::string& text,
                          const lead_byte_table& table, std::size_t block_size) {
  std::string in_path = folder + "/reference.txt";
  std::string out_path = folder + "/reference.htm";
  test::write_bytes(in_path, text);
  platform::file_handle in_file = platform::open_input(in_path.c_str());
  platform::file_handle out_file = platform::open_output(out_path.c_str(), in_file);
  if (in_file == platform::invalid_handle || out_file == platform::invalid_handle)
    return "(cannot open)";
  input_stream in(in_file, block_size);
  output_stream out(out_file);
  reference::convert_to_html(in, out, table);
  return test::read_bytes(out_path);
}

}  // namespace korvelin::reference
