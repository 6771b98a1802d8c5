// UTF-16 text: the decoder on its own (well-formed and malformed code units, every cut of the input
// and every size of room), the text source that finds the mark, and the page of a UTF-16 file,
// which must be the page of its UTF-8 form with the UTF-8 mark in front.
#include "utf16.h"

#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/system_call.h"
#include "document.h"
#include "file_page.h"
#include "korvelin_platform.h"
#include "page.h"
#include "test_support.h"
#include "text_source.h"
#include "unit_reader.h"

namespace korvelin {
namespace {

using order = utf16_decoder::byte_order;

// Code units as bytes in the given order.
std::string utf16_bytes(const std::vector<unsigned>& units, order o) {
  std::string bytes;
  for (unsigned unit : units) {
    const auto high = static_cast<char>(unit >> 8);
    const auto low = static_cast<char>(unit & 0xFF);
    bytes += o == order::little_endian ? std::string{low, high} : std::string{high, low};
  }
  return bytes;
}

// UTF-8 text as UTF-16 code units; false when the text is not well-formed UTF-8.
bool utf8_to_units(const std::string& text, std::vector<unsigned>& units) {
  units.clear();
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if ((lead >= 0x80 && lead < 0xC2) || lead > 0xF4 || i + length > text.size()) return false;
    unsigned long code_point = length == 1 ? lead : lead & (0x7Fu >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code_point = code_point << 6 | (next & 0x3Fu);
    }
    const unsigned long least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code_point < least[length] || code_point > 0x10FFFF ||
        (code_point >= 0xD800 && code_point <= 0xDFFF)) {
      return false;
    }
    if (code_point >= 0x10000) {
      units.push_back(static_cast<unsigned>(0xD800 + ((code_point - 0x10000) >> 10)));
      units.push_back(static_cast<unsigned>(0xDC00 + ((code_point - 0x10000) & 0x3FF)));
    } else {
      units.push_back(static_cast<unsigned>(code_point));
    }
    i += length;
  }
  return true;
}

// Decodes `bytes` fed in pieces that end at the given places, into rooms of `room` bytes.
std::string decode(const std::string& bytes, order o, const std::vector<std::size_t>& cuts,
                   std::size_t room) {
  utf16_decoder decoder(o);
  std::string text;
  std::vector<unsigned char> buffer(room);
  // Decodes until the piece is used up and the decoder writes nothing more; a call that takes and
  // writes nothing ends it too, so that a stall shows as missing output.
  auto drain = [&](const unsigned char*& in, const unsigned char* end) {
    for (;;) {
      const unsigned char* const before = in;
      unsigned char* out = buffer.data();
      decoder.decode(in, end, out, buffer.data() + room);
      text.append(reinterpret_cast<const char*>(buffer.data()),
                  static_cast<std::size_t>(out - buffer.data()));
      if (out == buffer.data() && (in == end || in == before)) return;
    }
  };
  const auto* const data = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t from = 0;
  std::vector<std::size_t> ends = cuts;
  ends.push_back(bytes.size());
  for (std::size_t end : ends) {
    const unsigned char* in = data + from;
    drain(in, data + end);
    EXPECT_EQ(in, data + end) << "the piece is used up";
    from = end;
  }
  decoder.finish();
  const unsigned char* none = data + bytes.size();
  drain(none, none);
  EXPECT_TRUE(decoder.done());
  return text;
}

struct decoding_case {
  std::vector<unsigned> units;
  std::string odd_byte;  // a last byte of its own, or empty
  std::string utf8;
  const char* what;
};

