// Fuzzes the name rules on arbitrary names, under the "C" rules and under the Chinese locale
// (zh_CN.GBK, which LOCPATH must make available), against the reference model, which reads
// Unicode's simple lowercase mapping from UnicodeData.txt. An accepted name must give an HTML name
// that ends in ".htm" and differs from the text's name only where the rules say: a final component
// that is valid UTF-8 gives valid UTF-8, the same under both; any other keeps its length and is
// lowercased character by character (under the Chinese locale a double-byte character is mapped
// whole, so a trail byte is never lowercased on its own, and a name the code page cannot read
// keeps its bytes as typed, its extension compared in any letter case). AddressSanitizer watches
// every read and write.
#include <cstddef>  // std::size_t
#include <cstdint>  // std::uint8_t
#include <cstdio>   // std::fprintf
#include <cstdlib>  // std::abort
#include <string>   // std::string

#include "fuzz_support.h"
#include "korvelin_platform.h"
#include "names.h"
#include "output_name.h"
#include "unicode_lower.h"
#include "unit_reader.h"

namespace korvelin::fuzz {
namespace {

reference::lowercase_map simple_lowercase;

void check_name(const std::string& name, bool chinese) {
  std::string output;
  std::string expected;
  bool accepted = make_output_name(name, chinese, output);
  bool expected_accepted = reference::output_name(name, chinese, simple_lowercase, expected);
  const std::string what = std::string(chinese ? "gbk" : "C") + ", name: " + hex(name) +
                           "\noutput: " + hex(output) + "\nexpected: " + hex(expected);
  if (accepted != expected_accepted) fail("accepted or refused against the rules", what);
  if (!accepted) return;

  if (output.size() < 4 || output.compare(output.size() - 4, 4, ".htm") != 0) {
    fail("an accepted name does not give NAME.htm", what);
  }
  std::size_t slash = name.rfind('/');
  std::size_t from = slash == std::string::npos ? 0 : slash + 1;
  if (output.compare(0, from, name, 0, from) != 0) fail("the folder part changed", what);
  if (unicode::valid_utf8(name.substr(from))) {
    if (!unicode::valid_utf8(output.substr(from))) fail("a text name became invalid UTF-8", what);
    std::string other;
    if (!make_output_name(name, !chinese, other) || other != output) {
      fail("a text name gives another HTML name under the other locale", what);
    }
    if (output != expected) fail("the HTML name differs from the rules", what);
    return;
  }
  if (output.size() != name.size()) fail("a byte name changed its length", what);

  static const reference::lead_byte_table gbk = reference::gbk_table();
  // Walk the final component as the code page cuts it. Only the C rules touch single bytes on
  // their own; under the Chinese locale a pair is either left alone or mapped as one character.
  for (std::size_t i = from; i < name.size() - 4; ++i) {
    auto in = static_cast<unsigned char>(name[i]);
    auto out = static_cast<unsigned char>(output[i]);
    bool pair = chinese && gbk.lead[in] && i + 1 < name.size() - 4;
    if (pair) {
      auto trail = static_cast<unsigned char>(name[i + 1]);
      if (trail >= 'A' && trail <= 'Z' && out == in &&
          static_cast<unsigned char>(output[i + 1]) == trail + 0x20 &&
          expected.compare(i, 2, output, i, 2) != 0) {
        fail("a trail byte was lowercased on its own", what);
      }
      ++i;
      continue;
    }
    bool lowered = in >= 'A' && in <= 'Z' && out == in + 0x20;
    if (out != in && !lowered) fail("a byte changed that lowercasing does not change", what);
  }
  if (output != expected) fail("the HTML name differs from the rules", what);
}

}  // namespace
}  // namespace korvelin::fuzz

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  korvelin::fuzz::simple_lowercase =
      korvelin::reference::read_simple_lowercase(korvelin::reference::unicode_data_path());
  if (korvelin::fuzz::simple_lowercase.empty()) {
    (void)std::fprintf(stderr, "%s cannot be read: install Debian's unicode-data package\n",
                       korvelin::reference::unicode_data_path());
    std::abort();
  }
  if (!korvelin::platform::select_chinese_locale()) {
    (void)std::fprintf(
        stderr, "zh_CN.GBK is not available: generate it with localedef and point LOCPATH at it\n");
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  bool chinese = (data[0] & 1) != 0;
  // A name from the command line ends at its first zero byte.
  std::string name(reinterpret_cast<const char*>(data) + 1, size - 1);
  name.resize(name.find('\0') == std::string::npos ? name.size() : name.find('\0'));
  korvelin::fuzz::check_name(name, chinese);
  return 0;
}
