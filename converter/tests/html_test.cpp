// The HTML conversion: the document's frame, escapes, runs of spaces and double-byte characters,
// checked byte for byte on what reaches the file.
#include "html.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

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

// Converts `text` and returns the whole file; the conversion must report success.
std::string convert(const test::scratch_folder& folder, const std::string& text,
                    const lead_byte_table& table, std::size_t block = default_block_size,
                    scan_impl impl = fastest_scan()) {
  std::string in_path = folder.file("in.txt");
  std::string out_path = folder.file("in.htm");
  test::write_bytes(in_path, text);
  platform::file_handle in_file = platform::open_input(in_path.c_str());
  platform::file_handle out_file = platform::open_output(out_path.c_str(), in_file);
  EXPECT_NE(in_file, platform::invalid_handle);
  EXPECT_NE(out_file, platform::invalid_handle);
  input_stream in(in_file, block);
  output_stream out(out_file);
  EXPECT_TRUE(convert_to_html(in, out, table, impl));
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
    {"lead byte before markup stands alone", "\xB0&\xB0<\xB0>", "\xB0&amp;\xB0&lt;\xB0&gt;"},
    {"markup after a lead byte in a tag", "\xB0<img src=x>", "\xB0&lt;img src=x&gt;"},
    {"after markup, spaces and pairs as usual", "\xB0<  \xB0 \xB0\n",
     "\xB0&lt;&nbsp; \xB0 \xB0\r\n"},
    {"lead byte pairs before 0x7F, 0xFF, NUL and a lead byte",
     std::string("\xB0\x7F\xB0\xFF\xB0\0\xB0\xB0\xB0", 9),
     std::string("\xB0\x7F\xB0\xFF\xB0\0\xB0\xB0\xB0", 9)},
    {"lead byte last", "a\xB0", "a\xB0"},
    {"space TAB space", " \t ", " \t "},
    {"quotes copied", "\"'", "\"'"},
    {"lone CR copied", "a\rb", "a\rb"},
    {"NUL and high bytes", std::string("\0\x80\xFF", 3), std::string("\0\x80\xFF", 3)},
    {"Ctrl-Z ends the text", "a  \x1A  b", "a&nbsp; "},
};

