// The page in pieces: read at offsets and encoded on several threads, written in order, byte for
// byte the page of the whole text; the end of the text (the file's end, a Ctrl-Z) wherever it falls
// against the pieces; a failed read or write stops every thread and is reported.
#include "pieces.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/system_call.h"
#include "document.h"
#include "file_page.h"
#include "korvelin_platform.h"
#include "test_support.h"

#ifdef _WIN32
#include <windows.h>  // SetLastError
#endif

namespace korvelin {
namespace {

// The portable scan and the fastest: the scans themselves are html_test's.
std::vector<scan_impl> portable_and_fastest() {
  std::vector<scan_impl> all = {scan_impl::portable};
  if (has_scan(fastest_scan()) && fastest_scan() != scan_impl::portable) {
    all.push_back(fastest_scan());
  }
  return all;
}

// Piece sizes from one byte, where every byte's neighbours lie in other pieces, to several
// blocks of the encoder.
constexpr std::size_t piece_sizes[] = {1, 2, 3, 64, 129, 4096};

TEST(Pieces, GoldenCasesWithEveryPieceSizeAndThreadCount) {
  test_support::scratch_folder folder;
  for (const test_support::conversion_case& c : test_support::conversion_cases()) {
    for (scan_impl impl : portable_and_fastest()) {
      for (std::size_t size : piece_sizes) {
        for (unsigned threads : {1u, 2u, 3u}) {
          SCOPED_TRACE(c.name + ", piece " + std::to_string(size) + ", threads " +
                       std::to_string(threads));
          page_outcome outcome;
          EXPECT_EQ(test_support::hex(pieces_page(folder, c.text, {impl, size, threads}, outcome)),
                    test_support::hex(c.html));
          EXPECT_FALSE(outcome.read_failed || outcome.write_failed);
        }
      }
    }
  }
}

// A longer text of everything that matters across a piece's edges, with pieces of every kind:
// the page equals the reference's, also where a piece's page outgrows its thread's room (a run
// of spaces, markup) and is written in parts.
TEST(Pieces, LongTextsAsTheReference) {
  test_support::scratch_folder folder;
  const char* words[] = {"word ", "\xD6\xD0\xCE\xC4", "  ", "\r\n", "<&>", "\xB0", "   ", "\r",
                         "\n"};
  unsigned state = 7;
  std::string mixed;
  while (mixed.size() < 300000) {
    state = state * 1103515245u + 12345u;
    mixed += words[(state >> 16) % 9];
  }
  const std::string dense = std::string(70000, ' ') + "x" + std::string(50000, '<') + "\r\n";
  for (const std::string* text : {&std::as_const(mixed), &dense}) {
    const std::string expected = reference::document(*text, reference::gbk_table());
    for (scan_impl impl : portable_and_fastest()) {
      for (std::size_t size :
           {std::size_t{4093}, std::size_t{65536}, pieces_options{}.piece_size}) {
        for (unsigned threads : {1u, 2u, 3u}) {
          page_outcome outcome;
          EXPECT_TRUE(pieces_page(folder, *text, {impl, size, threads}, outcome) == expected)
              << (text == &dense ? "dense" : "mixed") << ", piece " << size << ", threads "
              << threads;
        }
      }
    }
  }
}

// The first Ctrl-Z ends the text wherever it stands: first, last or in a piece, or the byte just
// after a piece that ends with a byte waiting for its neighbour.
TEST(Pieces, CtrlZAnywhereAroundAPiece) {
  test_support::scratch_folder folder;
  for (std::size_t at = 0; at < 24; ++at) {
    std::string text = "a  b\r\n c  \r\n<x>&  \r\n  z  ";
    text.insert(at, "\x1A  \r\n after");
    const std::string expected = reference::text_document(text, reference::gbk_table());
    for (std::size_t size : {std::size_t{1}, std::size_t{4}, std::size_t{8}}) {
      page_outcome outcome;
      EXPECT_EQ(test_support::hex(pieces_page(folder, text, {fastest_scan(), size, 2}, outcome)),
                test_support::hex(expected))
          << "Ctrl-Z at " << at << ", piece " << size;
    }
  }
}

// A read at an offset leaves the position where the stream reads on: the route is chosen by a
// look at the text's first bytes, after which a UTF-16 text is read from its start.
TEST(Pieces, AReadAtAnOffsetLeavesThePosition) {
  test_support::scratch_folder folder;
  const std::string path = folder.file("in.txt");
  test_support::write_bytes(path, "0123456789");
  const platform::file_handle file = platform::open_input(path.c_str());
  ASSERT_NE(file, platform::invalid_handle);
  unsigned char bytes[16] = {};
  EXPECT_EQ(platform::read_file(file, bytes, 2), 2);
  EXPECT_EQ(platform::read_file_at(file, 5, bytes, sizeof bytes), 5);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 5), "56789");
  EXPECT_EQ(platform::read_file(file, bytes, 3), 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 3), "234");
  EXPECT_TRUE(platform::close_file(file));
}

