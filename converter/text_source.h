// Where the input stream takes the text's bytes from: the file as it is, or, for a text that
// begins with a UTF-16 byte order mark, the file decoded into UTF-8 without the mark.
#ifndef KORVELIN_TEXT_SOURCE_H
#define KORVELIN_TEXT_SOURCE_H

#include <cstddef>  // std::size_t
#include <memory>   // std::unique_ptr

#include "korvelin_platform.h"
#include "utf16.h"

namespace korvelin {

// The bytes of a text file, read in blocks, as the conversion takes them. The first bytes of the
// file decide: FF FE or FE FF there make it UTF-16 (little- or big-endian), delivered as UTF-8
// from the character after the mark on; anything else, a UTF-8 mark included, is delivered byte
// for byte. A UTF-16 text is read in blocks of its own, so memory stays the same for any size.
// The source owns the handle and closes it in close() or on destruction.
class text_source {
 public:
  text_source(platform::file_handle file, std::size_t block_size);
  ~text_source();
  text_source(const text_source&) = delete;
  text_source& operator=(const text_source&) = delete;

  // Whether the text is UTF-16. Reads the first bytes of the file when none were read yet; false
  // when that read fails (read() then reports it).
  bool utf16();

  // Reads up to `size` bytes of the text into `into`, as platform::read_file does: the count, 0
  // at the end of the text, -1 when reading the file failed.
  long read(unsigned char* into, std::size_t size);

  void close();

 private:
  // Reads the first two bytes of the file (fewer when it is shorter) and decides.
  void look_for_mark();
  long read_utf16(unsigned char* into, std::size_t size);

  platform::file_handle file_;
  std::size_t block_size_;
  bool decided_ = false;
  bool failed_ = false;  // reading the file failed
  // The file's first bytes, read to look for a mark; a text that has none gets them first.
  unsigned char start_[2] = {};
  std::size_t start_size_ = 0;
  std::size_t start_taken_ = 0;
  // UTF-16: the decoder and its block of the file's bytes.
  std::unique_ptr<utf16_decoder> decoder_;
  std::unique_ptr<unsigned char[]> raw_;
  const unsigned char* raw_begin_ = nullptr;
  const unsigned char* raw_end_ = nullptr;
  bool raw_ended_ = false;  // the end of the file was read
};

}  // namespace korvelin

#endif
