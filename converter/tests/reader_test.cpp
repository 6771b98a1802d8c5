// The character-unit reader and the text-mode input rules, over every read-block size that puts a
// CR LF pair or a double-byte character across a block boundary.
#include "reader.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform.h"
#include "test_files.h"

namespace korvelin {
namespace {

const std::size_t block_sizes[] = {1, 2, 3, 4, 7, 4096, default_block_size};

lead_byte_table gbk_table() {
  lead_byte_table table;
  for (int b = 0x81; b <= 0xFE; ++b) table.lead[b] = true;
  return table;
}

std::vector<unit> read_all(const std::string& path, std::size_t block,
                           const lead_byte_table& table) {
  platform::file_handle file = platform::open_input(path.c_str());
  EXPECT_NE(file, platform::invalid_handle);
  input_stream in(file, block);
  std::vector<unit> units;
  for (unit u = read_unit(in, table); u != end_of_input; u = read_unit(in, table))
    units.push_back(u);
  EXPECT_EQ(read_unit(in, table), end_of_input) << "the end of input is final";
  return units;
}

struct reader_case {
  const char* what;
  std::string bytes;
  std::vector<unit> gbk;    // units with the lead bytes of code page 936
  std::vector<unit> plain;  // units with no lead bytes ("C" locale)
};

const std::vector<reader_case> reader_cases = {
    {"empty file", "", {}, {}},
    {"lone lead byte at the end", "\xB0", {0xB0}, {0xB0}},
    {"one pair", "\xB0\xA1", {0xB0A1}, {0xB0, 0xA1}},
    {"lead byte pairs with the LF that CR LF became", "\xB0\r\n", {0xB00A}, {0xB0, 0x0A}},
    {"lead byte pairs with a lone CR", "\xB0\r\x41", {0xB00D, 0x41}, {0xB0, 0x0D, 0x41}},
    {"lead byte before space", "\xB0 ", {0xB020}, {0xB0, 0x20}},
    {"lead byte before markup stands alone",
     "\xB0&\xB0<\xB0>",
     {0xB0, '&', 0xB0, '<', 0xB0, '>'},
     {0xB0, '&', 0xB0, '<', 0xB0, '>'}},
    {"pairing starts anew after markup",
     "\xB0<\xA1\xA1",
     {0xB0, '<', 0xA1A1},
     {0xB0, '<', 0xA1, 0xA1}},
    {"trail lead byte before markup",
     "\xB0\xB0>\xB0\xB0\xB0&",
     {0xB0B0, '>', 0xB0B0, 0xB0, '&'},
     {0xB0, 0xB0, '>', 0xB0, 0xB0, 0xB0, '&'}},
    {"lead byte before CR LF then markup", "\xB0\r\n<", {0xB00A, '<'}, {0xB0, '\n', '<'}},
    {"lead byte before 0x7F, 0xFF, NUL and a lead byte pairs",
     std::string("\xB0\x7F\xB0\xFF\xB0\0\xB0\xB0", 8),
     {0xB07F, 0xB0FF, 0xB000, 0xB0B0},
     {0xB0, 0x7F, 0xB0, 0xFF, 0xB0, 0x00, 0xB0, 0xB0}},
    {"lead byte before NUL", std::string("\xB0\0", 2), {0xB000}, {0xB0, 0x00}},
    {"three lead bytes", "\xB0\xB0\xB0", {0xB0B0, 0xB0}, {0xB0, 0xB0, 0xB0}},
    {"Ctrl-Z after a lead byte", "\xB0\x1A\x41", {0xB0}, {0xB0}},
    {"Ctrl-Z ends the text",
     "ab\x1A"
     "cd",
     {'a', 'b'},
     {'a', 'b'}},
    {"lone CR kept", "a\rb", {'a', '\r', 'b'}, {'a', '\r', 'b'}},
    {"CR as the last byte", "a\r", {'a', '\r'}, {'a', '\r'}},
    {"CR before Ctrl-Z", "a\r\x1A\n", {'a', '\r'}, {'a', '\r'}},
    {"CR CR LF", "\r\r\n", {'\r', '\n'}, {'\r', '\n'}},
    {"LF without CR", "a\nb", {'a', '\n', 'b'}, {'a', '\n', 'b'}},
    {"0x80 and 0xFF open no pair",
     "\x80\x41\xFF\x41",
     {0x80, 0x41, 0xFF, 0x41},
     {0x80, 0x41, 0xFF, 0x41}},
    {"trail byte is never a lead byte",
     "\x81\x81\x81\x41",
     {0x8181, 0x8141},
     {0x81, 0x81, 0x81, 0x41}},
    {"lead byte with trail 0xFF and 0x7F",
     "\xFE\xFF\xFE\x7F",
     {0xFEFF, 0xFE7F},
     {0xFE, 0xFF, 0xFE, 0x7F}},
    {"mixed text with CR LF",
     "\xD6\xD0 a\r\n\r\n",
     {0xD6D0, ' ', 'a', '\n', '\n'},
     {0xD6, 0xD0, ' ', 'a', '\n', '\n'}},
};

TEST(Reader, CasesOverEveryBlockSize) {
  test::scratch_folder folder;
  const lead_byte_table gbk = gbk_table();
  const lead_byte_table plain;
  for (const reader_case& c : reader_cases) {
    std::string path = folder.file("in.txt");
    test::write_bytes(path, c.bytes);
    for (std::size_t block : block_sizes) {
      SCOPED_TRACE(std::string(c.what) + ", block " + std::to_string(block));
      EXPECT_EQ(read_all(path, block, gbk), c.gbk);
      EXPECT_EQ(read_all(path, block, plain), c.plain);
    }
  }
}

// A CR LF pair, a lone CR and a pair straddling the end of the first block, with 4096-byte blocks.
TEST(Reader, BlockBoundaries) {
  test::scratch_folder folder;
  const lead_byte_table gbk = gbk_table();
  struct boundary_case {
    const char* what;
    std::string tail;  // bytes from offset 4095 on
    std::vector<unit> units;
  };
  const boundary_case cases[] = {
      {"CR LF across the boundary", "\r\n", {'\n'}},
      {"CR then a letter across the boundary", "\rA", {'\r', 'A'}},
      {"file ending in CR at the boundary", "\r", {'\r'}},
      {"pair across the boundary", "\xB0\xA1", {0xB0A1}},
      {"pair with CR LF trail across the boundary", "\xB0\r\n", {0xB00A}},
  };
  for (const boundary_case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = folder.file("in.txt");
    test::write_bytes(path, std::string(4095, 'x') + c.tail);
    std::vector<unit> expected(4095, 'x');
    expected.insert(expected.end(), c.units.begin(), c.units.end());
    EXPECT_EQ(read_all(path, 4096, gbk), expected);
  }
}

// The text-mode translation, written out plainly, for the sweeps below.
std::string translate(const std::string& raw) {
  std::string text;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\x1A') break;
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    text += raw[i];
  }
  return text;
}

// Every byte pair in sequence: each translated byte is delivered exactly once and in order, a unit
// above 255 always starts with a lead byte, and without lead bytes no unit exceeds 255.
TEST(Reader, SweepOfAllBytePairs) {
  test::scratch_folder folder;
  std::string raw;
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      if (a == 0x1A || b == 0x1A) continue;
      raw += static_cast<char>(a);
      raw += static_cast<char>(b);
    }
  }
  std::string path = folder.file("pairs.txt");
  test::write_bytes(path, raw +
                              "\x1A"
                              "after");
  const std::string expected = translate(raw);

  for (bool with_lead : {true, false}) {
    const lead_byte_table table = with_lead ? gbk_table() : lead_byte_table{};
    for (std::size_t block : {std::size_t{1}, std::size_t{3}, std::size_t{4096}}) {
      SCOPED_TRACE((with_lead ? "gbk, block " : "plain, block ") + std::to_string(block));
      std::string delivered;
      std::size_t pairs = 0;
      for (unit u : read_all(path, block, table)) {
        ASSERT_GE(u, 0);
        ASSERT_LE(u, 0xFFFF);
        if (u > 0xFF) {
          ++pairs;
          ASSERT_TRUE(table.lead[u >> 8]) << "unit " << u;
          delivered += static_cast<char>(u >> 8);
        }
        delivered += static_cast<char>(u & 0xFF);
      }
      EXPECT_TRUE(delivered == expected) << "delivered bytes differ from the translated input";
      if (with_lead) {
        EXPECT_GT(pairs, 0u);
      } else {
        EXPECT_EQ(pairs, 0u);
      }
    }
  }
}

