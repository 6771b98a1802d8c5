// Reading the text: a block-buffered input stream that ends the text where text mode ends it (at
// the first Ctrl-Z) and hands out its bytes in spans that keep every CR LF pair whole. A UTF-16
// text comes in as UTF-8 (text_source.h).
#ifndef KORVELIN_READER_H
#define KORVELIN_READER_H

#include <cstddef>  // std::size_t
#include <memory>   // std::unique_ptr

#include "korvelin_platform.h"
#include "text_source.h"

namespace korvelin {

// The default read block. Larger blocks mean fewer system calls; tests use tiny ones to put every
// pair and every CR LF across a block boundary.
inline constexpr std::size_t default_block_size = std::size_t{128} * 1024;

// A read-only stream over a file:
// - fill() delivers the file's bytes as they are, CR LF pairs not merged, in spans that never end
//   between the CR and the LF of a pair, also when the two lie in different blocks of the file: a
//   CR at a span's end is a CR alone. Reading CR LF as one line feed is the consumer's part;
// - the first 0x1A ends the input for good: neither it nor anything after it is delivered;
// - a read error ends the input too, and is remembered: failed() tells it from the end of the
//   file;
// - a text that begins with a UTF-16 byte order mark is delivered as UTF-8, without the mark, and
//   the rules above apply to that (utf16() tells).
// The stream owns the handle and closes it in close() or on destruction.
class input_stream {
 public:
  explicit input_stream(platform::file_handle file, std::size_t block_size = default_block_size);
  ~input_stream();
  input_stream(const input_stream&) = delete;
  input_stream& operator=(const input_stream&) = delete;

  // Makes the next bytes of the file available as one span [data(), data() + available()), CR
  // LF pairs not yet merged, and returns false when none remain. The caller consumes them with
  // skip(), never between the CR and the LF of a pair.
  bool fill();
  const unsigned char* data() const { return data_ + pos_; }
  std::size_t available() const { return end_ - pos_; }
  void skip(std::size_t count) { pos_ += count; }

  // Closes the file; later reads report end of input.
  void close();

  // True once a read of the file failed; close() keeps it.
  bool failed() const { return failed_; }

  // Whether the text is UTF-16, delivered as UTF-8. Asked before the first fill(), it reads the
  // file's first bytes.
  bool utf16() { return source_.utf16(); }

  // Why the read failed.
  common::platform::error_code error() const { return error_; }

 private:
  // Reads bytes into the buffer after `keep` bytes already there; returns the count, 0 at end.
  std::size_t read_raw(std::size_t keep);

  std::size_t block_size_;
  text_source source_;
  std::unique_ptr<unsigned char[]> buffer_;
  const unsigned char* data_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;       // a 0x1A, the end of the file or a read error was met
  bool pending_cr_ = false;  // the last raw byte read was a CR whose successor is still unread
  bool failed_ = false;      // a read of the file failed
  common::platform::error_code error_ = 0;
};

}  // namespace korvelin

#endif
