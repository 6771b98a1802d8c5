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

// Trail bytes by pairing one byte after the other, as the character-unit reader does.
std::uint64_t trail_bytes_one_by_one(std::uint64_t lead, bool carry_in, bool& carry_out) {
  std::uint64_t trail = 0;
  bool is_trail = carry_in;
  for (unsigned i = 0; i < 64; ++i) {
    if (is_trail) trail |= std::uint64_t{1} << i;
    is_trail = !is_trail && (lead >> i & 1) != 0;
  }
  carry_out = is_trail;
  return trail;
}

TEST(ByteScan, TrailBytesMatchPairingOneByOne) {
  std::vector<std::uint64_t> masks = {
      0, ~std::uint64_t{0},      0x5555555555555555u, 0xAAAAAAAAAAAAAAAAu,
      1, std::uint64_t{1} << 63, 0x7FFFFFFFFFFFFFFFu, 0xFFFFFFFFFFFFFFFEu};
  random_bytes rng{7};
  for (int i = 0; i < 20000; ++i) {
    // Sparse, dense and mixed masks: runs of every length and parity.
    std::uint64_t a = rng.next() << 31 ^ rng.next();
    std::uint64_t b = rng.next() << 31 ^ rng.next();
    masks.push_back(i % 3 == 0 ? a & b : i % 3 == 1 ? a | b : a);
  }
  for (std::uint64_t lead : masks) {
    for (bool carry_in : {false, true}) {
      bool expected_carry = false;
      bool carry = false;
      const std::uint64_t expected = trail_bytes_one_by_one(lead, carry_in, expected_carry);
      const std::uint64_t trail = scan::trail_bytes(lead, carry_in, carry);
      // Exact for the bytes that are not lead bytes, which is what the conversion asks about.
      ASSERT_EQ(trail & ~lead, expected & ~lead) << std::hex << lead << " carry " << carry_in;
      ASSERT_EQ(carry, expected_carry) << std::hex << lead << " carry " << carry_in;
    }
  }
}

TEST(ByteScan, BlockMasksOfRandomBlocks) {
  const std::string alphabet =
      std::string("\n &<>=?;%\x80\x81\xB0\xFE\xFF\x7F\x3D\x3F\x0A\x0D\0", 20) + '\0';
  random_bytes rng{11};
  for (int round = 0; round < 5000; ++round) {
    unsigned char block[64];
    for (unsigned char& b : block)
      b = round % 2 ? rng.pick(alphabet) : static_cast<unsigned char>(rng.next());
    const scan::block_masks plain = scan::portable::scan_block<true>(block);
    for (unsigned i = 0; i < 64; ++i) {
      const unsigned char b = block[i];
      ASSERT_EQ(plain.markup >> i & 1, b == '&' || b == '<' || b == '>' ? 1u : 0u);
      ASSERT_EQ(plain.line_feed >> i & 1, b == '\n' ? 1u : 0u);
      ASSERT_EQ(plain.carriage_return >> i & 1, b == '\r' ? 1u : 0u);
      ASSERT_EQ(plain.space >> i & 1, b == ' ' ? 1u : 0u);
      ASSERT_EQ(plain.lead >> i & 1, b >= 0x81 && b <= 0xFE ? 1u : 0u);
    }
    EXPECT_EQ(scan::portable::scan_block<false>(block).lead, 0u);
#if KORVELIN_X86_VECTORS
    for (bool with_lead : {true, false}) {
      std::vector<std::pair<const char*, scan::block_masks>> vectors;
      if (scan::cpu_has_sse2()) {
        vectors.emplace_back("sse2", with_lead ? scan::sse2::scan_block<true>(block)
                                               : scan::sse2::scan_block<false>(block));
      }
      if (scan::cpu_has_avx2()) {
        vectors.emplace_back("avx2", with_lead ? scan::avx2::scan_block<true>(block)
                                               : scan::avx2::scan_block<false>(block));
      }
      for (const auto& [name, vector] : vectors) {
        SCOPED_TRACE(name);
        ASSERT_EQ(vector.markup, plain.markup);
        ASSERT_EQ(vector.line_feed, plain.line_feed);
        ASSERT_EQ(vector.carriage_return, plain.carriage_return);
        ASSERT_EQ(vector.space, plain.space);
        ASSERT_EQ(vector.lead, with_lead ? plain.lead : 0u);
      }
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
