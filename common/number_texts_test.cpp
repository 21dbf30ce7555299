#include "number_texts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "test_support.h"

namespace {

Real6 I(int32_t v) { return Real6FromInt(v); }

Real6 ParsedValue(std::string_view text) {
  Real6Parse p = ParseReal6(text);
  EXPECT_EQ(p.ErrorPosition, 0) << text;
  return p.Value;
}

// ---------------------------------------------------------------- TwoDigits

TEST(TwoDigits, ASingleDigitGetsAZeroInFront) {
  struct Case {
    uint16_t Value;
    const char* Shown;
  } cases[] = {
      {0, "00"}, {7, "07"}, {9, "09"}, {10, "10"}, {45, "45"}, {59, "59"}, {100, "100"}, {123, "123"}, {65535, "65535"},
  };
  for (const Case& c : cases) EXPECT_EQ(TwoDigits(c.Value).View(), c.Shown) << c.Value;
}

TEST(Stamp, TimeInTwoDigitPartsAndDateAsStored) {
  EXPECT_EQ(StampTime(8, 5, 9).View(), "8:05.09");
  EXPECT_EQ(StampTime(0, 0, 0).View(), "0:00.00");
  EXPECT_EQ(StampTime(23, 59, 59).View(), "23:59.59");
  EXPECT_EQ(StampTime(-1, -5, 123).View(), "-1:-5.123");  // an edited record's values, signed
  EXPECT_EQ(StampTime(32767, -32768, 0).View(), "32767:-32768.00");
  EXPECT_EQ(StampDate(3, 14, 1993).View(), "3-14-1993");
  EXPECT_EQ(StampDate(-1, 0, -32768).View(), "-1-0--32768");
}

// ---------------------------------------------------------------- HoursFigure

struct FigureCase {
  const char* Typed;  // as the user types it into the editor
  const char* Shown;
};

const FigureCase Figures[] = {
    // clang-format off
    {"12.25", "12.3"},   {"12.94", "12.9"}, {"12.96", "12.10"}, {"12.04", "12.0"},  {"0", "0.0"},
    {"0.04", "0.0"},     {"0.96", "0.10"},  {"99.5", "99.5"},   {"123.56", "123.6"}, {"-0.04", "0.0"},
    {"-0.5", "0.-5"},    {"-3.04", "-3.0"}, {"-3.25", "-3.-3"}, {"-12.96", "-12.-10"}, {"0.95", "0.10"},
    {"0.94", "0.9"},     {"0.05", "0.1"},   {"-0.05", "0.-1"},  {"7", "7.0"},        {"-7", "-7.0"},
    // clang-format on
    {"2147483647.5", "2147483647.5"},
    {"-2147483647", "-2147483647.0"},
};

TEST(HoursFigure, IntegerPointAndRoundedTenths) {
  for (const FigureCase& c : Figures) EXPECT_EQ(HoursFigure(ParsedValue(c.Typed)).View(), c.Shown) << c.Typed;
}

TEST(HoursFigure, TheSameFromTheNearestRealOfADouble) {
  for (const FigureCase& c : Figures)
    EXPECT_EQ(HoursFigure(Real6FromDouble(std::stod(c.Typed))).View(), c.Shown) << c.Typed;
}

TEST(HoursFigure, ValuesBuiltAsTheSwitchRecorderBuildsThem) {
  // 8:30.00 is 8 + 30/60 + 0/3600 hours; 17:45.03 is a little past 17.75.
  EXPECT_EQ(HoursFigure(I(8) + I(30) / I(60) + I(0) / I(3600)).View(), "8.5");
  EXPECT_EQ(HoursFigure(I(17) + I(45) / I(60) + I(3) / I(3600)).View(), "17.8");
  EXPECT_EQ(HoursFigure(I(0) - (I(17) + I(45) / I(60))).View(), "-17.-8");
  EXPECT_EQ(HoursFigure(I(57) / I(60)).View(), "0.10");  // 0.95
}

TEST(HoursFigure, IntegerPartsBeyond32BitsAreShownInFull) {
  EXPECT_EQ(HoursFigure(ParsedValue("1e10")).View(), "10000000000.0");
  EXPECT_EQ(HoursFigure(ParsedValue("-10000000000.5")).View(), "-10000000000.-5");
  EXPECT_EQ(HoursFigure(ParsedValue("2147483648")).View(), "2147483648.0");
  EXPECT_EQ(HoursFigure(I(INT32_MIN)).View(), "-2147483648.0");
  EXPECT_EQ(HoursFigure(Real6FromDouble(std::ldexp(1.0, 100))).View(), "1267650600228229401496703205376.0");
  Real6 largest;
  for (int i = 0; i < 5; ++i) largest.Bytes[i] = 0xFF;
  largest.Bytes[5] = 0x7F;
  EXPECT_EQ(HoursFigure(largest).View(), "170141183460314489226776631181521715200.0");
  EXPECT_EQ(HoursFigure(-largest).View(), "-170141183460314489226776631181521715200.0");
}

TEST(HoursFigure, OutOfRangeHasNoFigure) { EXPECT_EQ(HoursFigure(I(1) / I(0)).View(), "?"); }

// ---------------------------------------------------------------- ParseInteger

struct IntegerCase {
  const char* Text;
  int32_t Value;
  int16_t ErrorPosition;
};

TEST(ParseInteger, ValuesAndErrorPositions) {
  const IntegerCase cases[] = {
      {"12", 12, 0},
      {" 12", 12, 0},
      {"   12", 12, 0},
      {"+7", 7, 0},
      {"-7", -7, 0},
      {"007", 7, 0},
      {"0", 0, 0},
      {"-0", 0, 0},
      {"$1F", 31, 0},
      {"$1f", 31, 0},
      {"$A", 10, 0},
      {"-$1F", -31, 0},
      {"+$ff", 255, 0},
      {"2147483647", 2147483647, 0},
      {"-2147483647", -2147483647, 0},
      {"00000000002147483647", 2147483647, 0},
      {"$7FFFFFFF", 2147483647, 0},
      {"$FFFFFFFF", -1, 0},
      {"$80000000", INT32_MIN, 0},
      {"-$80000000", INT32_MIN, 0},  // negated in 32 bits: the pattern stays
      {"-$FFFFFFFF", 1, 0},
      {"$00000000FFFFFFFF", -1, 0},  // leading zeros are not significant
      {"abc", 0, 1},
      {"12abc", 0, 3},
      {"12 ", 0, 3},
      {"12.5", 0, 3},
      {"1e3", 0, 2},
      {"+", 0, 2},
      {"-", 0, 2},
      {"", 0, 1},
      {"   ", 0, 4},
      {"$", 0, 2},
      {"-$", 0, 3},
      {"$G", 0, 2},
      {"$1G", 0, 3},
      {"- 5", 0, 2},
      {"+-5", 0, 2},
      {"5-", 0, 2},
      {"\t5", 0, 1},          // only the blank is skipped
      {"2147483648", 0, 10},  // the digit that passes 2147483647
      {"-2147483648", 0, 11},
      {"99999999999", 0, 10},
      {"2147483648x", 0, 10},  // the range fault comes first
      {"$100000000", 0, 10},   // a ninth significant digit
      {"$123456789", 0, 10},
      {"-$FFFFFFFF0", 0, 11},
  };
  for (const IntegerCase& c : cases) {
    IntegerParse p = ParseInteger(c.Text);
    EXPECT_EQ(p.Value, c.Value) << '"' << c.Text << '"';
    EXPECT_EQ(p.ErrorPosition, c.ErrorPosition) << '"' << c.Text << '"';
  }
}

// ---------------------------------------------------------------- ParseReal6

struct RealCase {
  std::string Text;
  double Value;  // exact in Real6, or 0 for an invalid text
  int16_t ErrorPosition;
};

TEST(ParseReal6, ValuesAndErrorPositions) {
  const std::string zeros74(74, '0');
  const RealCase cases[] = {
      {"-0.5", -0.5, 0},
      {"+2", 2, 0},
      {"7", 7, 0},
      {"1e3", 1000, 0},
      {"1E3", 1000, 0},
      {".5", 0.5, 0},
      {".", 0, 0},
      {"-.", 0, 0},
      {"5.", 5, 0},
      {"  1.5", 1.5, 0},
      {"-1.5e1", -15, 0},
      {"12.25", 12.25, 0},
      {"3600", 3600, 0},
      {"0.0625", 0.0625, 0},
      {"1e+2", 100, 0},
      {"25e-2", 0.25, 0},
      {"1e$A", 1e10, 0},
      {".e5", 0, 0},
      {"0e38", 0, 0},
      {"+", 0, 2},
      {"-", 0, 2},
      {"", 0, 1},
      {"  ", 0, 3},
      {"abc", 0, 1},
      {"E5", 0, 1},
      {"2,5", 0, 2},
      {"1.2.3", 0, 4},
      {"1.5 ", 0, 4},
      {"1 ", 0, 2},
      {"1e", 0, 3},
      {"1e+", 0, 4},
      {"1e$", 0, 4},
      {"1ex", 0, 3},
      {"1e 5", 0, 3},
      {"1e5.", 0, 4},
      {"1e64", 0, 4},  // the exponent digit that passes 63
      {"1e-64", 0, 5},
      {"1e100", 0, 5},
      {"1e$40", 0, 6},  // a hexadecimal exponent is judged as a whole
      {"1e-$40", 0, 7},
      {"1e$40x", 0, 6},
      {"1e63", 0, 5},  // power 63: beyond 38
      {"1e39", 0, 5},
      {"2e38", 0, 5},                 // a result too large
      {"1.5e-63", 0, 0},              // power -64: far below 2^-128, so 0, and valid
      {"1.23456789012e-63", 0, 0},    // power -74: 0, and valid
      {"1.234567890123e-63", 0, 19},  // power -75
      {"0." + zeros74 + "1", 0, 78},  // 75 fraction digits: power -75
      {"0." + zeros74, 0, 0},         // power -74, the value 0
      {"1e-63", 0, 0},                // too small: 0 and valid
      {"1e-39", 0, 0},
      {"-1e-39", 0, 0},
      // Written as appends: GCC 12 takes "1" + std::string(...) for a copy
      // onto itself (-Wrestrict, its bug 105329), a false positive.
      {std::string("1").append(39, '0'), 0, 40},  // 10^39: the mantissa leaves the range at its last digit
      {std::string("1").append(38, '0') + ".5", 0, 41},
  };
  for (const RealCase& c : cases) {
    Real6Parse p = ParseReal6(c.Text);
    EXPECT_EQ(p.ErrorPosition, c.ErrorPosition) << '"' << c.Text << '"';
    EXPECT_EQ(Hex(p.Value), Hex(Real6FromDouble(c.Value))) << '"' << c.Text << '"';
  }
}

TEST(ParseReal6, QuotientsAreRealDivisions) {
  // The digits make a whole number; the point and the exponent divide it by a power of ten.
  struct Case {
    const char* Text;
    Real6 Expected;
  } cases[] = {
      {"12.96", I(1296) / I(100)},   {"0.1", I(1) / I(10)},
      {"-0.04", -(I(4) / I(100))},   {"1.5e-1", I(15) / I(100)},
      {"2e-$1", I(2) / I(10)},       {"1e$FFFFFFFF", I(1) / I(10)},  // the exponent's pattern is -1
      {"123.56", I(12356) / I(100)}, {"1e-10", I(1) / Real6FromDouble(1e10)},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(ParsedValue(c.Text)), Hex(c.Expected)) << c.Text;
}

TEST(ParseReal6, AnExponentAndWrittenZerosGiveTheSameBits) {
  // Powers of ten are formed by multiplications by 10, as the digits are, so
  // "1" with twenty zeros and "1e20" agree, rounded steps and all.
  for (int n : {5, 17, 18, 20, 25, 38}) {
    std::string zeros(n, '0');
    EXPECT_EQ(Hex(ParsedValue("1" + zeros)), Hex(ParsedValue("1e" + std::to_string(n)))) << n;
  }
  // Up to 10^17 the powers are exact.
  EXPECT_EQ(Real6ToDouble(ParsedValue("1e17")), 1e17);
  // Beyond, each step rounds: 10^38 ends up a little above the nearest Real6.
  EXPECT_GT(Real6ToDouble(ParsedValue("1e38")), Real6ToDouble(Real6FromDouble(1e38)));
  EXPECT_NEAR(Real6ToDouble(ParsedValue("1e38")) / 1e38, 1, 1e-11);
}

TEST(ParseReal6, SmallResults) {
  // 1e-38 and 3e-39 still have a six-byte form; 1e-39 does not.
  EXPECT_NEAR(Real6ToDouble(ParsedValue("1e-38")) / 1e-38, 1, 1e-11);
  EXPECT_NEAR(Real6ToDouble(ParsedValue("3e-39")) / 3e-39, 1, 1e-11);
  EXPECT_NEAR(Real6ToDouble(ParsedValue("-3e-39")) / -3e-39, 1, 1e-11);
  // A power of -74 goes through two divisions, by 10^38 and by 10^36.
  EXPECT_NEAR(Real6ToDouble(ParsedValue("1" + std::string(25, '0') + "." + std::string(11, '0') + "e-63")) / 1e-38, 1,
              1e-11);
  EXPECT_NEAR(Real6ToDouble(ParsedValue("1" + std::string(37, '0') + ".5e-38")) / 1e-1, 1, 1e-11);
}

TEST(ParseReal6, MinusZeroIsZero) {
  EXPECT_EQ(Hex(ParsedValue("-0")), "00 00 00 00 00 00");
  EXPECT_EQ(Hex(ParsedValue("-0.000")), "00 00 00 00 00 00");
  EXPECT_EQ(Hex(ParsedValue("-1e-50")), "00 00 00 00 00 00");
}

}  // namespace
