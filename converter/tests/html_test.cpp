// The HTML conversion: the document's frame, escapes, runs of spaces and double-byte characters,
// checked byte for byte on what reaches the file.
#include "html.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform.h"
#include "reference_html.h"
#include "test_support.h"

namespace korvelin {
namespace {

// Converts `text` and returns the whole file; the conversion must report success.
std::string convert(const test::scratch_folder& folder, const std::string& text,
                    std::size_t block = default_block_size, scan_impl impl = fastest_scan()) {
  std::string in_path = folder.file("in.txt");
  std::string out_path = folder.file("in.htm");
  test::write_bytes(in_path, text);
  platform::file_handle in_file = platform::open_input(in_path.c_str());
  platform::file_handle out_file = platform::open_output(out_path.c_str(), in_file);
  EXPECT_NE(in_file, platform::invalid_handle);
  EXPECT_NE(out_file, platform::invalid_handle);
  input_stream in(in_file, block);
  output_stream out(out_file);
  EXPECT_TRUE(convert_to_html(in, out, impl));
  return test::read_bytes(out_path);
}

// The golden pairs under tests/cases/conversion, over read blocks that put every pair and every
// CR LF across a block boundary.
TEST(Html, GoldenCases) {
  test::scratch_folder folder;
  for (const test::conversion_case& c : test::conversion_cases()) {
    for (std::size_t block : {std::size_t{1}, std::size_t{2}, default_block_size}) {
      SCOPED_TRACE(c.name + ", block " + std::to_string(block));
      EXPECT_EQ(test::hex(convert(folder, c.text, block)), test::hex(c.html));
    }
  }
}

// A run far longer than any buffer costs no memory and still ends in one plain space.
TEST(Html, LongRunOfSpaces) {
  test::scratch_folder folder;
  const std::size_t n = 200000;
  std::string body;
  for (std::size_t i = 1; i < n; ++i) body += "&nbsp;";
  body += " x";
  EXPECT_TRUE(convert(folder, std::string(n, ' ') + "x") == test::document(body));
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

// Compares the product with the reference for `text` over the read-block sizes and every scan,
// the reference reading the text with the lead bytes of code page 936 and without any: the page
// is the same either way.
void expect_same_as_reference(const test::scratch_folder& folder, const std::string& text,
                              const std::vector<std::size_t>& blocks, const std::string& what) {
  const lead_byte_table tables[] = {gbk_table(), lead_byte_table{}};
  const char* table_names[] = {"gbk", "none"};
  for (int t = 0; t < 2; ++t) {
    for (std::size_t block : blocks) {
      const std::string expected =
          reference::convert_bytes(folder.file(""), text, tables[t], block);
      for (scan_impl impl : scans()) {
        const std::string got = convert(folder, text, block, impl);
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
// from the bytes that matter, with every scan and over several read-block sizes.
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
// trail, runs of lead bytes of odd and even length before a special byte.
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
            "offset " + std::to_string(offset) + ", pattern " + test::hex(pattern));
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