const decoding_case decoding_cases[] = {
    {{}, "", "", "nothing"},
    {{0x41, 0x0D, 0x0A, 0x20, 0x26, 0x3C}, "", "A\r\n &<", "ASCII, CR LF, markup"},
    {{0x00, 0x1A, 0x7F}, "", std::string("\0\x1A\x7F", 3), "NUL, Ctrl-Z and DEL as themselves"},
    {{0xE9, 0x7FF, 0x800}, "", "\xC3\xA9\xDF\xBF\xE0\xA0\x80", "two and three bytes, edges"},
    {{0x4E1A, 0x1A00}, "", "\xE4\xB8\x9A\xE1\xA8\x80", "U+4E1A and U+1A00: a 0x1A byte inside"},
    {{0xFEFF, 0xFFFE, 0xFFFF}, "", "\xEF\xBB\xBF\xEF\xBF\xBE\xEF\xBF\xBF", "marks inside the text"},
    {{0xD83D, 0xDE00, 0xD800, 0xDC00, 0xDBFF, 0xDFFF},
     "",
     "\xF0\x9F\x98\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
     "surrogate pairs"},
    {{0xD800, 0x41}, "", "\xEF\xBF\xBD\x41", "high surrogate before a letter"},
    {{0xD800, 0xD800, 0xDC00}, "", "\xEF\xBF\xBD\xF0\x90\x80\x80", "high surrogate before a pair"},
    {{0xDC00, 0x41}, "", "\xEF\xBF\xBD\x41", "lone low surrogate"},
    {{0xDC00, 0xD800}, "", "\xEF\xBF\xBD\xEF\xBF\xBD", "low before high"},
    {{0xD800}, "", "\xEF\xBF\xBD", "high surrogate at the end"},
    {{0x41}, "B", "A\xEF\xBF\xBD", "odd last byte"},
    {{}, "B", "\xEF\xBF\xBD", "one byte alone"},
    {{0x41, 0xD800}, "B", "A\xEF\xBF\xBD", "high surrogate and an odd byte end the text: one"},
    {{0xD800, 0x0D, 0xDC00, 0x0A}, "", "\xEF\xBF\xBD\r\xEF\xBF\xBD\n", "surrogates around CR LF"},
};

TEST(Utf16, Cases) {
  for (order o : {order::little_endian, order::big_endian}) {
    for (const decoding_case& c : decoding_cases) {
      SCOPED_TRACE(std::string(c.what) + (o == order::big_endian ? ", big-endian" : ""));
      const std::string bytes = utf16_bytes(c.units, o) + c.odd_byte;
      EXPECT_EQ(test_support::hex(decode(bytes, o, {}, 4096)), test_support::hex(c.utf8));
      EXPECT_EQ(test_support::hex(reference::utf16_to_utf8(bytes, o == order::big_endian)),
                test_support::hex(c.utf8))
          << "the reference";
    }
  }
}

// All the cases in one text, cut at every place and decoded into rooms of every size up to a
// character and a U+FFFD: what a piece or a room leaves unfinished is finished by the next.
TEST(Utf16, EveryCutAndEveryRoom) {
  for (order o : {order::little_endian, order::big_endian}) {
    std::string bytes;
    std::string expected;
    for (const decoding_case& c : decoding_cases) {
      if (!c.odd_byte.empty() || (!c.units.empty() && c.units.back() == 0xD800)) continue;
      bytes += utf16_bytes(c.units, o);
      expected += c.utf8;
    }
    bytes += utf16_bytes({0xD801}, o) + "x";  // ends in a high surrogate and an odd byte
    expected += "\xEF\xBF\xBD";
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
      for (std::size_t room = 1; room <= 8; ++room) {
        SCOPED_TRACE("cut at " + std::to_string(cut) + ", room " + std::to_string(room));
        ASSERT_EQ(test_support::hex(decode(bytes, o, {cut}, room)), test_support::hex(expected));
      }
    }
    std::vector<std::size_t> every_byte;
    for (std::size_t at = 1; at < bytes.size(); ++at) every_byte.push_back(at);
    EXPECT_EQ(test_support::hex(decode(bytes, o, every_byte, 1)), test_support::hex(expected));
  }
}

