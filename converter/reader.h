// Reading the text: a block-buffered input stream that applies the text-mode rules (CR LF read as
// LF, the first Ctrl-Z ends the text), and the character-unit reader on top of it.
#ifndef KORVELIN_READER_H
#define KORVELIN_READER_H

#include <cstddef>  // std::size_t
#include <memory>   // std::unique_ptr

#include "platform.h"

namespace korvelin {

// A character unit: -1 for end of input, 0 to 255 for one byte, or a double-byte character as
// lead byte * 256 + trail byte.
using unit = int;
inline constexpr unit end_of_input = -1;

// Which bytes open a double-byte character. Settled once at start-up by the outcome of the locale
// selection, and read-only afterwards.
struct lead_byte_table {
  bool lead[256] = {};
};

// True when byte opens a double-byte character under the table.
inline bool is_lead_byte(const lead_byte_table& table, unsigned char byte) {
  return table.lead[byte];
}

// The default read block. Larger blocks mean fewer system calls; tests use tiny ones to put every
// pair and every CR LF across a block boundary.
inline constexpr std::size_t default_block_size = std::size_t{128} * 1024;

// A read-only stream over a file, under the text-mode rules:
// - CR immediately followed by LF is one LF, also when the two lie in different blocks;
// - any other CR is kept;
// - the first 0x1A ends the input for good;
// - a read error ends the input too, and is remembered: failed() tells it from the end of the
//   file.
// get() delivers the translated bytes one at a time. fill() delivers the file's bytes as they
// are, in spans that keep every CR LF pair whole: a CR at a span's end is never followed by a LF,
// so it is a lone one. The bulk consumer applies the CR LF rule itself. The stream owns the
// handle and closes it in close() or on destruction.
class input_stream {
 public:
  explicit input_stream(platform::file_handle file, std::size_t block_size = default_block_size);
  ~input_stream();
  input_stream(const input_stream&) = delete;
  input_stream& operator=(const input_stream&) = delete;

  // The next translated byte, or -1 at end of input.
  int get() {
    if (pos_ == end_ && !fill()) return -1;
    const unsigned char byte = data_[pos_++];
    if (byte == '\r' && pos_ < end_ && data_[pos_] == '\n') return data_[pos_++];
    return byte;
  }

  // The translated byte that get() would deliver next, or -1 at end of input; nothing is
  // consumed.
  int peek() {
    if (pos_ == end_ && !fill()) return -1;
    const unsigned char byte = data_[pos_];
    if (byte == '\r' && pos_ + 1 < end_ && data_[pos_ + 1] == '\n') return '\n';
    return byte;
  }

  // Makes the next bytes of the file available as one span [data(), data() + available()), CR
  // LF pairs not yet merged, and returns false when none remain. The caller consumes them with
  // skip(), never between the CR and the LF of a pair.
  bool fill();
  // Bytes after the end of any span that may be read, though they mean nothing: copies of a
  // fixed length stay inside the buffer.
  static constexpr std::size_t readable_past_span = 128;
  const unsigned char* data() const { return data_ + pos_; }
  std::size_t available() const { return end_ - pos_; }
  void skip(std::size_t count) { pos_ += count; }

  // Closes the file; later reads report end of input.
  void close();

  // True once a read of the file failed; close() keeps it.
  bool failed() const { return failed_; }

 private:
  // Reads bytes into the buffer after `keep` bytes already there; returns the count, 0 at end.
  std::size_t read_raw(std::size_t keep);

  platform::file_handle file_;
  std::size_t block_size_;
  std::unique_ptr<unsigned char[]> buffer_;
  const unsigned char* data_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;       // a 0x1A, the end of the file or a read error was met
  bool pending_cr_ = false;  // the last raw byte read was a CR whose successor is still unread
  bool failed_ = false;      // a read of the file failed
};

// True when `byte` can never be the second byte of a double-byte character: '&', '<' and '>'. A
// lead byte before one of them is a unit of its own, so that the markup character is escaped; a
// browser reading the page would take such a pair as invalid and read the markup character anew.
// No valid trail byte of code page 936 is below 0x40, so real text never pairs that way.
inline bool ends_lead_byte(int byte) { return byte == '&' || byte == '<' || byte == '>'; }

// Reads the next character unit: one byte, or a lead byte and the byte that follows it, unless
// that byte is '&', '<' or '>'. A lead byte at the very end of the input, or before one of those
// three, is delivered alone. Holds no state of its own.
unit read_unit(input_stream& in, const lead_byte_table& table);

}  // namespace korvelin

#endif
