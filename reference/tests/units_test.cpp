// The reference reader against the units of tests/cases/units.tsv.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"
#include "unit_reader.h"

namespace korvelin::reference {
namespace {

// Units written in hexadecimal, separated by spaces, then end_of_input.
std::vector<unit> parse_units(const std::string& field) {
  std::vector<unit> units;
  std::size_t from = 0;
  while (from < field.size()) {
    std::size_t end = field.find(' ', from);
    if (end == std::string::npos) end = field.size();
    units.push_back(std::stoi(field.substr(from, end - from), nullptr, 16));
    from = end + 1;
  }
  units.push_back(end_of_input);
  return units;
}

TEST(Units, Cases) {
  for (const std::vector<std::string>& row : test_support::read_table("units.tsv")) {
    ASSERT_EQ(row.size(), 4u) << "a row of units.tsv: " << row[0];
    SCOPED_TRACE(row[3]);
    EXPECT_EQ(text_units(row[0], gbk_table()), parse_units(row[1]));
    EXPECT_EQ(text_units(row[0], lead_byte_table{}), parse_units(row[2]));
  }
}

// Every byte pair in sequence: each translated byte is delivered exactly once and in order, a unit
// above 255 always starts with a lead byte and ends with a byte from 0x40 up, and without lead
// bytes no unit exceeds 255.
TEST(Units, SweepOfAllBytePairs) {
  std::string raw;
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      if (a == 0x1A || b == 0x1A) continue;
      raw += static_cast<char>(a);
      raw += static_cast<char>(b);
    }
  }
  const std::string expected = translate_text(raw);
  for (bool with_lead : {true, false}) {
    SCOPED_TRACE(with_lead ? "gbk" : "none");
    const lead_byte_table table = with_lead ? gbk_table() : lead_byte_table{};
    std::string delivered;
    std::size_t pairs = 0;
    for (unit u : text_units(raw + "\x1A" + "after", table)) {
      if (u == end_of_input) break;
      ASSERT_GE(u, 0);
      ASSERT_LE(u, 0xFFFF);
      if (u > 0xFF) {
        ++pairs;
        ASSERT_TRUE(table.lead[u >> 8]) << "unit " << u;
        ASSERT_GE(u & 0xFF, lowest_trail_byte) << "unit " << u;
        delivered += static_cast<char>(u >> 8);
      }
      delivered += static_cast<char>(u & 0xFF);
    }
    EXPECT_TRUE(delivered == expected) << "delivered bytes differ from the translated input";
    EXPECT_EQ(pairs > 0, with_lead);
  }
}

}  // namespace
}  // namespace korvelin::reference
