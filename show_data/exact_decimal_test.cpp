#include "exact_decimal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

namespace {

Real6 Bytes6(uint8_t e, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4, uint8_t b5) {
  Real6 r;
  uint8_t bytes[6] = {e, b1, b2, b3, b4, b5};
  for (int i = 0; i < 6; ++i) r.Bytes[i] = bytes[i];
  return r;
}

std::string Exact(Real6 r) { return std::string(Real6ExactDecimal(r).View()); }

TEST(ExactDecimal, Table) {
  struct {
    Real6 Value;
    const char* Text;
  } cases[] = {
      {Real6{}, "0"},
      {Bytes6(0, 1, 2, 3, 4, 5), "0"},  // E = 0 is zero whatever follows
      {Real6FromInt(3600), "3600"},
      {Real6FromInt(-1), "-1"},
      {Bytes6(0x80, 0, 0, 0, 0, 0), "0.5"},
      {Real6FromInt(1) / Real6FromInt(4) - Real6FromInt(1), "-0.75"},
      {Real6FromInt(125) / Real6FromInt(10), "12.5"},
      // 0.1 has no binary form: the Real6 nearest to it, to the last digit.
      {Real6FromInt(1) / Real6FromInt(10), "0.1000000000000227373675443232059478759765625"},
      {Real6FromInt(2147483647), "2147483647"},
      // The largest: (2^40 - 1) * 2^87, and the smallest: 2^-128.
      {Bytes6(0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F), "170141183460314489226776631181521715200"},
      {Bytes6(0x01, 0, 0, 0, 0, 0),
       "0."
       "000000000000000000000000000000000000002938735877055718769921841343055614194546663891930218803771879265696043148"
       "63681793212890625"},
  };
  for (const auto& c : cases) EXPECT_EQ(Exact(c.Value), c.Text);
}

// glibc prints a double's exact decimal expansion; a Real6 fits a double
// exactly, so the two must agree digit for digit on any six bytes.
TEST(ExactDecimal, AgreesWithTheExactPrintingOfTheDouble) {
  std::mt19937 random(20261224);
  for (int i = 0; i < 20000; ++i) {
    Real6 r = Bytes6(static_cast<uint8_t>(random() % 255 + 1), random() & 0xFF, random() & 0xFF, random() & 0xFF,
                     random() & 0xFF, random() & 0xFF);
    char printed[400];
    std::snprintf(printed, sizeof printed, "%.200f", Real6ToDouble(r));
    std::string expected = printed;
    expected.erase(expected.find_last_not_of('0') + 1);
    if (expected.back() == '.') expected.pop_back();
    ASSERT_EQ(Exact(r), expected) << i;
  }
}

}  // namespace
