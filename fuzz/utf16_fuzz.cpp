// Fuzzes the UTF-16 path: arbitrary bytes after a UTF-16 mark (bit 2 of the flags: big-endian),
// an arbitrary read block size. The page that korvelin's loop writes must be the reference's page
// of the same file (the text decoded at once, then the plain per-unit loop), and the decoder on
// its own, fed in random pieces into random rooms, must give the reference's UTF-8.
#include <cstddef>  // std::size_t
#include <cstdint>  // std::uint8_t, std::uint32_t
#include <string>   // std::string, std::to_string

#include <unistd.h>  // dup, close

#include "document.h"
#include "fuzz_support.h"
#include "page.h"
#include "unit_reader.h"
#include "utf16.h"

namespace {

// The decoder's output for `bytes`, fed in pieces of up to 7 bytes into rooms of up to 7 bytes,
// the sizes drawn from `state`.
std::string decode_in_pieces(const std::string& bytes, korvelin::utf16_decoder::byte_order order,
                             std::uint32_t state) {
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  korvelin::utf16_decoder decoder(order);
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned char* const end = in + bytes.size();
  std::string text;
  unsigned char room[7];
  while (in != end) {
    const std::size_t piece = 1 + next() % 7;
    const auto left = static_cast<std::size_t>(end - in);
    unsigned char* out = room;
    decoder.decode(in, in + (piece < left ? piece : left), out, room + 1 + next() % 7);
    text.append(reinterpret_cast<const char*>(room), static_cast<std::size_t>(out - room));
  }
  // What the last rooms left waits in the decoder, with whatever the end of the text adds.
  decoder.finish();
  while (!decoder.done()) {
    unsigned char* out = room;
    decoder.decode(in, end, out, room + 1 + next() % 7);
    text.append(reinterpret_cast<const char*>(room), static_cast<std::size_t>(out - room));
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvelin;
  const fuzz::stream_case c = fuzz::parse_stream_case(data, size);
  const bool big_endian = (c.flags & 4) != 0;
  const std::string raw = std::string(big_endian ? "\xFE\xFF" : "\xFF\xFE") + c.raw;

  const std::string utf8 = decode_in_pieces(
      c.raw,
      big_endian ? utf16_decoder::byte_order::big_endian : utf16_decoder::byte_order::little_endian,
      0x9E3779B9u ^ static_cast<std::uint32_t>(c.block_size));
  if (utf8 != reference::utf16_to_utf8(c.raw, big_endian)) {
    fuzz::fail("the decoder differs from the reference",
               fuzz::describe(c) + "\nraw: " + fuzz::hex(raw) + "\ngot:      " + fuzz::hex(utf8) +
                   "\nexpected: " + fuzz::hex(reference::utf16_to_utf8(c.raw, big_endian)));
  }

  platform::file_handle html_file = fuzz::memory_file("");
  int keep = ::dup(static_cast<int>(html_file));
  input_stream in(fuzz::memory_file(raw), c.block_size);
  output_stream out(html_file);
  const bool written = write_page(in, out, c.scan);
  const std::string html = fuzz::file_contents(keep);
  ::close(keep);

  const std::string expected =
      reference::document(raw, c.gbk ? reference::gbk_table() : reference::lead_byte_table{});
  if (!written) fuzz::fail("the conversion reported a failed write", fuzz::hex(raw));
  if (html != expected) {
    std::size_t at = 0;
    while (at < html.size() && at < expected.size() && html[at] == expected[at]) ++at;
    const std::size_t from = at > 16 ? at - 16 : 0;
    fuzz::fail("the page differs from the reference",
               fuzz::describe(c) + (big_endian ? ", big-endian" : ", little-endian") +
                   ", first difference at byte " + std::to_string(at) + "\nraw: " + fuzz::hex(raw) +
                   "\ngot:      " + fuzz::hex(html.substr(from), 64) +
                   "\nexpected: " + fuzz::hex(expected.substr(from), 64));
  }
  return 0;
}
