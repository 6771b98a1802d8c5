// The output stream: documents of one buffer and of many (written by the second thread, or on the
// converting thread when asked) reach the file whole and in order, and a failed write or close is
// reported by close() however long the document, the rest still written.
#include "writer.h"

#include <algorithm>  // std::min
#include <cstddef>    // std::size_t
#include <cstdio>     // std::remove
#include <cstring>    // std::memcpy
#include <string>     // std::string, std::to_string

#include <gtest/gtest.h>

#include "common/system_call.h"
#include "korvelin_platform.h"
#include "test_support.h"

namespace korvelin {
namespace {

// Bytes that show any reordering or loss: a counter spelled out, different in every position.
std::string numbered_bytes(std::size_t size) {
  std::string bytes;
  for (std::size_t i = 0; bytes.size() < size; ++i) bytes += std::to_string(i) + ',';
  bytes.resize(size);
  return bytes;
}

// Hands `bytes` to `out` through every way in: single bytes, short writes, reserve and commit,
// and writes longer than a buffer.
void hand_over(output_stream& out, const std::string& bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t at = 0;
  for (std::size_t turn = 0; at < bytes.size(); ++turn) {
    const std::size_t rest = bytes.size() - at;
    switch (turn % 4) {
      case 0:
        out.put(p[at]);
        at += 1;
        break;
      case 1: {
        const std::size_t n = rest < 3000 ? rest : 3000;
        out.write(p + at, n);
        at += n;
        break;
      }
      case 2: {
        const std::size_t n = rest < 448 ? rest : 448;
        std::memcpy(out.reserve(448), p + at, n);
        out.commit(n);
        at += n;
        break;
      }
      default: {
        const std::size_t n =
            rest < 3 * output_stream::buffer_size + 5 ? rest : 3 * output_stream::buffer_size + 5;
        out.write(p + at, n);
        at += n;
        break;
      }
    }
  }
}

constexpr output_stream::writing modes[] = {output_stream::writing::in_background,
                                            output_stream::writing::in_foreground};

std::string mode_name(output_stream::writing mode) {
  return mode == output_stream::writing::in_background ? "in background" : "in foreground";
}

TEST(Writer, DocumentsOfOneBufferAndOfManyArriveWholeAndInOrder) {
  test_support::scratch_folder folder;
  const std::size_t buffer = output_stream::buffer_size;
  for (auto mode : modes)
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, buffer - 1, buffer, buffer + 1,
                             5 * buffer + 7, 40 * buffer + 3}) {
      SCOPED_TRACE(mode_name(mode) + ", size " + std::to_string(size));
      const std::string path = folder.file("out.htm");
      const std::string bytes = numbered_bytes(size);
      (void)std::remove(path.c_str());
      const platform::file_handle file =
          platform::open_output(path.c_str(), platform::invalid_handle);
      ASSERT_NE(file, platform::invalid_handle);
      output_stream out(file, mode);
      hand_over(out, bytes);
      EXPECT_TRUE(out.close());
      EXPECT_TRUE(test_support::read_bytes(path) == bytes) << "the file differs";
    }
}

// A handle open for reading only: every write to it fails, on every platform.
TEST(Writer, AFailedWriteIsReportedByClose) {
  test_support::scratch_folder folder;
  const std::string path = folder.file("read-only.htm");
  test_support::write_bytes(path, "x");
  for (auto mode : modes)
    for (std::size_t size : {std::size_t{10}, 9 * output_stream::buffer_size + 1}) {
      SCOPED_TRACE(mode_name(mode) + ", size " + std::to_string(size));
      const platform::file_handle file = platform::open_input(path.c_str());
      ASSERT_NE(file, platform::invalid_handle);
      output_stream out(file, mode);
      hand_over(out, numbered_bytes(size));
      EXPECT_FALSE(out.close());
      EXPECT_EQ(test_support::read_bytes(path), "x");
    }
}

// What the writes made of a document, in order, with the one that is to fail.
struct recorded_writes {
  std::string bytes;  // every byte handed to a write, the failing one's included
  std::size_t count = 0;
  std::size_t failing = 0;  // the number of the write that fails, from 1; 0 for none
} recorded;

bool recording_write(platform::file_handle /*file*/, const unsigned char* buffer,
                     std::size_t size) {
  recorded.bytes.append(reinterpret_cast<const char*>(buffer), size);
  return ++recorded.count != recorded.failing;
}

bool failing_close(platform::file_handle file) {
  (void)platform::close_file.real()(file);
  return false;
}

// The first failed write is the last write: nothing after it reaches the file, and the stream
// says so to its writer (on the second thread, by the next full buffer at the latest).
TEST(Writer, AFailedWriteOrCloseIsReportedAndNothingWrittenAfterIt) {
  struct failure_case {
    const char* what;
    std::size_t size;
    std::size_t failing_write;
    bool close_fails;
  };
  const std::size_t buffer = output_stream::buffer_size;
  const failure_case cases[] = {
      {"the only write", 10, 1, false},
      {"the first of many", 9 * buffer + 1, 1, false},
      {"one in the middle", 9 * buffer + 1, 5, false},
      {"the last", 9 * buffer + 1, 10, false},
      {"every write made, the close fails", 9 * buffer + 1, 0, true},
  };
  test_support::scratch_folder folder;
  const std::string path = folder.file("out.htm");
  for (auto mode : modes)
    for (const failure_case& c : cases) {
      SCOPED_TRACE(mode_name(mode) + ", " + c.what);
      recorded = recorded_writes{};
      recorded.failing = c.failing_write;
      const common::replaced_call<bool(platform::file_handle, const unsigned char*, std::size_t)>
          write(platform::write_file, recording_write);
      const common::replaced_call<bool(platform::file_handle)> close(
          platform::close_file, c.close_fails ? failing_close : nullptr);
      (void)std::remove(path.c_str());
      const platform::file_handle file =
          platform::open_output(path.c_str(), platform::invalid_handle);
      ASSERT_NE(file, platform::invalid_handle);
      const std::string bytes = numbered_bytes(c.size);
      output_stream out(file, mode);
      hand_over(out, bytes);
      // Nine full buffers are handed over before the close; the ninth waits, at the latest,
      // until the fifth is written (a ring of four).
      if (c.failing_write != 0 && c.failing_write <= 5 && c.size > buffer) {
        EXPECT_TRUE(out.failed()) << "known before the close";
      }
      EXPECT_FALSE(out.close());
      EXPECT_TRUE(out.failed());
      const std::size_t written =
          c.failing_write == 0 ? bytes.size() : std::min(bytes.size(), c.failing_write * buffer);
      EXPECT_EQ(recorded.count, c.failing_write == 0 ? 10 : c.failing_write);
      EXPECT_TRUE(recorded.bytes == bytes.substr(0, written))
          << "the bytes up to the failed write, once, in order";
    }
}

}  // namespace
}  // namespace korvelin
