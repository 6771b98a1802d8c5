// The scanning primitives: each vector version gives what the portable one gives, and the
// portable ones what the plain definitions say.
#include "byte_scan.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace korvelin {
namespace {

struct random_bytes {
  std::uint64_t state;
  std::uint64_t next() {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return state >> 33;
  }
  unsigned char pick(const std::string& alphabet) {
    return static_cast<unsigned char>(alphabet[static_cast<std::size_t>(next() % alphabet.size())]);
  }
};

TEST(ByteScan, BlockMasksOfRandomBlocks) {
  const std::string alphabet =
      std::string("\n &<>=?;%\x80\x81\xB0\xFE\xFF\x7F\x3D\x3F\x0A\x0D\0", 20) + '\0';
  random_bytes rng{11};
  for (int round = 0; round < 5000; ++round) {
    unsigned char block[64];
    for (unsigned char& b : block)
      b = round % 2 ? rng.pick(alphabet) : static_cast<unsigned char>(rng.next());
    const scan::block_masks plain = scan::portable::scan_block(block);
    for (unsigned i = 0; i < 64; ++i) {
      const unsigned char b = block[i];
      ASSERT_EQ(plain.markup >> i & 1, b == '&' || b == '<' || b == '>' ? 1u : 0u);
      ASSERT_EQ(plain.line_feed >> i & 1, b == '\n' ? 1u : 0u);
      ASSERT_EQ(plain.carriage_return >> i & 1, b == '\r' ? 1u : 0u);
      ASSERT_EQ(plain.space >> i & 1, b == ' ' ? 1u : 0u);
    }
#if KORVELIN_X86_VECTORS
    std::vector<std::pair<const char*, scan::block_masks>> vectors;
    if (scan::cpu_has_sse2()) vectors.emplace_back("sse2", scan::sse2::scan_block(block));
    if (scan::cpu_has_avx2()) vectors.emplace_back("avx2", scan::avx2::scan_block(block));
    for (const auto& [name, vector] : vectors) {
      SCOPED_TRACE(name);
      ASSERT_EQ(vector.markup, plain.markup);
      ASSERT_EQ(vector.line_feed, plain.line_feed);
      ASSERT_EQ(vector.carriage_return, plain.carriage_return);
      ASSERT_EQ(vector.space, plain.space);
    }
#endif
  }
}

TEST(ByteScan, CountSpaces) {
  for (std::size_t run = 0; run < 100; ++run) {
    for (std::size_t size : {run, run + 1, run + 40}) {
      std::string text = std::string(run, ' ') + std::string(size - run, 'x');
      const auto* p = reinterpret_cast<const unsigned char*>(text.data());
      EXPECT_EQ(scan::portable::count_spaces(p, size), run);
#if KORVELIN_X86_VECTORS
      if (scan::cpu_has_sse2()) {
        EXPECT_EQ(scan::sse2::count_spaces(p, size), run) << "sse2, size " << size;
      }
      if (scan::cpu_has_avx2()) {
        EXPECT_EQ(scan::avx2::count_spaces(p, size), run) << "avx2, size " << size;
      }
#endif
    }
  }
}

}  // namespace
}  // namespace korvelin