// Random code units, heavy in surrogates, against the reference.
TEST(Utf16, SameAsTheReferenceOnRandomUnits) {
  unsigned state = 2024;
  auto next = [&state] { return state = state * 1103515245u + 12345u, (state >> 16) & 0x7FFF; };
  const unsigned picks[] = {0x41, 0x0A, 0x1A, 0xE9, 0x4E1A, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xFFFD};
  for (int round = 0; round < 300; ++round) {
    std::string bytes;
    for (unsigned n = next() % 40; n > 0; --n) bytes += static_cast<char>(next() & 0xFF);
    std::vector<unsigned> units;
    for (unsigned n = next() % 40; n > 0; --n) units.push_back(picks[next() % 10]);
    bytes += utf16_bytes(units, order::little_endian);
    if (next() % 2 == 0) bytes += 'z';
    for (order o : {order::little_endian, order::big_endian}) {
      const std::string expected = reference::utf16_to_utf8(bytes, o == order::big_endian);
      std::vector<std::size_t> cuts;
      for (std::size_t at = next() % 5; at < bytes.size(); at += 1 + next() % 5) cuts.push_back(at);
      ASSERT_EQ(test_support::hex(decode(bytes, o, cuts, 1 + next() % 7)),
                test_support::hex(expected))
          << "round " << round << ": " << test_support::hex(bytes);
    }
  }
}

const std::size_t block_sizes[] = {1, 2, 3, 5, 4096, default_block_size};

// Every golden pair whose text is UTF-8, saved as UTF-16 in either byte order: the same page, with
// the UTF-8 mark in front, whatever the read block.
TEST(Utf16Text, PageIsThePageOfTheUtf8TextWithTheMark) {
  test_support::scratch_folder folder;
  std::size_t converted = 0;
  for (const test_support::conversion_case& c : test_support::conversion_cases()) {
    std::vector<unsigned> units;
    if (!utf8_to_units(c.text, units)) continue;
    ++converted;
    for (order o : {order::little_endian, order::big_endian}) {
      const std::string raw =
          (o == order::little_endian ? "\xFF\xFE" : "\xFE\xFF") + utf16_bytes(units, o);
      for (std::size_t block : block_sizes) {
        SCOPED_TRACE(c.name + (o == order::big_endian ? ", big-endian" : "") + ", block " +
                     std::to_string(block));
        EXPECT_EQ(test_support::hex(file_page(folder, raw, block)),
                  test_support::hex(utf8_mark + c.html));
      }
      EXPECT_TRUE(reference::document(raw, reference::gbk_table()) == utf8_mark + c.html)
          << c.name << ": the reference";
    }
  }
  EXPECT_GE(converted, 2u) << "golden pairs in UTF-8, the poem among them";
}

// Malformed UTF-16 and marks that are not UTF-16 ones, as files: the body between head and tail.
TEST(Utf16Text, MalformedTextsAndOtherMarks) {
  struct file_case {
    std::string raw;
    std::string page;  // the whole page, "<h>" and "<t>" standing for the head and the tail
    const char* what;
  };
  const std::string fffd = "\xEF\xBF\xBD";
  const file_case cases[] = {
      {"\xFF\xFE", "\xEF\xBB\xBF<h><t>", "the mark alone: an empty text"},
      {"\xFE\xFF", "\xEF\xBB\xBF<h><t>", "the big-endian mark alone"},
      {"\xFF\xFE\x41", "\xEF\xBB\xBF<h>" + fffd + "<t>", "the mark and one byte"},
      {std::string("\xFF\xFE\x00\xD8", 4), "\xEF\xBB\xBF<h>" + fffd + "<t>",
       "lone high at the end"},
      {std::string("\xFF\xFE\x00\xDC\x20\x00\x20\x00<\x00", 10),
       "\xEF\xBB\xBF<h>" + fffd + "&nbsp; &lt;<t>", "lone low, then two spaces and markup"},
      {std::string("\xFF\xFE\x00\xD8\x0D\x00\x0A\x00x", 9),
       "\xEF\xBB\xBF<h>" + fffd + "<br>\r\n" + fffd + "<t>", "high before CR LF, odd last byte"},
      {std::string("\xFE\xFF\x00\x41\x00\x1A\x00\x42", 8), "\xEF\xBB\xBF<h>A<t>",
       "U+001A ends the text"},
      {std::string("\xFF\xFE\x1A\x4E", 4), "\xEF\xBB\xBF<h>\xE4\xB8\x9A<t>",
       "U+4E1A does not end it"},
      {"\xFF\xFE\xFF\xFE", "\xEF\xBB\xBF<h>\xEF\xBB\xBF<t>", "a second mark is a character"},
      {"\xFF", "<h>\xFF<t>", "FF alone is a byte"},
      {"\xFE", "<h>\xFE<t>", "FE alone is a byte"},
      {"\xFF\xFF\x41", "<h>\xFF\xFF\x41<t>", "FF FF is no mark"},
      {"\xFE\xFE", "<h>\xFE\xFE<t>", "FE FE is no mark"},
      {"\xEF\xBB\xBF\x61 b", "<h>\xEF\xBB\xBF\x61 b<t>", "the UTF-8 mark is copied"},
      {"x\xFF\xFE\x79", "<h>x\xFF\xFE\x79<t>", "FF FE after the start is text"},
  };
  test_support::scratch_folder folder;
  for (const file_case& c : cases) {
    std::string expected = c.page;
    expected.replace(expected.find("<h>"), 3, document_head);
    expected.replace(expected.find("<t>"), 3, document_tail);
    for (std::size_t block : block_sizes) {
      SCOPED_TRACE(std::string(c.what) + ", block " + std::to_string(block));
      EXPECT_EQ(test_support::hex(file_page(folder, c.raw, block)), test_support::hex(expected));
    }
    EXPECT_EQ(test_support::hex(reference::document(c.raw, reference::gbk_table())),
              test_support::hex(expected))
        << c.what << ": the reference";
  }
}

