// Fuzzes the whole conversion: arbitrary file bytes, an arbitrary read block size, each scan the
// build has. The page that korvelin's loop writes (input stream, HTML encoder, output stream)
// must hold exactly the bytes of the reference model's page, which the plain per-unit loop makes
// from the whole text in memory, with the lead bytes of code page 936 or without any; so must the
// page that threads make of the file in pieces of the block size. With the
// rules of one row more, the encoder alone, fed pieces of the block size, against the reference
// with that escape.
#include <cstddef>  // std::size_t
#include <cstdint>  // std::uint8_t
#include <string>   // std::string, std::to_string
#include <vector>   // std::vector

#include <unistd.h>  // dup, close

#include "document.h"
#include "encode_support.h"
#include "fuzz_support.h"
#include "page.h"
#include "pieces.h"

namespace {

// The page that one to three threads make of the file in pieces of the block size.
void check_pieces(const korvelin::fuzz::stream_case& c, const std::string& expected) {
  using namespace korvelin;
  platform::file_handle text_file = fuzz::memory_file(c.raw);
  platform::file_handle pieces_file = fuzz::memory_file("");
  const page_outcome outcome =
      write_page_in_pieces(text_file, c.raw.size(), pieces_file,
                           {c.scan, c.block_size, static_cast<unsigned>(1 + c.block_size % 3)});
  const std::string pieces = fuzz::file_contents(static_cast<int>(pieces_file));
  ::close(static_cast<int>(text_file));
  ::close(static_cast<int>(pieces_file));
  if (outcome.read_failed || outcome.write_failed) {
    fuzz::fail("the page in pieces reported a failure", fuzz::hex(c.raw));
  }
  if (pieces != expected) {
    fuzz::fail("the page in pieces differs from the reference",
               fuzz::describe(c) + "\nraw: " + fuzz::hex(c.raw));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvelin;
  const fuzz::stream_case c = fuzz::parse_stream_case(data, size);

  const reference::lead_byte_table table =
      c.gbk ? reference::gbk_table() : reference::lead_byte_table{};
  std::string html;
  std::string expected;
  if (c.quoting) {
    std::vector<std::size_t> cuts;
    for (std::size_t at = c.block_size; at < c.raw.size(); at += c.block_size) cuts.push_back(at);
    html = test_support::encode<test_support::quoting_encoder>(c.raw, c.scan, cuts,
                                                               html_encoder::min_room);
    expected = reference::text_document(c.raw, table, test_support::quotes());
  } else {
    platform::file_handle html_file = fuzz::memory_file("");
    int keep = ::dup(static_cast<int>(html_file));
    input_stream in(fuzz::memory_file(c.raw), c.block_size);
    output_stream out(html_file);
    const bool written = write_page(in, out, c.scan);
    html = fuzz::file_contents(keep);
    ::close(keep);
    expected = reference::document(c.raw, table);
    if (!written) fuzz::fail("the conversion reported a failed write", fuzz::hex(c.raw));
    // The same file in pieces of the block size, on one to three threads (a UTF-16 text is
    // the stream's alone).
    const bool utf16 = c.raw.size() >= 2 && (c.raw.compare(0, 2, "\xFF\xFE") == 0 ||
                                             c.raw.compare(0, 2, "\xFE\xFF") == 0);
    if (!utf16) check_pieces(c, expected);
  }
  if (html != expected) {
    std::size_t at = 0;
    while (at < html.size() && at < expected.size() && html[at] == expected[at]) ++at;
    const std::size_t from = at > 16 ? at - 16 : 0;
    fuzz::fail("the document differs from the reference",
               fuzz::describe(c) + ", first difference at byte " + std::to_string(at) + " of " +
                   std::to_string(html.size()) + " (expected " + std::to_string(expected.size()) +
                   ")\nraw: " + fuzz::hex(c.raw) +
                   "\ngot:      " + fuzz::hex(html.substr(from), 64) +
                   "\nexpected: " + fuzz::hex(expected.substr(from), 64));
  }
  return 0;
}
