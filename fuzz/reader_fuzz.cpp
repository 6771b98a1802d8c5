// Fuzzes the text-mode input stream and read_unit: arbitrary file bytes, an arbitrary read block
// size, both locale modes. The units must be exactly those of the reference model, whether the
// text is taken unit by unit or, as a bulk consumer does, in spans of the file's bytes that
// keep every CR LF pair whole.
#include <cstddef>  // std::size_t
#include <cstdint>  // std::uint8_t
#include <cstring>  // std::memcmp
#include <string>   // std::string, std::to_string
#include <vector>   // std::vector

#include "fuzz_support.h"
#include "reader.h"
#include "reference_html.h"
#include "unit_reader.h"

namespace korvelin::fuzz {
namespace {

void check_units(const stream_case& c, const lead_byte_table& table, const std::string& text) {
  const std::vector<unit> expected = reference::text_units(text, table);
  input_stream in(memory_file(c.raw), c.block_size);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    unit got = read_unit(in, table);
    if (got != expected[i]) {
      fail("read_unit differs from the reference",
           "unit " + std::to_string(i) + ": got " + std::to_string(got) + ", expected " +
               std::to_string(expected[i]) + "\n" + describe(c) + "\nraw: " + hex(c.raw));
    }
  }
  // The end is for good.
  if (read_unit(in, table) != end_of_input || read_byte(in) != -1 || in.fill()) {
    fail("input goes on after its end", hex(c.raw));
  }
}

// Takes the text in a mix of translated bytes and spans of raw bytes, as the fast conversion
// does, and checks every byte against the reference translation. A span taken whole translates
// on its own: it never ends between the CR and the LF of a pair.
void check_spans(const stream_case& c, const std::string& text) {
  input_stream in(memory_file(c.raw), c.block_size);
  std::uint32_t state = 0x9E3779B9u ^ c.flags ^ static_cast<std::uint32_t>(c.block_size << 8);
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  std::size_t at = 0;
  for (;;) {
    if (next() % 3 == 0) {
      int byte = read_byte(in);
      if (byte < 0) break;
      if (at >= text.size() || static_cast<unsigned char>(text[at]) != byte) {
        fail("read_byte() differs from the reference translation",
             "at " + std::to_string(at) + "\nraw: " + hex(c.raw));
      }
      ++at;
      continue;
    }
    if (!in.fill()) break;
    const std::size_t available = in.available();
    if (available == 0) fail("fill() succeeded with nothing available", hex(c.raw));
    const std::string span(reinterpret_cast<const char*>(in.data()), available);
    const std::string translated = reference::translate_text(span);
    if (span.find('\x1A') != std::string::npos ||
        text.compare(at, translated.size(), translated) != 0) {
      fail("fill() span differs from the file's bytes", "at " + std::to_string(at) + ", span " +
                                                            std::to_string(available) +
                                                            "\nraw: " + hex(c.raw));
    }
    in.skip(available);
    at += translated.size();
  }
  if (at != text.size()) {
    fail("the translated text ended early", "read " + std::to_string(at) + " of " +
                                                std::to_string(text.size()) +
                                                "\nraw: " + hex(c.raw));
  }
}

}  // namespace
}  // namespace korvelin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvelin;
  const fuzz::stream_case c = fuzz::parse_stream_case(data, size);
  const lead_byte_table& table = c.table;
  const std::string text = reference::translate_text(c.raw);
  fuzz::check_units(c, table, text);
  fuzz::check_spans(c, text);
  return 0;
}