TEST(Html, CasesWithGbkLeadBytes) {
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

TEST(Html, EmptyFileIs36Bytes) {
  test::scratch_folder folder;
  std::string file = convert(folder, "", lead_byte_table{});
  EXPECT_EQ(test::hex(file),
            "3C 68 74 6D 6C 3E 0D 0A 3C 62 6F 64 79 3E 0D 0A 0D 0A 3C 2F 62 6F 64 79 3E 0D 0A 3C "
            "2F 68 74 6D 6C 3E 0D 0A");
}

// Without lead bytes every byte is a unit of its own: a high byte before a space or a line feed
// no longer hides it.
TEST(Html, CasesWithoutLeadBytes) {
  test::scratch_folder folder;
  const html_case cases[] = {
      {"high byte before space", "caf\xE9  x", "caf\xE9&nbsp; x"},
      {"high byte before LF", "caf\xE9\n", "caf\xE9<br>\r\n"},
      {"high byte before markup", "\xB0<", "\xB0&lt;"},
  };
  for (const html_case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(test::hex(convert(folder, c.text, lead_byte_table{})),
              test::hex(head + c.body + tail));
  }
}

// A run far longer than any buffer costs no memory and still ends in one plain space.
TEST(Html, LongRunOfSpaces) {
  test::scratch_folder folder;
  const std::size_t n = 200000;
  std::string body;
  for (std::size_t i = 1; i < n; ++i) body += "&nbsp;";
  body += " x";
  EXPECT_TRUE(convert(folder, std::string(n, ' ') + "x", gbk_table()) == head + body + tail);
}

// The scans this processor can run: the portable one always, SSE2 and AVX2 on most x86.
std::vector<scan_impl> scans() {
  std::vector<scan_impl> all = {scan_impl::portable};
  for (scan_impl impl : {scan_impl::sse2, scan_impl::avx2}) {
    if (has_scan(impl)) all.push_back(impl);
  }
  return all;
}

std::string scan_name(scan_impl impl) {
  return impl == scan_impl::avx2 ? "avx2" : impl == scan_impl::sse2 ? "sse2" : "portable";
}

// A table that is neither of the two that occur, with markup and space among its lead bytes: the
// conversion must still follow the units it forms.
lead_byte_table odd_table() {
  lead_byte_table table;
  for (int b : {0x20, 0x3C, 0xB0, 0xD6, 0xFF})
    table.lead[b] = true;  // space, '<' and three high bytes
  return table;
}

// Compares the product with the reference for `text` over the read-block sizes, every scan and
// the three kinds of table.
void expect_same_as_reference(const test::scratch_folder& folder, const std::string& text,
                              const std::vector<std::size_t>& blocks, const std::string& what,
                              int table_count = 3) {
  const lead_byte_table tables[] = {gbk_table(), lead_byte_table{}, odd_table()};
  const char* table_names[] = {"gbk", "none", "odd"};
  for (int t = 0; t < table_count; ++t) {
    for (std::size_t block : blocks) {
      const std::string expected =
          reference::convert_bytes(folder.file(""), text, tables[t], block);
      for (scan_impl impl : scans()) {
        const std::string got = convert(folder, text, tables[t], block, impl);
        ASSERT_TRUE(got == expected)
            << what << ", table " << table_names[t] << ", block " << block << ", scan "
            << scan_name(impl) << "\ntext: " << test::hex(text.substr(0, 400))
            << "\ngot:      " << test::hex(got.substr(0, 400))
            << "\nexpected: " << test::hex(expected.substr(0, 400));
      }
    }
  }
}

// The product's conversion gives the same bytes as the plain per-unit loop on random texts drawn
// from the bytes that matter, in every locale mode, with both scans and over several read-block
// sizes.
TEST(Html, SameBytesAsTheReferenceOnRandomTexts) {
  test::scratch_folder folder;
  const char alphabet[] = {' ',    ' ',    ' ',    '\n',   '\r',   '&',    '<',
                           '>',    'a',    '\t',   '\x1A', '\0',   '\x80', '\x81',
                           '\xB0', '\xD6', '\xFE', '\xFF', '\x40', '\x7F'};
  // Long stretches of plain text and of pairs, so that the 64-byte blocks see all kinds of runs.
  const char* pieces[] = {"  ",       " ",        "\r\n",
                          "<",        "&",        ">",
                          "\xB0",     "\xB0\xA1", "\xD6\xD0\xCE\xC4",
                          "\xB0\n",   "\xB0 ",    "\xB0<",
                          "abcdefgh", "\xA1\xA1", "\n"};
  unsigned state = 12345;
  auto next = [&state] { return state = state * 1103515245u + 12345u, (state >> 16) & 0x7FFF; };
  for (int round = 0; round < 240; ++round) {
    std::string text;
    if (round % 2 == 0) {
      text.assign(next() % 300, ' ');
      for (char& c : text) c = alphabet[next() % sizeof alphabet];
    } else {
      const std::size_t size = round % 8 == 1 ? 3000 + next() % 3000 : next() % 600;
      while (text.size() < size) {
        const char* piece = pieces[next() % (sizeof pieces / sizeof pieces[0])];
        for (unsigned n = next() % 8 + 1; n > 0; --n) text += piece;
      }
    }
    // Ctrl-Z ends the text; keep it rare so that most of each text is read.
    if (next() % 4 != 0) {
      for (char& c : text) {
        if (c == '\x1A') c = 'z';
      }
    }
    const std::vector<std::size_t> blocks =
        text.size() < 1000 ? std::vector<std::size_t>{1, 2, 3, 5, 4096, default_block_size}
                           : std::vector<std::size_t>{3, 64, 100, 4096, default_block_size};
    expect_same_as_reference(folder, text, blocks, "round " + std::to_string(round));
    if (HasFatalFailure()) return;
  }
}

// Texts dense in CR: pairs, lone CRs, CR CR LF, lead bytes whose trail is a pair or a lone CR,
// spaces before a pair, so that pairs fall on every edge of scan blocks, read blocks and spans,
// in blocks with few and with many bytes that need work.
TEST(Html, SameBytesAsTheReferenceOnTextsDenseInCr) {
  test::scratch_folder folder;
  const char* pieces[] = {"\r\n",
                          "\r",
                          "\r\r\n",
                          "\xB0\r\n",
                          "\xB0\r",
                          "\xB0\xB0\r\n",
                          " \r\n",
                          "  \r\n",
                          "\n",
                          "<\r\n",
                          "abcdefghijklmnopqrstuvwxyz",
                          "\xB0",
                          " ",
                          "\xB0\n"};
  unsigned state = 777;
  auto next = [&state] { return state = state * 1103515245u + 12345u, (state >> 16) & 0x7FFF; };
  for (int round = 0; round < 120; ++round) {
    std::string text;
    const std::size_t size = round % 6 == 5 ? 2000 + next() % 2000 : next() % 500;
    while (text.size() < size) {
      const char* piece = pieces[next() % (sizeof pieces / sizeof pieces[0])];
      for (unsigned n = next() % 4 + 1; n > 0; --n) text += piece;
    }
    const std::vector<std::size_t> blocks =
        text.size() < 1000 ? std::vector<std::size_t>{1, 2, 3, 5, 65, 4096, default_block_size}
                           : std::vector<std::size_t>{3, 64, 127, 4096, default_block_size};
    expect_same_as_reference(folder, text, blocks, "round " + std::to_string(round));
    if (HasFatalFailure()) return;
  }
}

// Patterns that decide the result across a boundary, put at every offset around the edges of the
// 64-byte scan blocks and of 128-byte read blocks: a run of spaces, a lead byte waiting for its
// trail, runs of lead bytes of odd and even length before a special byte. With the two tables
// that occur.
TEST(Html, PatternsAtEveryOffsetAroundBlockEdges) {
  test::scratch_folder folder;
  const std::string patterns[] = {
      "      x",        " x",           "  \n",           "\xB0\xB0\xB0<",  "\xB0\xB0<",
      "\xB0\xB0\xB0\n", "\xB0\xB0\n",   "\xB0\r\n",       "\xB0 \xB0  ",    "\xB0\xB0\xB0 \x20\x20",
      "\xB0&\xB0>",     "\xD6\xD0\x81", "\r\n\r\n  \r\n", "\xFF\xB0<\x80<", "\xB0\xB0\xB0\r\n",
      "\r\r\n\xB0\r",   "  \r\n \r\n",  "\xB0\r\n\r\n",
  };
  const std::string fillers[] = {"x", "\xB0\xA1", "\xB0"};
  for (const std::string& filler : fillers) {
    for (const std::string& pattern : patterns) {
      for (std::size_t offset = 0; offset < 133; offset += offset == 3    ? 57
                                                           : offset == 68 ? 56
                                                                          : 1) {
        std::string text;
        while (text.size() < offset) text += filler;
        text.resize(offset);
        text += pattern;
        while (text.size() < offset + 200) text += filler;
        expect_same_as_reference(
            folder, text, {128, default_block_size},
            "offset " + std::to_string(offset) + ", pattern " + test::hex(pattern), 2);
        if (HasFatalFailure()) return;
      }
    }
  }
}

// Texts longer than the default read block: runs of spaces, pairs and CR LF across the edges of
// blocks of the default size.
TEST(Html, LongTextsAcrossReadBlocks) {
  test::scratch_folder folder;
  const std::size_t size = 3 * default_block_size + 1000;
  std::string spaces_across;
  while (spaces_across.size() < size) {
    spaces_across +=
        std::string(default_block_size - 3 - spaces_across.size() % default_block_size, 'x');
    spaces_across += std::string(7, ' ') + "\xB0";
  }
  std::string mixed;
  unsigned state = 99;
  auto next = [&state] { return state = state * 1103515245u + 12345u, (state >> 16) & 0x7FFF; };
  const char* words[] = {"word ", "\xD6\xD0\xCE\xC4", "  ", "\r\n", "<&>",
                         "\xB0",  "\xB0\xB0<",        "   "};
  while (mixed.size() < size) mixed += words[next() % 8];
  expect_same_as_reference(folder, spaces_across, {4096, default_block_size},
                           "spaces across blocks");
  expect_same_as_reference(folder, mixed, {4096, default_block_size}, "mixed");
  expect_same_as_reference(folder, std::string(size, ' '), {default_block_size}, "all spaces");
  std::string lead_lt;
  while (lead_lt.size() < size) lead_lt += "\xB0<";
  expect_same_as_reference(folder, lead_lt, {default_block_size}, "lead byte before <");
  expect_same_as_reference(folder, "\xB0" + lead_lt, {default_block_size}, "odd start");
}

}  // namespace
}  // namespace korvelin