// The spans of fill() are the file's bytes up to the first Ctrl-Z, CR LF pairs unmerged, and never
// split a pair: translated span by span (a CR at a span's end kept as a lone CR), they give the
// translated text. Interleaved with get(), which delivers translated bytes, every byte still
// comes exactly once.
TEST(Reader, SpansKeepCrlfPairsWhole) {
  test::scratch_folder folder;
  const std::string texts[] = {
      "\r\n\r\n\r\r\n\r",
      "a\r\nb\r\rc\r\n\r\n\r",
      "\r\r\r\r\n\n\n\r",
      "\xB0\r\n\xB0\r\r\n \r\x1A\n after",
      std::string(4095, 'x') + "\r\n" + std::string(4094, 'y') + "\r\r\n",
  };
  std::string path = folder.file("in.txt");
  for (const std::string& raw : texts) {
    test::write_bytes(path, raw);
    const std::string kept = raw.substr(0, raw.find('\x1A'));
    for (std::size_t block : block_sizes) {
      for (bool with_get : {false, true}) {
        SCOPED_TRACE(test::hex(raw.substr(0, 40)) + ", block " + std::to_string(block) +
                     (with_get ? ", with get()" : ""));
        platform::file_handle file = platform::open_input(path.c_str());
        ASSERT_NE(file, platform::invalid_handle);
        input_stream in(file, block);
        std::string spans;      // the raw bytes of the spans
        std::string delivered;  // the translated text, spans and single bytes together
        for (int turn = 0;; ++turn) {
          if (with_get && turn % 2 == 1) {
            const int byte = in.get();
            if (byte < 0) break;
            delivered += static_cast<char>(byte);
            continue;
          }
          if (!in.fill()) break;
          const std::string span(reinterpret_cast<const char*>(in.data()), in.available());
          ASSERT_FALSE(span.empty());
          in.skip(span.size());
          spans += span;
          delivered += translate(span);
        }
        EXPECT_EQ(test::hex(delivered), test::hex(translate(raw)));
        if (!with_get) {
          EXPECT_EQ(test::hex(spans), test::hex(kept));
        }
      }
    }
  }
}

