// The classification of 64-byte blocks: each vector width gives what the portable one gives, and
// the portable one what the rows say, for the page's rules and for rules with a row more.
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

struct quoting_rules {
  static constexpr auto rows =
      rules::with_row(rules::html_rules::rows, {'"', "&quot;", rules::when::always, 0});
};

// Whether byte `b` belongs to group `g`, from the rows themselves: group 0 holds the bytes of the
// rows without a condition; every other group is one byte, of a row with a condition or its
// neighbour.
template <class Rules>
bool in_group(unsigned g, unsigned char b) {
  const auto& groups = rules::groups_of<Rules>;
  for (std::size_t i = 0; i < Rules::rows.size(); ++i) {
    const rules::byte_rule& r = Rules::rows[i];
    const bool in = r.condition == rules::when::always
                        ? g == 0 && r.byte == b
                        : (groups.self[i] == g && r.byte == b) ||
                              (groups.neighbour[i] == g && r.neighbour == b);
    if (in) return true;
  }
  return false;
}

template <class Rules>
void expect_every_width_classifies_as_the_rows_say() {
  const std::string alphabet =
      std::string("\n &<>=?;%\"\x80\x81\xB0\xFE\xFF\x7F\x3D\x3F\x0A\x0D\x2C\x2E\x36\x1E\0", 25) +
      '\0';
  constexpr unsigned group_count = rules::groups_of<Rules>.count;
  random_bytes rng{11};
  for (int round = 0; round < 5000; ++round) {
    unsigned char block[64];
    for (unsigned char& b : block)
      b = round % 2 ? rng.pick(alphabet) : static_cast<unsigned char>(rng.next());
    const auto plain = scan::classify_block<scan::portable, Rules>(block);
    for (unsigned g = 0; g < group_count; ++g) {
      for (unsigned i = 0; i < 64; ++i) {
        ASSERT_EQ(plain[g] >> i & 1, in_group<Rules>(g, block[i]) ? 1u : 0u)
            << "group " << g << ", byte " << static_cast<unsigned>(block[i]);
      }
    }
#if KORVELIN_X86_VECTORS
    auto expect_as_plain = [&](const char* name, auto width) {
      using width_type = decltype(width);
      if (!width_type::available()) return;
      SCOPED_TRACE(name);
      auto vector = plain;
      width_type::run([&vector, &block](auto w) KORVELIN_ALWAYS_INLINE {
        vector = scan::classify_block<decltype(w), Rules>(block);
      });
      ASSERT_EQ(vector, plain);
    };
    expect_as_plain("ssse3", scan::ssse3{});
    expect_as_plain("avx2", scan::avx2{});
    expect_as_plain("avx512", scan::avx512{});
#endif
  }
}

TEST(ByteScan, EveryWidthClassifiesAsTheRowsSay) {
  expect_every_width_classifies_as_the_rows_say<rules::html_rules>();
  expect_every_width_classifies_as_the_rows_say<quoting_rules>();
}

}  // namespace
}  // namespace korvelin
