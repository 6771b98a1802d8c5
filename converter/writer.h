// A block-buffered output stream over a raw file handle. It writes bytes exactly as given: the
// conversion itself supplies the CR before each LF. Full buffers are written by a second thread
// while the next ones fill, so that the system's copying of the document into the file overlaps
// the conversion; a document that fits one buffer starts no thread.
#ifndef KORVELIN_WRITER_H
#define KORVELIN_WRITER_H

#include <cstddef>  // std::size_t
#include <cstring>  // std::memcpy
#include <memory>   // std::unique_ptr

#include "korvelin_platform.h"

namespace korvelin {

class output_stream {
 public:
  static constexpr std::size_t buffer_size = std::size_t{128} * 1024;

  // Where full buffers are written: by a thread of their own, so that the system's copying of
  // them overlaps the conversion, or on the converting thread, for a destination whose writes
  // cost next to nothing (a device such as /dev/null), where handing buffers over would cost
  // more than it saves.
  enum class writing { in_background, in_foreground };

  explicit output_stream(platform::file_handle file, writing mode = writing::in_background);
  ~output_stream();
  output_stream(const output_stream&) = delete;
  output_stream& operator=(const output_stream&) = delete;

  void put(unsigned char byte) {
    if (used_ == buffer_size) flush();
    buffer_[used_++] = byte;
  }

  void write(const void* bytes, std::size_t size) {
    if (size <= buffer_size - used_) {
      std::memcpy(buffer_ + used_, bytes, size);
      used_ += size;
    } else {
      write_through(static_cast<const unsigned char*>(bytes), size);
    }
  }

  template <std::size_t N>
  void write(const char (&text)[N]) {
    write(text, N - 1);
  }

  // Room for at least `size` bytes (at most buffer_size) at the end of the buffer, to be claimed
  // with commit().
  unsigned char* reserve(std::size_t size) {
    if (buffer_size - used_ < size) flush();
    return buffer_ + used_;
  }
  void commit(std::size_t size) { used_ += size; }

  // Writes out what is buffered, waits until every write is made and closes the file. Returns
  // true only when every write and the close succeeded.
  bool close();

  // True once a write is known to have failed: from then on nothing more is written, and the
  // caller may stop. A write on the second thread is seen at the next full buffer.
  bool failed() const { return failed_; }

  // Why the first failed write or the close failed.
  common::platform::error_code error() const { return error_; }

 private:
  class background_writer;

  // Hands the full buffer over to be written and goes on in a free one.
  void flush();
  void write_through(const unsigned char* bytes, std::size_t size);

  platform::file_handle file_;
  std::unique_ptr<unsigned char[]> first_;     // the first buffer, then the first of the ring
  std::unique_ptr<background_writer> writer_;  // from the first full buffer on
  unsigned char* buffer_;                      // the buffer being filled
  std::size_t used_ = 0;
  bool failed_ = false;
  common::platform::error_code error_ = 0;
  // Every write is made on this thread: none could be started, or the document fits one buffer.
  bool single_thread_ = false;
};

}  // namespace korvelin

#endif
