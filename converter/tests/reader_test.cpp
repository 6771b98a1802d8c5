// The character-unit reader and the text-mode input rules, over every read-block size that puts a
// CR LF pair or a double-byte character across a block boundary.
#include "reader.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform.h"
#include "reference_html.h"
#include "test_support.h"
#include "unit_reader.h"

namespace korvelin {
namespace {

const std::size_t block_sizes[] = {1, 2, 3, 4, 7, 4096, default_block_size};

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
  std::string what;
  std::string bytes;
  std::vector<unit> gbk;    // units with the lead bytes of code page 936
  std::vector<unit> plain;  // units with no lead bytes ("C" locale)
};

// Units written in hexadecimal, separated by spaces.
std::vector<unit> parse_units(const std::string& field) {
  std::vector<unit> units;
  std::size_t from = 0;
  while (from < field.size()) {
    std::size_t end = field.find(' ', from);
    if (end == std::string::npos) end = field.size();
    units.push_back(std::stoi(field.substr(from, end - from), nullptr, 16));
    from = end + 1;
  }
  return units;
}

// The rows of tests/cases/reader.tsv.
std::vector<reader_case> reader_cases() {
  std::vector<reader_case> cases;
  for (const std::vector<std::string>& row : test::read_table("reader.tsv")) {
    EXPECT_EQ(row.size(), 4u) << "a row of reader.tsv: " << row[0];
    if (row.size() == 4)
      cases.push_back({row[3], row[0], parse_units(row[1]), parse_units(row[2])});
  }
  return cases;
}

TEST(Reader, CasesOverEveryBlockSize) {
  test::scratch_folder folder;
  const lead_byte_table gbk = gbk_table();
  const lead_byte_table plain;
  for (const reader_case& c : reader_cases()) {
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
      {"lead byte before CR LF across the boundary", "\xB0\r\n", {0xB0, '\n'}},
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
  const std::string expected = reference::translate_text(raw);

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
// translated text. Interleaved with read_byte(), which delivers translated bytes, every byte
// still comes exactly once.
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
                     (with_get ? ", with read_byte()" : ""));
        platform::file_handle file = platform::open_input(path.c_str());
        ASSERT_NE(file, platform::invalid_handle);
        input_stream in(file, block);
        std::string spans;      // the raw bytes of the spans
        std::string delivered;  // the translated text, spans and single bytes together
        for (int turn = 0;; ++turn) {
          if (with_get && turn % 2 == 1) {
            const int byte = read_byte(in);
            if (byte < 0) break;
            delivered += static_cast<char>(byte);
            continue;
          }
          if (!in.fill()) break;
          const std::string span(reinterpret_cast<const char*>(in.data()), in.available());
          ASSERT_FALSE(span.empty());
          in.skip(span.size());
          spans += span;
          delivered += reference::translate_text(span);
        }
        EXPECT_EQ(test::hex(delivered), test::hex(reference::translate_text(raw)));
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
