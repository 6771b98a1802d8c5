// The text-mode input stream.
#include "reader.h"

#include <cstring>  // std::memchr

namespace korvelin {

input_stream::input_stream(platform::file_handle file, std::size_t block_size)
    : block_size_(block_size == 0 ? 1 : block_size),
      source_(file, block_size_),
      buffer_(new unsigned char[1 + block_size_]),
      data_(buffer_.get()) {}

input_stream::~input_stream() { close(); }

void input_stream::close() {
  source_.close();
  ended_ = true;
  pending_cr_ = false;
  pos_ = end_ = 0;
}

std::size_t input_stream::read_raw(std::size_t keep) {
  if (ended_) return 0;
  long got = source_.read(buffer_.get() + keep, block_size_);
  if (got <= 0) {
    ended_ = true;
    failed_ = got < 0;
    if (failed_) error_ = common::platform::last_error();
    return 0;
  }
  return static_cast<std::size_t>(got);
}

bool input_stream::fill() {
  if (pos_ < end_) return true;
  pos_ = end_ = 0;
  unsigned char* raw = buffer_.get();
  for (;;) {
    // A CR held back from the previous block goes in front of the new bytes.
    const std::size_t keep = pending_cr_ ? 1 : 0;
    if (pending_cr_) raw[0] = '\r';
    const std::size_t got = read_raw(keep);
    std::size_t size = keep + got;
    if (size == 0) return false;
    pending_cr_ = false;
    if (got > 0) {
      // The first Ctrl-Z ends the text; what follows it is never delivered.
      if (const void* stop = std::memchr(raw + keep, 0x1A, got)) {
        size = static_cast<std::size_t>(static_cast<const unsigned char*>(stop) - raw);
        ended_ = true;
      } else if (raw[size - 1] == '\r') {
        // Its partner may be the first byte of the next block: hold it back.
        pending_cr_ = true;
        --size;
      }
    }
    end_ = size;
    if (size > 0) return true;
    // Nothing deliverable yet (the block was a CR held back): read on.
  }
}

}  // namespace korvelin