// A text several read blocks long, with pairs, CR LF and Ctrl-Z-bearing characters on every
// side of each block edge: the reference's page.
TEST(Utf16Text, LongTextAcrossManyBlocks) {
  std::vector<unsigned> units;
  const std::vector<unsigned> words[] = {{0x4E1A, 0x20, 0x20}, {0xD83D, 0xDE00}, {0x0D, 0x0A},
                                         {0x3C, 0x26, 0x3E},   {0x1A00},         {0x61}};
  unsigned state = 7;
  while (units.size() < 3 * 4096 + 100) {
    state = state * 1103515245u + 12345u;
    const std::vector<unsigned>& word = words[(state >> 16) % 6];
    units.insert(units.end(), word.begin(), word.end());
  }
  test_support::scratch_folder folder;
  for (order o : {order::little_endian, order::big_endian}) {
    const std::string raw =
        (o == order::little_endian ? "\xFF\xFE" : "\xFE\xFF") + utf16_bytes(units, o);
    const std::string expected = reference::document(raw, reference::gbk_table());
    for (std::size_t block : {std::size_t{4093}, std::size_t{4096}, default_block_size}) {
      EXPECT_TRUE(file_page(folder, raw, block) == expected) << "block " << block;
    }
  }
}

// A failed read in the middle of a UTF-16 text is a failed read, not the end of the text.
TEST(Utf16Text, ReadErrorIsReported) {
  test_support::scratch_folder folder;
  const std::string path = folder.file("in.txt");
  test_support::write_bytes(
      path, "\xFF\xFE" + utf16_bytes(std::vector<unsigned>(100, 0x4E1A), order::little_endian));
  static int reads = 0;
  reads = 0;
  // The mark is read, then one block; the next read fails.
  const common::replaced_call<long(platform::file_handle, unsigned char*, std::size_t)> failing(
      platform::read_file, [](platform::file_handle file, unsigned char* buffer, std::size_t size) {
        return ++reads > 2 ? -1L : platform::read_file.real()(file, buffer, size);
      });
  text_source source(platform::open_input(path.c_str()), 16);
  EXPECT_TRUE(source.utf16());
  unsigned char block[64];
  EXPECT_EQ(source.read(block, sizeof block), 24) << "the eight characters of the block read";
  EXPECT_EQ(source.read(block, sizeof block), -1);
  EXPECT_EQ(source.read(block, sizeof block), -1) << "and for good";
}

}  // namespace
}  // namespace korvelin
