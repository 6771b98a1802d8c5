// The HTML encoder: text in, page out. It works on bytes in memory and nothing else: no file, no
// thread, no locale and no platform in sight. The loop that reads the text file and writes the
// page around it is korvelin.cpp's.
#ifndef KORVELIN_HTML_H
#define KORVELIN_HTML_H

#include <cstddef>  // std::size_t

namespace korvelin {

// The page's head and tail as they reach the file, every LF preceded by CR.
inline constexpr char document_head[] = "<html>\r\n<body>\r\n";
inline constexpr char document_tail[] = "\r\n</body>\r\n</html>\r\n";

// The ways of finding the bytes that need work. The encoder takes the widest one the processor
// has; tests run each of them.
enum class scan_impl { portable, sse2, avx2 };

// True when the program can use `impl` on this processor (SSE2: every x86-64; AVX2: most x86-64
// made since 2013).
bool has_scan(scan_impl impl);

// The scan the encoder takes: AVX2, else SSE2, else the portable one.
scan_impl fastest_scan();

// Turns text into the body of the page: LF (and CR LF) to "<br>" and CR LF, '&' '<' '>' to their
// entities, a run of N spaces to N - 1 "&nbsp;" and one space, every other byte as it is. The text
// comes in pieces, in order: the bytes of the text file up to its first Ctrl-Z, cut anywhere but
// between the CR and the LF of a pair (a CR that ends a piece is a CR alone).
class html_encoder {
 public:
  // The least room at `out` that encode() asks for.
  static constexpr std::size_t min_room = 1024;

  // With a scan the processor lacks, the portable one.
  explicit html_encoder(scan_impl impl = fastest_scan());

  // Encodes text from `in` up to `end` into the room from `out` up to `out_end`, at least min_room
  // bytes, and moves both on past what it consumed and wrote. It stops at `end`, or earlier when
  // less than min_room is left; then call it again with fresh room. It may write past the new
  // `out` (never past `out_end`), and keeps a run of spaces that reaches `end` open: its last
  // space is written once the run is known to end.
  void encode(const unsigned char*& in, const unsigned char* end, unsigned char*& out,
              const unsigned char* out_end);

  // At the end of the text: writes the last space of a run still open, if any, at `out` (room for
  // one byte), and returns the new end of the output.
  unsigned char* finish(unsigned char* out);

 private:
  scan_impl impl_;
  bool pending_space_ = false;  // a run of spaces is open; all of it is written but its last space
};

}  // namespace korvelin

#endif
