// The HTML conversion: the document's frame, escapes, runs of spaces and double-byte characters,
// checked byte for byte on what reaches the file.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "html.h"
#include "platform.h"
#include "reference_html.h"
#include "test_files.h"

namespace korvelin {
namespace {

const std::string head = "<html>\r\n<body>\r\n";
const std::string tail = "\r\n</body>\r\n</html>\r\n";

lead_byte_table gbk_table() {
  lead_byte_table table;
  for (int b = 0x81; b <= 0xFE; ++b) table.lead[b] = true;
  return table;
}

// Converts `text` and returns the whole file; `ok` receives the conversion's result.
std::string convert(const test::scratch_folder& folder, const std::string& text,
                    const lead_byte_table& table, std::size_t block = default_block_size) {
  std::string in_path = folder.file("in.txt");
  std::string out_path = folder.file("in.htm");
  test::write_bytes(in_path, text);
  platform::file_handle in_file = platform::open_input(in_path.c_str());
  platform::file_handle out_file = platform::open_output(out_path.c_str(), in_file);
  EXPECT_NE(in_file, platform::invalid_handle);
  EXPECT_NE(out_file, platform::invalid_handle);
  input_stream in(in_file, block);
  output_stream out(out_file);
  EXPECT_TRUE(convert_to_html(in, out, table));
  return test::read_bytes(out_path);
}

struct html_case {
  const char* what;
  std::string text;
  std::string body;  // what the file holds between head and tail
};

// Converted with the lead bytes of code page 936 in force.
const std::vector<html_case> html_cases = {
    {"empty file", "", ""},
    {"one space", " ", " "},
    {"two spaces between words", "a  b", "a&nbsp; b"},
    {"three spaces at end of input", "a   ", "a&nbsp;&nbsp; "},
    {"two spaces then less-than", "  <", "&nbsp; &lt;"},
    {"markup with single spaces and CR LF", "x < y & z\r\n", "x &lt; y &amp; z<br>\r\n"},
    {"space, TAB, b", "a \tb", "a \tb"},
    {"pair, two spaces, pair, LF", "\xD6\xD0  \xD6\xD0\n", "\xD6\xD0&nbsp; \xD6\xD0<br>\r\n"},
    {"lead byte before a space is a pair", "caf\xE9 au lait", "caf\xE9 au lait"},
    {"lead byte before LF is a pair", "caf\xE9\n", "caf\xE9\r\n"},
    {"single space stays plain", "a b c", "a b c"},
    {"two spaces at the start of a line", "x\n  y", "x<br>\r\n&nbsp; y"},
    {"spaces before a line break", "a  \n", "a&nbsp; <br>\r\n"},
    {"five spaces", "     ", "&nbsp;&nbsp;&nbsp;&nbsp; "},
    {"two line feeds", "\n\n", "<br>\r\n<br>\r\n"},
    {"greater-than", "a>b", "a&gt;b"},
    {"pair with trail space ends a run", "  \xB0 ", "&nbsp; \xB0 "},
    {"pairs with markup trail bytes", "\xB0&\xB0<\xB0>", "\xB0&\xB0<\xB0>"},
    {"lead byte last", "a\xB0", "a\xB0"},
    {"space TAB space", " \t ", " \t "},
    {"quotes copied", "\"'", "\"'"},
    {"lone CR copied", "a\rb", "a\rb"},
    {"NUL and high bytes", std::string("\0\x80\xFF", 3), std::string("\0\x80\xFF", 3)},
    {"Ctrl-Z ends the text", "a  \x1A  b", "a&nbsp; "},
};

TEST(html, cases_with_gbk_lead_bytes) {
  test::scratch_folder folder;
  const lead_byte_table gbk = gbk_table();
  for (const html_case& c : html_cases) {
    for (std::size_t block : {std::size_t{1}, std::size_t{2}, default_block_size}) {
      SCOPED_TRACE(std::string(c.what) + ", block " + std::to_string(block));
      std::string file = convert(folder, c.text, gbk, block);
      EXPECT_EQ(test::hex(file), test::hex(head + c.body + tail));
    }
  }
}

TEST(html, empty_file_is_36_bytes) {
  test::scratch_folder folder;
  std::string file = convert(folder, "", lead_byte_table{});
  EXPECT_EQ(test::hex(file),
            "3C 68 74 6D 6C 3E 0D 0A 3C 62 6F 64 79 3E 0D 0A 0D 0A 3C 2F 62 6F 64 79 3E 0D 0A 3C 2F 68 74 6D 6C 3E 0D 0A");
}

// Without lead bytes every byte is a unit of its own: a high byte before a space or a line feed
// no longer hides it.
TEST(html, cases_without_lead_bytes) {
  test::scratch_folder folder;
  const html_case cases[] = {
      {"high byte before space", "caf\xE9  x", "caf\xE9&nbsp; x"},
      {"high byte before LF", "caf\xE9\n", "caf\xE9<br>\r\n"},
      {"high byte before markup", "\xB0<", "\xB0&lt;"},
  };
  for (const html_case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(test::hex(convert(folder, c.text, lead_byte_table{})), test::hex(head + c.body + tail));
  }
}

// A run far longer than any buffer costs no memory and still ends in one plain space.
TEST(html, long_run_of_spaces) {
  test::scratch_folder folder;
  const std::size_t n = 200000;
  std::string body;
  for (std::size_t i = 1; i < n; ++i) body += "&nbsp;";
  body += " x";
  EXPECT_TRUE(convert(folder, std::string(n, ' ') + "x", gbk_table()) == head + body + tail);
}

// The product's conversion gives the same bytes as the plain per-unit loop on random texts drawn
// from the bytes that matter, in both locale modes and over several read-block sizes.
TEST(html, same_bytes_as_the_reference_on_random_texts) {
  test::scratch_folder folder;
  const char alphabet[] = {' ', ' ', ' ', '\n', '\r', '&', '<', '>', 'a', '\t', '\x1A', '\0',
                           '\x80', '\x81', '\xB0', '\xD6', '\xFE', '\xFF', '\x40', '\x7F'};
  unsigned state = 12345;
  auto next = [&state] { return state = state * 1103515245u + 12345u, (state >> 16) & 0x7FFF; };
  for (int round = 0; round < 300; ++round) {
    std::string text(next() % 300, ' ');
    for (char& c : text) c = alphabet[next() % sizeof alphabet];
    // Ctrl-Z ends the text; keep it rare so that most of each text is read.
    if (next() % 4 != 0) {
      for (char& c : text) {
        if (c == '\x1A') c = 'z';
      }
    }
    for (bool with_lead : {true, false}) {
      const lead_byte_table table = with_lead ? gbk_table() : lead_byte_table{};
      for (std::size_t block : {std::size_t{1}, std::size_t{5}, default_block_size}) {
        SCOPED_TRACE("round " + std::to_string(round) + ", block " + std::to_string(block));
        std::string expected = reference::convert_bytes(folder.file(""), text, table, block);
        ASSERT_EQ(test::hex(convert(folder, text, table, block)), test::hex(expected)) << test::hex(text);
      }
    }
  }
}

}  // namespace
}  // namespace korvelin
