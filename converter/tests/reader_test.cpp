// The input stream: the file's bytes up to the first Ctrl-Z, in spans that never split a CR LF
// pair, over every read-block size that puts a pair across a block boundary; read errors told
// from the end of the file.
#include "reader.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korvelin_platform.h"
#include "test_support.h"
#include "unit_reader.h"

namespace korvelin {
namespace {

const std::size_t block_sizes[] = {1, 2, 3, 4, 7, 4096, default_block_size};

// The spans fill() delivers for the file at `path`, each taken whole.
std::vector<std::string> spans_of(const std::string& path, std::size_t block) {
  platform::file_handle file = platform::open_input(path.c_str());
  EXPECT_NE(file, platform::invalid_handle);
  input_stream in(file, block);
  std::vector<std::string> spans;
  while (in.fill()) {
    spans.emplace_back(reinterpret_cast<const char*>(in.data()), in.available());
    EXPECT_FALSE(spans.back().empty());
    in.skip(in.available());
  }
  EXPECT_FALSE(in.fill()) << "the end of input is final";
  EXPECT_FALSE(in.failed());
  return spans;
}

// Checks what the stream delivers for `raw`: its text's bytes (a UTF-16 text's in UTF-8) up to the
// first Ctrl-Z, and no span that ends in a CR whose LF begins the next, so that each span read on
// its own (a CR at its end taken as a CR alone) gives the translated text.
void check_stream(const test_support::scratch_folder& folder, const std::string& raw) {
  const std::string path = folder.file("in.txt");
  test_support::write_bytes(path, raw);
  for (std::size_t block : block_sizes) {
    SCOPED_TRACE(test_support::hex(raw, 40) + ", block " + std::to_string(block));
    std::string delivered;
    std::string translated;
    for (const std::string& span : spans_of(path, block)) {
      delivered += span;
      translated += reference::translate_text(span);
    }
    const std::string text = reference::text_bytes(raw);
    EXPECT_EQ(test_support::hex(delivered), test_support::hex(text.substr(0, text.find('\x1A'))));
    EXPECT_EQ(test_support::hex(translated), test_support::hex(reference::translate_text(text)));
  }
}

// The texts of tests/cases/units.tsv.
TEST(Reader, UnitCaseTexts) {
  test_support::scratch_folder folder;
  for (const std::vector<std::string>& row : test_support::read_table("units.tsv")) {
    check_stream(folder, row[0]);
  }
}

// Texts dense in CR: pairs, lone CRs, CR CR LF, Ctrl-Z after a CR, pairs across blocks of 4096.
TEST(Reader, SpansKeepCrlfPairsWhole) {
  test_support::scratch_folder folder;
  const std::string texts[] = {
      "\r\n\r\n\r\r\n\r",
      "a\r\nb\r\rc\r\n\r\n\r",
      "\r\r\r\r\n\n\n\r",
      "\xB0\r\n\xB0\r\r\n \r\x1A\n after",
      std::string(4095, 'x') + "\r\n" + std::string(4094, 'y') + "\r\r\n",
      std::string(4095, 'x') + "\rA",
      std::string(4095, 'x') + "\r",
  };
  for (const std::string& raw : texts) check_stream(folder, raw);
}

TEST(Reader, ReadErrorIsToldFromTheEndOfTheText) {
  test_support::scratch_folder folder;
  for (const std::string& text : {std::string("ab\xB0"), std::string("a\x1A b")}) {
    const std::string path = folder.file("in.txt");
    test_support::write_bytes(path, text);
    input_stream in(platform::open_input(path.c_str()), 1);
    while (in.fill()) in.skip(in.available());
    in.close();
    EXPECT_FALSE(in.failed()) << test_support::hex(text);
  }

  // A handle opened for writing alone cannot be read.
  const std::string path = folder.file("out.htm");
  platform::file_handle unreadable = platform::open_output(path.c_str(), platform::invalid_handle);
  ASSERT_NE(unreadable, platform::invalid_handle);
  input_stream in(unreadable);
  EXPECT_FALSE(in.fill());
  EXPECT_TRUE(in.failed());
  in.close();
  EXPECT_TRUE(in.failed()) << "closing keeps the failure";
}

TEST(Reader, MissingFileAndDirectoryDoNotOpen) {
  test_support::scratch_folder folder;
  EXPECT_EQ(platform::open_input(folder.file("missing.txt").c_str()), platform::invalid_handle);
  EXPECT_EQ(platform::open_input(folder.file("").c_str()), platform::invalid_handle);
}

}  // namespace
}  // namespace korvelin
