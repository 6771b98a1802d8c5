// The HTML encoder, byte for byte against the reference page: the golden cases, random texts cut
// into pieces anywhere a reader may cut them and encoded into rooms of every size, with every
// scan; and the loop that reads a file, encodes it and writes the page.
#include "html.h"

#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "common/system_call.h"
#include "document.h"
#include "encode_support.h"
#include "file_page.h"
#include "korvelin_platform.h"
#include "page.h"
#include "test_support.h"

namespace korvelin {
namespace {

// A small generator, the same on every platform.
struct random_numbers {
  unsigned state;
  unsigned next() { return state = state * 1103515245u + 12345u, (state >> 16) & 0x7FFF; }
};

using test_support::encode;
using test_support::quoting_encoder;
const reference::more_escapes& quotes = test_support::quotes();

// The scans this processor can run: the portable one always, the vector ones on most x86.
std::vector<scan_impl> scans() {
  std::vector<scan_impl> all = {scan_impl::portable};
  for (scan_impl impl : {scan_impl::ssse3, scan_impl::avx2, scan_impl::avx512}) {
    if (has_scan(impl)) all.push_back(impl);
  }
  return all;
}

std::string scan_name(scan_impl impl) {
  switch (impl) {
    case scan_impl::ssse3:
      return "ssse3";
    case scan_impl::avx2:
      return "avx2";
    case scan_impl::avx512:
      return "avx512";
    default:
      return "portable";
  }
}

// Encodes `raw` with every scan, in one piece into ample room and in the given pieces into the
// least room, and compares each page with the reference's, which must be the same with and
// without lead bytes. With quoting_encoder, against the reference with the same escape more.
template <class Encoder = html_encoder>
void expect_same_as_reference(const std::string& raw, const std::vector<std::size_t>& cuts,
                              const std::string& what) {
  const reference::more_escapes more =
      std::is_same_v<Encoder, quoting_encoder> ? quotes : reference::more_escapes{};
  const std::string expected = reference::text_document(raw, reference::gbk_table(), more);
  ASSERT_TRUE(reference::text_document(raw, reference::lead_byte_table{}, more) == expected)
      << what << ": the reference depends on the lead bytes";
  for (scan_impl impl : scans()) {
    for (const auto& [pieces, room] :
         {std::pair{std::vector<std::size_t>{}, raw.size() * 6 + html_encoder::min_room},
          std::pair{cuts, html_encoder::min_room}}) {
      const std::string got = encode<Encoder>(raw, impl, pieces, room);
      ASSERT_TRUE(got == expected)
          << what << ", scan " << scan_name(impl) << ", " << pieces.size() << " cuts, room " << room
          << "\ntext: " << test_support::hex(raw, 400)
          << "\ngot:      " << test_support::hex(got, 400)
          << "\nexpected: " << test_support::hex(expected, 400);
    }
    const std::string pieces = test_support::encode_in_pieces<Encoder>(raw, impl, cuts);
    ASSERT_TRUE(pieces == expected)
        << what << ", scan " << scan_name(impl) << ", " << cuts.size() << " pieces on their own"
        << "\ntext: " << test_support::hex(raw, 400)
        << "\ngot:      " << test_support::hex(pieces, 400)
        << "\nexpected: " << test_support::hex(expected, 400);
  }
}

// Cuts at random places, about one every `every` bytes.
std::vector<std::size_t> random_cuts(random_numbers& rng, std::size_t size, unsigned every) {
  std::vector<std::size_t> cuts;
  for (std::size_t at = rng.next() % every; at < size; at += 1 + rng.next() % every) {
    cuts.push_back(at);
  }
  return cuts;
}

// The golden pairs under tests/cases/conversion, in one piece and cut after every byte.
TEST(Html, GoldenCases) {
  for (const test_support::conversion_case& c : test_support::conversion_cases()) {
    std::vector<std::size_t> every_byte;
    for (std::size_t at = 1; at < c.text.size(); ++at) every_byte.push_back(at);
    for (scan_impl impl : scans()) {
      SCOPED_TRACE(c.name + ", scan " + scan_name(impl));
      EXPECT_EQ(test_support::hex(encode(c.text, impl, {}, 4096)), test_support::hex(c.html));
      EXPECT_EQ(test_support::hex(encode(c.text, impl, every_byte, html_encoder::min_room)),
                test_support::hex(c.html));
      EXPECT_EQ(test_support::hex(test_support::encode_in_pieces(c.text, impl, every_byte)),
                test_support::hex(c.html));
    }
  }
}

// Random texts drawn from the bytes that matter and from longer pieces (runs of spaces, pairs,
// CR LF, UTF-8), so that the 64-byte blocks and the pieces' ends see all kinds of runs; with
// `extra`, a byte more in the mix.
template <class Encoder = html_encoder>
void expect_random_texts_as_reference(char extra) {
  const char alphabet[] = {' ',    ' ',    ' ',    '\n',   '\r',   '&',    '<',
                           '>',    'a',    '\t',   '\x1A', '\0',   '\x80', '\x81',
                           '\xB0', '\xD6', '\xFE', '\xFF', '\x40', extra};
  const std::string extra_pieces[] = {std::string(1, extra), std::string("\xB0") + extra};
  const char* pieces[] = {"  ",
                          " ",
                          "\r\n",
                          "<",
                          "&",
                          ">",
                          "\xB0",
                          "\xB0\xA1",
                          "\xD6\xD0",
                          "\xB0\n",
                          "\xB0 ",
                          "\xB0<",
                          "abcdefgh",
                          "\r\r\n",
                          "\xE2\x80\x94",
                          "\xE2\x80\x9D\r\n",
                          "\n",
                          "\xB0\r\n",
                          extra_pieces[0].c_str(),
                          extra_pieces[1].c_str(),
                          "\r",
                          "                "};
  random_numbers rng{12345};
  for (int round = 0; round < 400; ++round) {
    std::string text;
    if (round % 2 == 0) {
      text.assign(rng.next() % 300, ' ');
      for (char& c : text) c = alphabet[rng.next() % sizeof alphabet];
    } else {
      const std::size_t size = round % 8 == 1 ? 3000 + rng.next() % 5000 : rng.next() % 700;
      while (text.size() < size) {
        const char* piece = pieces[rng.next() % (sizeof pieces / sizeof pieces[0])];
        for (unsigned n = rng.next() % 8 + 1; n > 0; --n) text += piece;
      }
    }
    // Ctrl-Z ends the text; keep it rare so that most of each text is encoded.
    if (rng.next() % 4 != 0) {
      for (char& c : text) {
        if (c == '\x1A') c = 'z';
      }
    }
    expect_same_as_reference<Encoder>(text, random_cuts(rng, text.size(), round % 3 == 0 ? 4 : 300),
                                      "round " + std::to_string(round));
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(Html, SameBytesAsTheReferenceOnRandomTexts) { expect_random_texts_as_reference('\x7F'); }

// An escape more is one row more: the encoder built on the longer table gives, with every scan,
// the reference's page with that escape, and the page's own encoder leaves the byte alone.
TEST(Html, OneRowMoreEscapesOneByteMore) {
  expect_random_texts_as_reference<quoting_encoder>('"');
  const std::string text = std::string(100, 'a') + "\"a \"<\" \r\n" + std::string(100, '"');
  for (scan_impl impl : scans()) {
    SCOPED_TRACE(scan_name(impl));
    EXPECT_EQ(encode<quoting_encoder>(text, impl, {}, 4096),
              reference::text_document(text, reference::gbk_table(), quotes));
    EXPECT_EQ(encode(text, impl, {}, 4096), reference::text_document(text, reference::gbk_table()));
    EXPECT_NE(encode(text, impl, {}, 4096), encode<quoting_encoder>(text, impl, {}, 4096));
  }
}

// Patterns that decide the result across an edge, put at every offset around the edges of the
// 64-byte blocks and of the pieces, with a piece cut at 128.
TEST(Html, PatternsAtEveryOffsetAroundEdges) {
  const std::string patterns[] = {
      "      x",        " x",           "  \n",        "\xB0\xB0\xB0<",  "\xB0\xB0<",
      "\xB0\xB0\xB0\n", "\xB0\r\n",     "\xB0 \xB0  ", "\xB0&\xB0>",     "\r\n\r\n  \r\n",
      "\xFF\xB0<\x80<", "\r\r\n\xB0\r", "  \r\n \r\n", "\xE2\x80\x94\n", "\r",
      "\r\n",
  };
  for (const std::string filler : {"x", "\xB0\xA1", "\xB0", " "}) {
    for (const std::string& pattern : patterns) {
      for (std::size_t offset = 0; offset < 200; offset += offset == 3    ? 57
                                                           : offset == 68 ? 56
                                                                          : 1) {
        std::string text;
        while (text.size() < offset) text += filler;
        text.resize(offset);
        text += pattern;
        while (text.size() < offset + 200) text += filler;
        expect_same_as_reference(text, {128},
                                 "offset " + std::to_string(offset) + ", pattern " +
                                     test_support::hex(pattern) + ", filler " +
                                     test_support::hex(filler));
        if (HasFatalFailure()) return;
      }
    }
  }
}

// A run of spaces far longer than any room: it goes out in pieces, costs no memory and still
// ends in one plain space, also when it reaches the end of the text.
TEST(Html, LongRunsOfSpaces) {
  const std::size_t n = 200000;
  std::string nbsps;
  for (std::size_t i = 1; i < n; ++i) nbsps += "&nbsp;";
  for (scan_impl impl : scans()) {
    SCOPED_TRACE(scan_name(impl));
    EXPECT_TRUE(encode(std::string(n, ' ') + "x", impl, {1000, 70000}, html_encoder::min_room) ==
                test_support::document(nbsps + " x"));
    EXPECT_TRUE(encode("x" + std::string(n, ' '), impl, {}, html_encoder::min_room) ==
                test_support::document("x" + nbsps + " "));
  }
}

// The loop over a file: the golden pairs and a text longer than several read blocks, over read
// blocks that put every CR LF across a block boundary.
TEST(Html, WritePageOverFiles) {
  test_support::scratch_folder folder;
  auto convert = [&](const std::string& text, std::size_t block, scan_impl impl) {
    return file_page(folder, text, block, impl);
  };
  for (const test_support::conversion_case& c : test_support::conversion_cases()) {
    for (std::size_t block : {std::size_t{1}, std::size_t{2}, default_block_size}) {
      SCOPED_TRACE(c.name + ", block " + std::to_string(block));
      EXPECT_EQ(test_support::hex(convert(c.text, block, fastest_scan())),
                test_support::hex(c.html));
    }
  }
  random_numbers rng{99};
  const char* words[] = {"word ", "\xD6\xD0\xCE\xC4", "  ", "\r\n", "<&>", "\xB0", "   ", "\r"};
  std::string mixed;
  while (mixed.size() < 3 * default_block_size + 1000) mixed += words[rng.next() % 8];
  const std::string expected = reference::document(mixed, reference::gbk_table());
  for (scan_impl impl : scans()) {
    for (std::size_t block : {std::size_t{4093}, default_block_size}) {
      EXPECT_TRUE(convert(mixed, block, impl) == expected)
          << scan_name(impl) << ", block " << block;
    }
  }
}

// A failed write ends the conversion: the text is read no further than the next full buffer.
std::size_t reads = 0;
long counting_read(platform::file_handle file, unsigned char* buffer, std::size_t size) {
  ++reads;
  return platform::read_file.real()(file, buffer, size);
}
bool failing_write(platform::file_handle /*file*/, const unsigned char* /*buffer*/,
                   std::size_t /*size*/) {
  return false;
}

TEST(Html, WritePageStopsAtTheFirstFailedWrite) {
  test_support::scratch_folder folder;
  const std::string in_path = folder.file("in.txt");
  const std::string out_path = folder.file("in.htm");
  const std::size_t block = 4096;
  const std::size_t blocks = 2000;
  test_support::write_bytes(in_path, std::string(block * blocks, 'x'));
  for (auto mode : {output_stream::writing::in_background, output_stream::writing::in_foreground}) {
    reads = 0;
    const common::replaced_call<long(platform::file_handle, unsigned char*, std::size_t)> read(
        platform::read_file, counting_read);
    const common::replaced_call<bool(platform::file_handle, const unsigned char*, std::size_t)>
        write(platform::write_file, failing_write);
    input_stream in(platform::open_input(in_path.c_str()), block);
    output_stream out(platform::open_output(out_path.c_str(), platform::invalid_handle), mode);
    EXPECT_FALSE(write_page(in, out));
    // The first write fails at the first full buffer, and the failure is seen when the ring of
    // buffers comes round to it: a few buffers' worth of text (a byte each), far from all of it.
    EXPECT_LE(reads * block, 8 * output_stream::buffer_size)
        << (mode == output_stream::writing::in_background ? "background" : "foreground");
  }
}

}  // namespace
}  // namespace korvelin
