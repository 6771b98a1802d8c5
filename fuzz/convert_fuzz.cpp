// Fuzzes the whole conversion: arbitrary file bytes, an arbitrary read block size, each scan the
// build has. The page that korvelin's loop writes (input stream, HTML encoder, output stream)
// must hold exactly the bytes of the reference model's page, which the plain per-unit loop makes
// from the whole text in memory, with the lead bytes of code page 936 or without any.
#include <cstddef>  // std::size_t
#include <cstdint>  // std::uint8_t
#include <string>   // std::string, std::to_string

#include <unistd.h>  // dup, close

#include "document.h"
#include "fuzz_support.h"
#include "korvelin.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvelin;
  const fuzz::stream_case c = fuzz::parse_stream_case(data, size);

  platform::file_handle html_file = fuzz::memory_file("");
  int keep = ::dup(static_cast<int>(html_file));
  input_stream in(fuzz::memory_file(c.raw), c.block_size);
  output_stream out(html_file);
  const scan_impl scan = c.portable_scan ? scan_impl::portable
                         : c.sse2_scan   ? scan_impl::sse2
                                         : fastest_scan();
  bool written = write_page(in, out, scan);
  std::string html = fuzz::file_contents(keep);
  ::close(keep);

  const std::string expected =
      reference::document(c.raw, c.gbk ? reference::gbk_table() : reference::lead_byte_table{});
  if (!written) fuzz::fail("the conversion reported a failed write", fuzz::hex(c.raw));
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
