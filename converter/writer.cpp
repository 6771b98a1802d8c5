// The block-buffered output stream and the thread that writes its full buffers.
#include "writer.h"

#include <condition_variable>  // std::condition_variable
#include <memory>              // std::make_unique
#include <mutex>               // std::mutex, std::unique_lock
#include <thread>              // std::thread

namespace korvelin {

// Writes one buffer at a time on a thread of its own, in the order handed over.
class output_stream::background_writer {
 public:
  explicit background_writer(platform::file_handle file)
      : file_(file), thread_([this] { run(); }) {}

  ~background_writer() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  background_writer(const background_writer&) = delete;
  background_writer& operator=(const background_writer&) = delete;

  // Waits for the buffer handed over before, then hands over [bytes, bytes + size).
  void submit(const unsigned char* bytes, std::size_t size) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return job_ == nullptr; });
    job_ = bytes;
    job_size_ = size;
    lock.unlock();
    changed_.notify_all();
  }

  // Waits until the buffer handed over is written; returns false when any write failed.
  bool wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return job_ == nullptr; });
    return !failed_;
  }

 private:
  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return job_ != nullptr || stop_; });
      if (job_ == nullptr) return;
      const unsigned char* bytes = job_;
      const std::size_t size = job_size_;
      lock.unlock();
      const bool written = platform::write_file(file_, bytes, size);
      lock.lock();
      if (!written) failed_ = true;
      job_ = nullptr;
      changed_.notify_all();
    }
  }

  platform::file_handle file_;
  std::mutex mutex_;
  std::condition_variable changed_;
  const unsigned char* job_ = nullptr;
  std::size_t job_size_ = 0;
  bool failed_ = false;
  bool stop_ = false;
  std::thread thread_;  // last: it starts once the rest is ready
};

output_stream::output_stream(platform::file_handle file)
    : file_(file), buffer_(new unsigned char[buffer_size]) {}

output_stream::~output_stream() { (void)close(); }

void output_stream::flush() {
  // After a failed write the rest is still handed over, as a text-mode stream would do; the
  // failure is remembered for close().
  if (used_ > 0 && file_ != platform::invalid_handle) {
    // The first full buffer is written here; from the second on, a document is long enough for
    // a writing thread to pay. Without one (it could not be started) every write is made here.
    if (flushed_once_ && writer_ == nullptr && spare_ == nullptr) {
      try {
        spare_ = std::make_unique<unsigned char[]>(buffer_size);
        writer_ = std::make_unique<background_writer>(file_);
      } catch (...) {
        writer_.reset();
      }
    }
    flushed_once_ = true;
    if (writer_ != nullptr) {
      writer_->submit(buffer_.get(), used_);
      buffer_.swap(spare_);
    } else if (!platform::write_file(file_, buffer_.get(), used_)) {
      failed_ = true;
    }
  }
  used_ = 0;
}

void output_stream::drain() {
  if (writer_ != nullptr && !writer_->wait()) failed_ = true;
}

void output_stream::write_through(const unsigned char* bytes, std::size_t size) {
  flush();
  if (size < buffer_size) {
    std::memcpy(buffer_.get(), bytes, size);
    used_ = size;
  } else if (file_ != platform::invalid_handle) {
    drain();
    if (!platform::write_file(file_, bytes, size)) failed_ = true;
  }
}

bool output_stream::close() {
  if (file_ == platform::invalid_handle) return !failed_;
  flush();
  drain();
  writer_.reset();
  if (!platform::close_file(file_)) failed_ = true;
  file_ = platform::invalid_handle;
  return !failed_;
}

}  // namespace korvelin
