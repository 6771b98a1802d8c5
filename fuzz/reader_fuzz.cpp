// Fuzzes the input stream: arbitrary file bytes, an arbitrary read block size. Its spans must be
// the text's bytes (a UTF-16 text's in UTF-8) up to the first Ctrl-Z and never split a CR LF
// pair, so that read span by span, a CR at a span's end taken as a CR alone, they give the
// reference's translated text; taken in parts (never between the CR and the LF of a pair), they
// still deliver every byte once.
#include <cstddef>  // std::size_t
#include <cstdint>  // std::uint8_t, std::uint32_t
#include <string>   // std::string, std::to_string

#include "fuzz_support.h"
#include "reader.h"
#include "unit_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvelin;
  const fuzz::stream_case c = fuzz::parse_stream_case(data, size);
  const std::string text = reference::text_bytes(c.raw);
  const std::string kept = text.substr(0, text.find('\x1A'));
  input_stream in(fuzz::memory_file(c.raw), c.block_size);
  std::uint32_t state = 0x9E3779B9u ^ c.flags ^ static_cast<std::uint32_t>(c.block_size << 8);
  std::string delivered;
  std::string translated;
  while (in.fill()) {
    const std::size_t available = in.available();
    if (available == 0) fuzz::fail("fill() succeeded with nothing available", fuzz::hex(c.raw));
    const std::string span(reinterpret_cast<const char*>(in.data()), available);
    if (span.back() == '\r' && kept.size() > delivered.size() + available &&
        kept[delivered.size() + available] == '\n') {
      fuzz::fail(
          "a span ends between the CR and the LF of a pair",
          "at " + std::to_string(delivered.size() + available) + "\nraw: " + fuzz::hex(c.raw));
    }
    // A part of the span, cut anywhere but inside a pair.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    std::size_t part = 1 + state % available;
    if (part < available && span[part - 1] == '\r' && span[part] == '\n') ++part;
    delivered += span.substr(0, part);
    translated += reference::translate_text(span.substr(0, part));
    in.skip(part);
  }
  if (delivered != kept) fuzz::fail("the spans differ from the file's bytes", fuzz::hex(c.raw));
  if (translated != reference::translate_text(text)) {
    fuzz::fail("the spans read on their own differ from the translated text", fuzz::hex(c.raw));
  }
  if (in.fill()) fuzz::fail("input goes on after its end", fuzz::hex(c.raw));
  return 0;
}
