// The HTML encoder: text in, page out. It works on bytes in memory and nothing else: no file, no
// thread, no locale and no platform in sight. The loops that read the text file and write the
// page around it are page.cpp's and pieces.cpp's.
#ifndef KORVELIN_HTML_H
#define KORVELIN_HTML_H

#include <cstddef>  // std::size_t

#include "byte_rules.h"

namespace korvelin {

// The page's head and tail as they reach the file, every LF preceded by CR.
inline constexpr char document_head[] = "<html>\r\n<body>\r\n";
inline constexpr char document_tail[] = "\r\n</body>\r\n</html>\r\n";

// The ways of finding the bytes that need work: 1, 16, 32 or 64 bytes at a time. The encoder
// takes the widest one the processor has; tests run each of them.
enum class scan_impl { portable, ssse3, avx2, avx512 };

// True when the program can use `impl` on this processor (SSSE3: x86 since 2006; AVX2: most
// x86-64 made since 2013; AVX-512BW: some since 2017).
bool has_scan(scan_impl impl);

// The widest scan the processor has.
scan_impl fastest_scan();

// Turns text into the body of the page by the rows of `Rules` (byte_rules.h): each byte that a
// row names becomes its replacement where the row's condition holds, every other byte is copied.
// The text comes in pieces, in order: the bytes of the text file up to its first Ctrl-Z.
template <class Rules>
class basic_html_encoder {
 public:
  // The least room at `out` that encode() asks for.
  static constexpr std::size_t min_room = 1024;

  // With a scan the processor lacks, the portable one. `before` is the byte before the text, for
  // an encoder that starts inside it; -1 at its start.
  explicit basic_html_encoder(scan_impl impl = fastest_scan(), int before = -1);

  // Encodes text from `in` up to `end` into the room from `out` up to `out_end`, at least min_room
  // bytes, and moves both on past what it consumed and wrote. It stops at `end`, or earlier when
  // less than min_room is left; then call it again with fresh room. It may write past the new
  // `out` (never past `out_end`). A last byte whose replacement depends on the next byte (a space,
  // a CR) is consumed but written once that byte is known.
  void encode(const unsigned char*& in, const unsigned char* end, unsigned char*& out,
              const unsigned char* out_end);

  // At the end of the text, or of a piece of it when `next` is the byte after the piece (-1 for
  // none): writes the last byte if it is still held, at `out` (room for min_room bytes), and
  // returns the new end of the output.
  unsigned char* finish(unsigned char* out, int next = -1);

 private:
  scan_impl impl_;
  int last_ = -1;      // the last byte consumed, -1 before the first
  bool held_ = false;  // the last byte is not written yet
};

using html_encoder = basic_html_encoder<rules::html_rules>;
extern template class basic_html_encoder<rules::html_rules>;

}  // namespace korvelin

#endif
