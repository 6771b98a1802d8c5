// The text's bytes, as they are or decoded from UTF-16.
#include "text_source.h"

#include <algorithm>  // std::min
#include <cstring>    // std::memcmp, std::memcpy
#include <new>        // std::nothrow

namespace korvelin {

text_source::text_source(platform::file_handle file, std::size_t block_size)
    : file_(file), block_size_(block_size == 0 ? 1 : block_size) {}

text_source::~text_source() { close(); }

void text_source::close() {
  if (file_ != platform::invalid_handle) {
    (void)platform::close_file(file_);
    file_ = platform::invalid_handle;
  }
}

void text_source::look_for_mark() {
  decided_ = true;
  // A pipe may deliver the two bytes one at a time.
  while (start_size_ < sizeof start_) {
    const long got = platform::read_file(file_, start_ + start_size_, sizeof start_ - start_size_);
    if (got < 0) {
      failed_ = true;
      return;
    }
    if (got == 0) break;
    start_size_ += static_cast<std::size_t>(got);
  }
  if (start_size_ < sizeof start_) return;
  utf16_decoder::byte_order order{};
  if (std::memcmp(start_, utf16le_mark, sizeof start_) == 0) {
    order = utf16_decoder::byte_order::little_endian;
  } else if (std::memcmp(start_, utf16be_mark, sizeof start_) == 0) {
    order = utf16_decoder::byte_order::big_endian;
  } else {
    return;
  }
  // The mark itself is no part of the text. A block that cannot be had is a read that failed.
  start_taken_ = start_size_;
  raw_.reset(new (std::nothrow) unsigned char[block_size_]);
  decoder_.reset(new (std::nothrow) utf16_decoder(order));
  if (!raw_ || !decoder_) failed_ = true;
}

bool text_source::utf16() {
  if (!decided_) look_for_mark();
  return decoder_ != nullptr && !failed_;
}

long text_source::read(unsigned char* into, std::size_t size) {
  if (!decided_) look_for_mark();
  if (failed_) return -1;
  if (decoder_) return read_utf16(into, size);
  if (start_taken_ < start_size_) {
    const std::size_t count = std::min(size, start_size_ - start_taken_);
    std::memcpy(into, start_ + start_taken_, count);
    start_taken_ += count;
    return static_cast<long>(count);
  }
  return platform::read_file(file_, into, size);
}

long text_source::read_utf16(unsigned char* into, std::size_t size) {
  unsigned char* out = into;
  const unsigned char* const end = into + size;
  while (out != end) {
    decoder_->decode(raw_begin_, raw_end_, out, end);
    if (out == end) break;
    // The block is used up.
    if (raw_ended_) {
      if (decoder_->done()) break;
      decoder_->finish();
      continue;
    }
    const long got = platform::read_file(file_, raw_.get(), block_size_);
    if (got < 0) {
      // What was decoded goes out first; the failure comes with the next read.
      failed_ = true;
      break;
    }
    raw_ended_ = got == 0;
    raw_begin_ = raw_.get();
    raw_end_ = raw_begin_ + got;
  }
  if (out == into && failed_) return -1;
  return static_cast<long>(out - into);
}

}  // namespace korvelin
