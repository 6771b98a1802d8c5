// The page that korvelin's loops write for a file's bytes: what the encoder's, the pieces' and
// the UTF-16 tests share.
#ifndef KORVELIN_TESTS_FILE_PAGE_H
#define KORVELIN_TESTS_FILE_PAGE_H

#include <cstddef>
#include <string>

#include <gtest/gtest.h>

#include "korvelin_platform.h"
#include "page.h"
#include "pieces.h"
#include "test_support.h"

namespace korvelin {

// Writes `raw` to a file in `folder`, opens it and its page as korvelin does, hands both handles
// to `write` and returns the page's bytes.
template <class Write>
std::string page_of(const test_support::scratch_folder& folder, const std::string& raw,
                    Write write) {
  const std::string in_path = folder.file("in.txt");
  const std::string out_path = folder.file("in.htm");
  test_support::write_bytes(in_path, raw);
  const platform::file_handle in_file = platform::open_input(in_path.c_str());
  const platform::file_handle out_file = platform::open_output(out_path.c_str(), in_file);
  EXPECT_NE(in_file, platform::invalid_handle);
  EXPECT_NE(out_file, platform::invalid_handle);
  write(in_file, out_file);
  return test_support::read_bytes(out_path);
}

// The page that write_page makes of `raw`, through the input stream with read blocks of `block`
// bytes and the scan `impl`.
inline std::string file_page(const test_support::scratch_folder& folder, const std::string& raw,
                             std::size_t block, scan_impl impl = fastest_scan()) {
  return page_of(folder, raw, [&](platform::file_handle in_file, platform::file_handle out_file) {
    input_stream in(in_file, block);
    output_stream out(out_file);
    EXPECT_TRUE(write_page(in, out, impl));
    EXPECT_FALSE(in.failed());
  });
}

// The page that the threads make of `raw` in pieces, with `outcome` telling how that went.
inline std::string pieces_page(const test_support::scratch_folder& folder, const std::string& raw,
                               const pieces_options& options, page_outcome& outcome) {
  return page_of(folder, raw, [&](platform::file_handle in_file, platform::file_handle out_file) {
    outcome = write_page_in_pieces(in_file, raw.size(), out_file, options);
    EXPECT_TRUE(platform::close_file(in_file));
    EXPECT_TRUE(platform::close_file(out_file));
  });
}

}  // namespace korvelin

#endif