TEST(Reader, ReadErrorIsToldFromTheEndOfTheText) {
  test::scratch_folder folder;
  const lead_byte_table table = gbk_table();
  for (const std::string& text : {std::string("ab\xB0"), std::string("a\x1A b")}) {
    const std::string path = folder.file("in.txt");
    test::write_bytes(path, text);
    input_stream in(platform::open_input(path.c_str()), 1);
    while (read_unit(in, table) != end_of_input) {
    }
    in.close();
    EXPECT_FALSE(in.failed()) << test::hex(text);
  }

  // A handle opened for writing alone cannot be read.
  const std::string path = folder.file("out.htm");
  platform::file_handle unreadable = platform::open_output(path.c_str(), platform::invalid_handle);
  ASSERT_NE(unreadable, platform::invalid_handle);
  input_stream in(unreadable);
  EXPECT_EQ(read_unit(in, table), end_of_input);
  EXPECT_TRUE(in.failed());
  in.close();
  EXPECT_TRUE(in.failed()) << "closing keeps the failure";
}

TEST(Reader, MissingFileAndDirectoryDoNotOpen) {
  test::scratch_folder folder;
  EXPECT_EQ(platform::open_input(folder.file("missing.txt").c_str()), platform::invalid_handle);
  EXPECT_EQ(platform::open_input(folder.file("").c_str()), platform::invalid_handle);
}

}  // namespace
}  // namespace korvelin
