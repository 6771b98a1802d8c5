// The block-buffered output stream and the thread that writes its full buffers.
#include "writer.h"

#include <algorithm>           // std::min
#include <condition_variable>  // std::condition_variable
#include <mutex>               // std::mutex, std::unique_lock
#include <thread>              // std::thread

namespace korvelin {

// Writes full buffers on a thread of its own, in the order they are handed over: a bounded queue
// under one mutex. The buffers form a ring; the converter fills one while the thread writes those
// handed over before it, and waits only when every other buffer is still to be written. Each side
// wakes the other after letting go of the mutex, so that the woken one finds it free.
class output_stream::background_writer {
 public:
  static constexpr std::size_t ring = 4;

  // `first` is the ring's first buffer, owned by the stream; the others are made here.
  background_writer(platform::file_handle file, unsigned char* first) : file_(file) {
    buffers_[0] = first;
    for (std::size_t i = 1; i < ring; ++i) {
      owned_[i].reset(new unsigned char[buffer_size]);
      buffers_[i] = owned_[i].get();
    }
    thread_ = std::thread([this] { run(); });
  }

  ~background_writer() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    work_.notify_one();
    thread_.join();
  }
  background_writer(const background_writer&) = delete;
  background_writer& operator=(const background_writer&) = delete;

  // Hands over the buffer being filled, which holds `size` bytes, and returns the next one to
  // fill, once it is free.
  unsigned char* submit(std::size_t size) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      sizes_[submitted_ % ring] = size;
      ++submitted_;
    }
    work_.notify_one();
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [this] { return submitted_ - written_ < ring; });
    return buffers_[submitted_ % ring];
  }

  // Waits until every buffer handed over is written; returns false when any write failed.
  bool finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [this] { return written_ == submitted_; });
    return !failed_;
  }

  // Whether a write failed so far, and why (0 when none has).
  common::platform::error_code failure(bool& failed) {
    const std::lock_guard<std::mutex> lock(mutex_);
    failed = failed_;
    return error_;
  }

 private:
  void run() {
    for (;;) {
      unsigned char* buffer = nullptr;
      std::size_t size = 0;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        work_.wait(lock, [this] { return written_ != submitted_ || stop_; });
        if (written_ == submitted_) return;  // stopped with nothing left
        buffer = buffers_[written_ % ring];
        size = sizes_[written_ % ring];
      }
      // After a failed write nothing more is written: the buffers handed over are let go.
      const bool written = skip_ || platform::write_file(file_, buffer, size);
      const common::platform::error_code error = written ? 0 : common::platform::last_error();
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!written) {
          failed_ = skip_ = true;
          error_ = error;
        }
        ++written_;
      }
      room_.notify_one();
    }
  }

  platform::file_handle file_;
  unsigned char* buffers_[ring] = {};  // set once, before the thread starts
  std::unique_ptr<unsigned char[]> owned_[ring];
  std::mutex mutex_;  // guards what follows
  std::size_t sizes_[ring] = {};
  std::size_t submitted_ = 0;  // buffers handed over so far
  std::size_t written_ = 0;    // of them, the ones written
  bool stop_ = false;
  bool failed_ = false;
  bool skip_ = false;  // the writer's own copy of failed_
  common::platform::error_code error_ = 0;
  std::condition_variable work_;  // the writer waits here for a buffer
  std::condition_variable room_;  // the converter waits here for a free one, or the last write
  std::thread thread_;
};

output_stream::output_stream(platform::file_handle file, writing mode)
    : file_(file),
      first_(new unsigned char[buffer_size]),
      buffer_(first_.get()),
      single_thread_(mode == writing::in_foreground) {}

output_stream::~output_stream() { (void)close(); }

void output_stream::flush() {
  if (used_ == 0 || file_ == platform::invalid_handle) {
    used_ = 0;
    return;
  }
  // The first full buffer: the document is long enough for a writing thread to pay. One that
  // cannot be started leaves every write to this thread.
  if (writer_ == nullptr && !single_thread_) {
    try {
      writer_ = std::make_unique<background_writer>(file_, first_.get());
    } catch (...) {
      single_thread_ = true;
    }
  }
  if (writer_ != nullptr) {
    buffer_ = writer_->submit(used_);
    if (!failed_) error_ = writer_->failure(failed_);
  } else if (!failed_ && !platform::write_file(file_, buffer_, used_)) {
    // After a failed write nothing more is written; the failure is kept for close().
    failed_ = true;
    error_ = common::platform::last_error();
  }
  used_ = 0;
}

void output_stream::write_through(const unsigned char* bytes, std::size_t size) {
  while (size > 0) {
    if (used_ == buffer_size) flush();
    const std::size_t part = std::min(size, buffer_size - used_);
    std::memcpy(buffer_ + used_, bytes, part);
    used_ += part;
    bytes += part;
    size -= part;
  }
}

bool output_stream::close() {
  if (file_ == platform::invalid_handle) return !failed_;
  // A document that never filled a buffer is written here, without a thread.
  if (writer_ == nullptr) single_thread_ = true;
  flush();
  if (writer_ != nullptr) {
    if (!writer_->finish() && !failed_) error_ = writer_->failure(failed_);
    writer_.reset();
  }
  if (!platform::close_file(file_) && !failed_) {
    failed_ = true;
    error_ = common::platform::last_error();
  }
  file_ = platform::invalid_handle;
  return !failed_;
}

}  // namespace korvelin
