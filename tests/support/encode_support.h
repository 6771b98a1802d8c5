// What the encoder's tests and the conversion fuzzer share: the encoder driven as a reader drives
// it, and the page's rules with one more row.
#ifndef KORVELIN_TESTS_ENCODE_SUPPORT_H
#define KORVELIN_TESTS_ENCODE_SUPPORT_H

#include <cstddef>
#include <string>
#include <vector>

#include "byte_rules.h"
#include "document.h"
#include "html.h"
#include "html_impl.h"

namespace test_support {

using korvelin::basic_html_encoder;
using korvelin::html_encoder;
using korvelin::scan_impl;
namespace reference = korvelin::reference;
namespace rules = korvelin::rules;

// The page's rules and one more row: the escape that a page meant for attribute values would add.
struct quoting_rules {
  static constexpr auto rows =
      rules::with_row(rules::html_rules::rows, {'"', "&quot;", rules::when::always, 0});
};
using quoting_encoder = basic_html_encoder<quoting_rules>;

// The same escape for the reference.
inline const reference::more_escapes& quotes() {
  static const reference::more_escapes more = {{'"', "&quot;"}};
  return more;
}

// The page for a file's bytes `raw`: the text (up to its first Ctrl-Z) goes to the encoder in
// pieces that end at the given places (moved past a CR that a LF follows, as a reader never cuts
// a pair), each piece encoded into rooms of `room` bytes at a time.
template <class Encoder = html_encoder>
std::string encode(const std::string& raw, scan_impl impl, const std::vector<std::size_t>& cuts,
                   std::size_t room) {
  const std::string text = raw.substr(0, raw.find('\x1A'));
  const auto* const data = reinterpret_cast<const unsigned char*>(text.data());
  std::string page = korvelin::document_head;
  Encoder encoder(impl);
  std::vector<unsigned char> buffer(room);
  std::size_t from = 0;
  std::vector<std::size_t> ends = cuts;
  ends.push_back(text.size());
  for (std::size_t end : ends) {
    if (end > text.size() || end < from) continue;
    if (end > 0 && end < text.size() && text[end - 1] == '\r' && text[end] == '\n') ++end;
    const unsigned char* in = data + from;
    while (in != data + end) {
      unsigned char* out = buffer.data();
      encoder.encode(in, data + end, out, buffer.data() + room);
      page.append(reinterpret_cast<const char*>(buffer.data()),
                  static_cast<std::size_t>(out - buffer.data()));
    }
    from = end;
  }
  unsigned char* const last = buffer.data();
  page.append(reinterpret_cast<const char*>(last),
              static_cast<std::size_t>(encoder.finish(last) - last));
  return page + korvelin::document_tail;
}

// The page for `raw` as the threads make it: the text (up to its first Ctrl-Z) cut at the given
// places, anywhere, and each piece encoded on its own by an encoder that knows only the bytes
// around the piece.
template <class Encoder = html_encoder>
std::string encode_in_pieces(const std::string& raw, scan_impl impl,
                             const std::vector<std::size_t>& cuts) {
  const std::string text = raw.substr(0, raw.find('\x1A'));
  const auto* const data = reinterpret_cast<const unsigned char*>(text.data());
  std::string page = korvelin::document_head;
  std::vector<std::size_t> ends = cuts;
  ends.push_back(text.size());
  std::size_t from = 0;
  for (std::size_t end : ends) {
    if (end > text.size() || end < from) continue;
    Encoder encoder(impl, from > 0 ? data[from - 1] : -1);
    std::vector<unsigned char> buffer((end - from) * 8 + Encoder::min_room);
    const unsigned char* in = data + from;
    unsigned char* out = buffer.data();
    while (in != data + end) encoder.encode(in, data + end, out, buffer.data() + buffer.size());
    out = encoder.finish(out, end < text.size() ? data[end] : -1);
    page.append(reinterpret_cast<const char*>(buffer.data()),
                static_cast<std::size_t>(out - buffer.data()));
    from = end;
  }
  return page + korvelin::document_tail;
}

}  // namespace test_support

#endif
