// The page of a text that can be read at any place (a regular file): the text is cut into pieces
// that the processors read and encode at the same time, each on its own (an encoder told the
// bytes around its piece), and the pieces' pages are written one after the other, in order.
#ifndef KORVELIN_PIECES_H
#define KORVELIN_PIECES_H

#include <cstddef>  // std::size_t
#include <cstdint>  // std::uint64_t

#include "html.h"
#include "korvelin_platform.h"

namespace korvelin {

// How writing a page came out.
struct page_outcome {
  bool read_failed = false;   // reading the text failed: the page holds what came before
  bool write_failed = false;  // writing or closing the page failed
  common::platform::error_code error = 0;
};

struct pieces_options {
  scan_impl impl = fastest_scan();
  // The size of a piece: the bytes read at once. Each of the pieces in hand (two a thread) holds
  // about twice as much.
  std::size_t piece_size = std::size_t{128} * 1024;
  // The threads that encode, the calling one among them; 0 for one a processor, at most
  // most_threads. Never more than the text has pieces.
  unsigned threads = 0;
};

// The page is written by one thread at a time, so a thread more than this would only hold
// memory: three of them keep the whole under 4 MiB.
inline constexpr unsigned most_threads = 3;

// Writes the page of the text in `text`, a regular file of about `size` bytes read from its start
// at offsets (the file's position is left alone) up to the end of the file or its first Ctrl-Z,
// into `page`: the head, the text, the tail. A text that begins with a UTF-16 mark is not for
// this route (input_stream decodes it). Stops at the first failed read or write. Closes neither
// handle.
page_outcome write_page_in_pieces(platform::file_handle text, std::uint64_t size,
                                  platform::file_handle page, const pieces_options& options = {});

}  // namespace korvelin

#endif