std::atomic<int> calls_left{0};

// Leaves `code` as the reason of the failed call, where last_error() finds it.
void set_last_error(common::platform::error_code code) {
#ifdef _WIN32
  SetLastError(code);
#else
  errno = static_cast<int>(code);
#endif
}

const common::platform::error_code read_error = 30;   // EROFS, ERROR_READ_FAULT
const common::platform::error_code write_error = 28;  // ENOSPC, ERROR_OUT_OF_PAPER

long failing_read(platform::file_handle file, std::uint64_t offset, unsigned char* buffer,
                  std::size_t size) {
  if (calls_left.fetch_sub(1) <= 0) {
    set_last_error(read_error);
    return -1;
  }
  return platform::read_file_at.real()(file, offset, buffer, size);
}

bool failing_write(platform::file_handle file, const unsigned char* buffer, std::size_t size) {
  if (calls_left.fetch_sub(1) <= 0) {
    set_last_error(write_error);
    return false;
  }
  return platform::write_file.real()(file, buffer, size);
}

// A read that fails, or a write, at any piece: reported with the system's reason, nothing
// written after it, and every thread ends (the test would hang otherwise). A read that fails
// after the text's end is no failure.
TEST(Pieces, AFailedReadOrWriteStopsEveryThread) {
  test_support::scratch_folder folder;
  std::string text;
  for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i) + "  <x>\r\n";
  for (unsigned threads : {1u, 2u, 3u}) {
    for (int after : {0, 1, 5, 40}) {
      SCOPED_TRACE("threads " + std::to_string(threads) + ", after " + std::to_string(after));
      {
        calls_left = after;
        const common::replaced_call<decltype(common::platform::real::read_file_at)> reads(
            platform::read_file_at, failing_read);
        page_outcome outcome;
        const std::string page = pieces_page(folder, text, {fastest_scan(), 64, threads}, outcome);
        EXPECT_TRUE(outcome.read_failed);
        EXPECT_FALSE(outcome.write_failed);
        EXPECT_EQ(outcome.error, read_error);
        EXPECT_EQ(page.find(document_tail), std::string::npos);
        EXPECT_LE(page.size(), 64U * 8 * static_cast<unsigned>(after) + 100);
      }
      {
        calls_left = after;
        const common::replaced_call<decltype(common::platform::real::write_file)> writes(
            platform::write_file, failing_write);
        page_outcome outcome;
        (void)pieces_page(folder, text, {fastest_scan(), 64, threads}, outcome);
        EXPECT_TRUE(outcome.write_failed);
        EXPECT_FALSE(outcome.read_failed);
        EXPECT_EQ(outcome.error, write_error);
      }
    }
  }
  // Reads beyond the end of a short text, if a thread makes them, fail harmlessly.
  calls_left = 1;
  const common::replaced_call<decltype(common::platform::real::read_file_at)> reads(
      platform::read_file_at, failing_read);
  page_outcome outcome;
  EXPECT_EQ(pieces_page(folder, "short", {fastest_scan(), 4096, 3}, outcome),
            test_support::document("short"));
  EXPECT_FALSE(outcome.read_failed);
}

}  // namespace
}  // namespace korvelin
