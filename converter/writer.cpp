// The block-buffered output stream.
#include "writer.h"

namespace korvelin {

output_stream::output_stream(platform::file_handle file)
    : file_(file), buffer_(new unsigned char[buffer_size]) {}

output_stream::~output_stream() { (void)close(); }

void output_stream::flush() {
  // After a failed write the rest is still handed over, as a text-mode stream would do; the
  // failure is remembered for close().
  if (used_ > 0 && file_ != platform::invalid_handle &&
      !platform::write_file(file_, buffer_.get(), used_)) {
    failed_ = true;
  }
  used_ = 0;
}

void output_stream::write_through(const unsigned char* bytes, std::size_t size) {
  flush();
  if (size < buffer_size) {
    std::memcpy(buffer_.get(), bytes, size);
    used_ = size;
  } else if (file_ != platform::invalid_handle && !platform::write_file(file_, bytes, size)) {
    failed_ = true;
  }
}

bool output_stream::close() {
  if (file_ == platform::invalid_handle) return !failed_;
  flush();
  if (!platform::close_file(file_)) failed_ = true;
  file_ = platform::invalid_handle;
  return !failed_;
}

}  // namespace korvelin
