#include "real6.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using Bytes = std::array<uint8_t, 6>;

// Sets the pattern without any rounding and leaves OutOfRange false, so patterns that the
// conversions never produce, such as E = 0 with other bytes set, can be tested too.
Real6 FromBytes(Bytes b) {
  Real6 r;
  for (int i = 0; i < 6; ++i) r.Bytes[i] = b[i];
  return r;
}

// The inner call is no recursion: its argument is a Real6, and argument-dependent lookup finds the
// overload in Real6's own namespace, which this one would otherwise hide.
std::string Hex(Bytes b) { return Hex(FromBytes(b)); }

// Rounds to 40 bits, so an expected value passed through D is what the format can hold, not the
// double itself.
Real6 D(double v) { return Real6FromDouble(v); }
Real6 I(int32_t v) { return Real6FromInt(v); }

// An independent reference for a positive quotient num / den: the exact
// quotient cut to 48 significant bits, half a unit of the 40th bit added.
Bytes ReferenceQuotient(uint64_t num, uint64_t den) {
  using U128 = unsigned __int128;
  int k = 0;
  while (U128{num} >= (U128{den} << (k + 1))) ++k;
  if (num < den)
    while ((U128{num} << -k) < U128{den}) --k;
  U128 t = k <= 47 ? (U128{num} << (47 - k)) / den : (U128{num} >> (k - 47)) / den;
  t += 0x80;
  if (t >> 48) {
    t >>= 1;
    ++k;
  }
  uint64_t f = static_cast<uint64_t>(t >> 8) - (uint64_t{1} << 39);
  return {static_cast<uint8_t>(k + 129), static_cast<uint8_t>(f),       static_cast<uint8_t>(f >> 8),
          static_cast<uint8_t>(f >> 16), static_cast<uint8_t>(f >> 24), static_cast<uint8_t>(f >> 32)};
}

// ---------------------------------------------------------------- the stored form

struct PatternCase {
  double Value;
  Bytes Stored;
};

const PatternCase Patterns[] = {
    {3600, {0x8C, 0x00, 0x00, 0x00, 0x00, 0x61}},
    {60, {0x86, 0x00, 0x00, 0x00, 0x00, 0x70}},
    {10, {0x84, 0x00, 0x00, 0x00, 0x00, 0x20}},
    {1, {0x81, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {0.5, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {-1, {0x81, 0x00, 0x00, 0x00, 0x00, 0x80}},
    {0, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {8.5, {0x84, 0x00, 0x00, 0x00, 0x00, 0x08}},
    {24, {0x85, 0x00, 0x00, 0x00, 0x00, 0x40}},
    {std::ldexp(1.0, -128), {0x01, 0x00, 0x00, 0x00, 0x00, 0x00}},                       // smallest
    {std::ldexp(1.0, 127) - std::ldexp(1.0, 87), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},  // largest
    {-(std::ldexp(1.0, 127) - std::ldexp(1.0, 87)), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    {1 + std::ldexp(1.0, -39), {0x81, 0x01, 0x00, 0x00, 0x00, 0x00}},  // last bit
};

TEST(Real6Pattern, FromDoubleGivesTheStoredBytes) {
  for (const PatternCase& c : Patterns) EXPECT_EQ(Hex(D(c.Value)), Hex(c.Stored)) << c.Value;
}

TEST(Real6Pattern, StoredBytesReadBackExactly) {
  for (const PatternCase& c : Patterns) EXPECT_EQ(Real6ToDouble(FromBytes(c.Stored)), c.Value) << Hex(c.Stored);
}

// Real6FromInt rounds through Pack, while Real6FromDouble has its own rounding, so the table test
// above does not cover this path.
TEST(Real6Pattern, IntegersGiveTheStoredBytes) {
  EXPECT_EQ(Hex(I(3600)), "8C 00 00 00 00 61");
  EXPECT_EQ(Hex(I(60)), "86 00 00 00 00 70");
  EXPECT_EQ(Hex(I(10)), "84 00 00 00 00 20");
  EXPECT_EQ(Hex(I(1)), "81 00 00 00 00 00");
  EXPECT_EQ(Hex(I(-1)), "81 00 00 00 00 80");
  EXPECT_EQ(Hex(I(0)), "00 00 00 00 00 00");
}

TEST(Real6Pattern, ExponentZeroIsZeroWhateverTheOtherBytes) {
  // Byte 5 has its sign bit set, so a comparison that looked past E = 0 would take this for a
  // negative number.
  Real6 junk = FromBytes({0x00, 0x12, 0x34, 0x56, 0x78, 0x9A});
  EXPECT_TRUE(Real6IsZero(junk));
  EXPECT_EQ(Real6ToDouble(junk), 0.0);
  EXPECT_TRUE(junk == I(0));
  EXPECT_FALSE(junk < I(0));
  EXPECT_TRUE(junk < D(std::ldexp(1.0, -128)));
  EXPECT_EQ(Hex(junk + I(5)), Hex(I(5)));
  EXPECT_EQ(Hex(I(5) + junk), Hex(I(5)));
  EXPECT_EQ(Hex(junk * I(5)), "00 00 00 00 00 00");
  // Negation must return the clean zero pattern here; merely flipping the sign bit would carry the
  // other bytes along.
  EXPECT_EQ(Hex(-junk), "00 00 00 00 00 00");
  EXPECT_EQ(Hex(I(5) / junk), "OutOfRange");
  // A start value other than 0 shows that Real6Trunc really writes its result.
  int32_t whole = 99;
  EXPECT_TRUE(Real6Trunc(junk, whole));
  EXPECT_EQ(whole, 0);
}

// ---------------------------------------------------------------- from double

struct RoundingCase {
  double Value;
  const char* Stored;
};

TEST(Real6FromDouble, RoundsToNearestAHalfAwayFromZero) {
  const double ulp = std::ldexp(1.0, -39);  // last place of values in [1, 2)
  const RoundingCase cases[] = {
      {1 + ulp / 2, "81 01 00 00 00 00"},                         // a half: up
      {-(1 + ulp / 2), "81 01 00 00 00 80"},                      // a half: away from zero
      {1 + ulp / 2 - std::ldexp(1.0, -52), "81 00 00 00 00 00"},  // just below a half
      {1 + ulp + ulp / 2, "81 02 00 00 00 00"},                   // a half from an odd last bit
      {1 + ulp / 2 + std::ldexp(1.0, -52), "81 01 00 00 00 00"},
      {2 - ulp / 2, "82 00 00 00 00 00"},  // carries to 2^40: exponent grows
      {-(2 - ulp / 2), "82 00 00 00 00 80"},
      {2 - ulp / 2 - std::ldexp(1.0, -51), "81 FF FF FF FF 7F"},
      {-0.0, "00 00 00 00 00 00"},
      {std::ldexp(1.0, -129), "00 00 00 00 00 00"},                               // too small
      {std::ldexp(1.0, -128) * (1 - std::ldexp(1.0, -45)), "01 00 00 00 00 00"},  // rounds up into range
      {5e-324, "00 00 00 00 00 00"},
      {std::ldexp(1.0, 127) - std::ldexp(1.0, 86), "OutOfRange"},  // rounds up to 2^127
      {std::ldexp(1.0, 127) - std::ldexp(1.0, 86) - std::ldexp(1.0, 74), "FF FF FF FF FF 7F"},
      {std::ldexp(1.0, 127), "OutOfRange"},
      {-std::ldexp(1.0, 127), "OutOfRange"},
      {1e300, "OutOfRange"},
      {INFINITY, "OutOfRange"},
      {-INFINITY, "OutOfRange"},
      {NAN, "OutOfRange"},
  };
  for (const RoundingCase& c : cases) EXPECT_EQ(Hex(D(c.Value)), c.Stored) << c.Value;
}

// As a double, an out-of-range value looks like a real 0, so a caller that must tell them apart
// has to look at the flag first.
TEST(Real6ToDouble, OutOfRangeReadsAsZero) { EXPECT_EQ(Real6ToDouble(D(1e300)), 0.0); }

// ---------------------------------------------------------------- integers

TEST(Real6FromInt, EverySigned32BitIntegerIsExact) {
  const int32_t fixed[] = {INT32_MIN, INT32_MIN + 1, INT32_MAX, INT32_MAX - 1, 0, 1, -1, 255, 256, -65536};
  // The constant seed repeats the same values on each run with a given standard library; how the
  // distribution maps them is up to that library.
  std::mt19937 random(20260105);
  std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
  std::vector<int32_t> values(std::begin(fixed), std::end(fixed));
  for (int i = 0; i < 10000; ++i) values.push_back(any(random));
  for (int32_t v : values) {
    Real6 r = I(v);
    EXPECT_EQ(Real6ToDouble(r), static_cast<double>(v)) << v;
    // Two separate roundings, Pack and the one in Real6FromDouble, must agree to the byte.
    EXPECT_EQ(Hex(r), Hex(D(v))) << v;
    EXPECT_EQ(Real6TruncWide(r), v) << v;
    int32_t back = 0;
    if (v == INT32_MIN) {
      EXPECT_FALSE(Real6Trunc(r, back));  // -2^31 lies outside the whole-number limit
    } else {
      EXPECT_TRUE(Real6Trunc(r, back)) << v;
      EXPECT_EQ(back, v);
    }
  }
}

// ---------------------------------------------------------------- arithmetic rounding

// The exact result is cut to 48 significant bits, then half a unit of the
// 40th bit is added. 2^39 has its last place at 1, so the sums below put the
// 41st bit and what lies under it in the fraction of a whole number.
TEST(Real6Arithmetic, ResultsRoundAHalfAwayNotToEvenAndNotByCutting) {
  const double big = std::ldexp(1.0, 39);  // 549755813888, an even last bit
  struct Case {
    double A, B;
    double Expected;
  } cases[] = {
      {big, 0.5, big + 1},                                   // a half, even last bit: up (to even would stay)
      {big + 1, 0.5, big + 2},                               // a half, odd last bit: up
      {big, 0.5 - std::ldexp(1.0, -20), big},                // just below a half: down
      {big, 0.5 + std::ldexp(1.0, -20), big + 1},            // above a half: up (cutting would stay)
      {big, std::ldexp(1.0, -9), big},                       // below the 8 guard bits
      {-big, -0.5, -(big + 1)},                              // halves go away from zero
      {-(big + 4), 0.5 + std::ldexp(1.0, -20), -(big + 3)},  // a difference: guard bits 0x7F, cut
      {big + 2, -0.5, big + 2},                              // difference big + 1.5: a half from odd: up
      {big + 1, -0.5, big + 1},                              // difference big + 0.5: up
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Hex(D(c.A) + D(c.B)), Hex(D(c.Expected))) << c.A << " + " << c.B;
    EXPECT_EQ(Hex(D(c.B) + D(c.A)), Hex(D(c.Expected))) << c.B << " + " << c.A;
  }
}

TEST(Real6Arithmetic, ProductsRoundAtTheGuardBits) {
  // (2^39 + 2) * 320 = 320 * 2^39 + 640: 48 bits whose last 8 are 0x80, an
  // even 40th bit above them. (2^39 + 1) * 384 puts 0x80 under an odd bit.
  const double m = std::ldexp(1.0, 39);
  EXPECT_EQ(Real6ToDouble(D(m + 2) * I(320)), 320 * m + 768);  // up, away
  EXPECT_EQ(Real6ToDouble(D(m + 1) * I(384)), 384 * m + 512);  // up
  EXPECT_EQ(Real6ToDouble(D(m + 2) * I(-320)), -(320 * m + 768));
  EXPECT_EQ(Real6ToDouble(D(m + 1) * I(383)), 383 * m + 256);  // 0x7F under: down
  EXPECT_EQ(Real6ToDouble(D(m - 1) * I(2)), 2 * m - 2);        // exact
}

// These distances exceed the 64 bits of room in operator+, so they take the branch that shifts the
// smaller mantissa down instead of up.
TEST(Real6Arithmetic, FarApartOperandsLeaveTheLargerOne) {
  const double tiny = std::ldexp(1.0, -100);
  EXPECT_EQ(Hex(I(1) + D(tiny)), Hex(I(1)));
  EXPECT_EQ(Hex(I(1) - D(tiny)), Hex(I(1)));  // 0.111...1 cut to 48 bits rounds back up to 1
  EXPECT_EQ(Hex(D(tiny) - I(1)), Hex(I(-1)));
  EXPECT_EQ(Hex(D(1e30) + I(1)), Hex(D(1e30)));
  // 1 - 2^-41 is forty-one ones: the 41st is a half and goes up.
  EXPECT_EQ(Hex(I(1) - D(std::ldexp(1.0, -41))), Hex(I(1)));
  // 1 - 2^-40 is forty ones, exact.
  EXPECT_EQ(Hex(I(1) - D(std::ldexp(1.0, -40))), "80 FF FF FF FF 7F");
}

TEST(Real6Arithmetic, CancellationIsExact) {
  // The power of the result is -39, so E = -39 + 129 = 90 = 0x5A: the larger operand's extra room
  // lets the one differing bit survive.
  EXPECT_EQ(Hex(D(1 + std::ldexp(1.0, -39)) - I(1)), "5A 00 00 00 00 00");  // 2^-39
  EXPECT_EQ(Hex(I(3600) - I(3600)), "00 00 00 00 00 00");
  // Equal magnitudes cancel to a zero without a sign bit, although the first operand is negative.
  EXPECT_EQ(Hex(D(-2.5) + D(2.5)), "00 00 00 00 00 00");
  EXPECT_EQ(Hex(I(7) - I(10)), Hex(I(-3)));
  // 10.1 holds 10.1 only to its 40 bits; taking 10 away leaves exactly those bits.
  Real6 r = D(10.1) - I(10);
  // The double subtraction on the right is exact too, since 10.1 and 10 lie so close together, and
  // so it can serve as the reference.
  EXPECT_EQ(Real6ToDouble(r), Real6ToDouble(D(10.1)) - 10);
  EXPECT_NE(Real6ToDouble(r), 0.1);
}

TEST(Real6Arithmetic, QuotientsOfTheClock) {
  // The hour of a stamp is Hour + Minute / 60 + Second / 3600.
  EXPECT_EQ(Hex(I(1) / I(60)), "7B 89 88 88 88 08");
  EXPECT_EQ(Hex(I(1) / I(3600)), "75 D6 C4 B3 A2 11");
  EXPECT_EQ(Hex(I(1) / I(60)), Hex(ReferenceQuotient(1, 60)));
  EXPECT_EQ(Hex(I(1) / I(3600)), Hex(ReferenceQuotient(1, 3600)));
  EXPECT_EQ(Hex(I(8) + I(30) / I(60)), "84 00 00 00 00 08");  // 8.5
  // The numerators lie on both sides of 60, so the reference uses both of its searches: 7 / 60 has
  // k = -4, 3599 / 60 has k = 5.
  for (int n : {7, 13, 59, 61, 3599}) {
    EXPECT_EQ(Hex(I(n) / I(60)), Hex(ReferenceQuotient(n, 60))) << n;
    EXPECT_EQ(Hex(I(n) / I(3600)), Hex(ReferenceQuotient(n, 3600))) << n;
  }
  // The sign is kept apart from the magnitude while rounding, so a negative quotient differs only
  // in bit 7 of byte 5: 08 becomes 88.
  EXPECT_EQ(Hex(I(-1) / I(60)), "7B 89 88 88 88 88");
  EXPECT_EQ(Hex(I(1) / I(-60)), "7B 89 88 88 88 88");
  EXPECT_EQ(Hex(I(-1) / I(-60)), "7B 89 88 88 88 08");
  EXPECT_EQ(Hex(I(3600) / I(60)), Hex(I(60)));
}

TEST(Real6Arithmetic, LeavingTheRangeUpwardIsOutOfRange) {
  Real6 largest = FromBytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F});
  EXPECT_EQ(Hex(largest + largest), "OutOfRange");
  EXPECT_EQ(Hex(-largest - largest), "OutOfRange");
  EXPECT_EQ(Hex(largest * I(2)), "OutOfRange");
  EXPECT_EQ(Hex(largest / D(0.5)), "OutOfRange");
  EXPECT_EQ(Hex(largest + D(std::ldexp(1.0, 86))), "OutOfRange");  // a half of its last place: rounds to 2^127
  // 2^85 is a quarter of the last place, guard bits 0x40; adding 0x80 gives 0xC0 and no carry.
  EXPECT_EQ(Hex(largest + D(std::ldexp(1.0, 85))), Hex(largest));
  EXPECT_EQ(Hex(D(1e20) * D(1e20)), "OutOfRange");
  EXPECT_EQ(Hex(I(1) / I(0)), "OutOfRange");
  // The divisor is tested before the dividend, so 0 / 0 is out of range and not 0.
  EXPECT_EQ(Hex(I(0) / I(0)), "OutOfRange");
}

TEST(Real6Arithmetic, OutOfRangeStaysOutOfRange) {
  Real6 lost = I(1) / I(0);
  EXPECT_TRUE(lost.OutOfRange);
  // The products with 0 matter most: the flag must be tested before the shortcut for zero, or an
  // out-of-range value would turn into a plain 0.
  for (Real6 r : {lost + I(1), I(1) + lost, lost - I(1), I(1) - lost, lost * I(0), I(0) * lost, lost / I(1),
                  I(1) / lost, -lost, Real6IntPart(lost), Real6Frac(lost)})
    EXPECT_TRUE(r.OutOfRange);
  // The bytes of such a value are all 0, so the flag alone tells it from zero.
  EXPECT_FALSE(Real6IsZero(lost));
  EXPECT_EQ(Real6TruncWide(lost), 0);
}

TEST(Real6Arithmetic, LeavingTheRangeDownwardIsZero) {
  Real6 smallest = FromBytes({0x01, 0x00, 0x00, 0x00, 0x00, 0x00});
  EXPECT_EQ(Hex(smallest / I(2)), "00 00 00 00 00 00");
  // There is no gradual underflow: 0.75 * 2^-128 would need E = 0, which already means zero.
  EXPECT_EQ(Hex(smallest * D(0.75)), "00 00 00 00 00 00");
  EXPECT_EQ(Hex(-smallest * D(0.75)), "00 00 00 00 00 00");
  EXPECT_EQ(Hex(smallest * D(1.5)), "01 00 00 00 00 40");
  EXPECT_EQ(Hex(D(1e-30) * D(1e-30)), "00 00 00 00 00 00");
  EXPECT_EQ(Hex(smallest * D(1 - std::ldexp(1.0, -40))), "00 00 00 00 00 00");  // forty ones, under 2^-128
  // The difference is 2^-129, too small for the format. So a - b can be 0 although a and b are
  // unequal, and equality must be tested with ==.
  EXPECT_EQ(Hex(D(std::ldexp(1.0, -127)) - D(std::ldexp(1.0, -128) * 1.5)), "00 00 00 00 00 00");
}

TEST(Real6Arithmetic, Negation) {
  EXPECT_EQ(Hex(-I(1)), "81 00 00 00 00 80");
  EXPECT_EQ(Hex(-I(-1)), "81 00 00 00 00 00");
  EXPECT_EQ(Hex(-I(0)), "00 00 00 00 00 00");
  EXPECT_EQ(Hex(I(5) - D(-2.5)), Hex(D(7.5)));
}

// ---------------------------------------------------------------- comparisons

TEST(Real6Compare, ByValue) {
  struct Case {
    double A, B;
    // The expected sign of A compared with B; the six operators are all derived from it below.
    int Order;  // -1, 0, 1
  } cases[] = {
      // clang-format off
      {1, 2, -1},   {-1, 1, -1},     {-2, -1, -1}, {0, 1e-38, -1}, {-1e-38, 0, -1}, {3600, 3600, 0},
      {0, -0.0, 0}, {1e38, 1e37, 1}, {0.5, 0.25, 1}, {-0.25, -0.5, 1},
      // clang-format on
      {1 + std::ldexp(1.0, -39), 1, 1},
  };
  // 1e-38 still lies above the smallest value, about 2.9e-39, so it does not collapse to 0. The
  // negative pairs check that Key reverses the order of magnitudes, and the pair around 1 that the
  // last fraction bit counts.
  for (const Case& c : cases) {
    Real6 a = D(c.A), b = D(c.B);
    EXPECT_EQ(a == b, c.Order == 0) << c.A << " " << c.B;
    EXPECT_EQ(a != b, c.Order != 0) << c.A << " " << c.B;
    EXPECT_EQ(a < b, c.Order < 0) << c.A << " " << c.B;
    EXPECT_EQ(a <= b, c.Order <= 0) << c.A << " " << c.B;
    EXPECT_EQ(a > b, c.Order > 0) << c.A << " " << c.B;
    EXPECT_EQ(a >= b, c.Order >= 0) << c.A << " " << c.B;
  }
}

// Such a value does not even equal itself, much like a NaN, so comparing cannot detect it; only
// the flag can.
TEST(Real6Compare, OutOfRangeIsOnlyUnequal) {
  Real6 lost = I(1) / I(0);
  for (Real6 other : {I(0), I(1), lost}) {
    EXPECT_FALSE(lost == other);
    EXPECT_FALSE(other == lost);
    EXPECT_TRUE(lost != other);
    EXPECT_FALSE(lost < other);
    EXPECT_FALSE(lost <= other);
    EXPECT_FALSE(lost > other);
    EXPECT_FALSE(lost >= other);
    EXPECT_FALSE(other < lost);
    EXPECT_FALSE(other >= lost);
  }
}

// ---------------------------------------------------------------- whole numbers

struct WholeCase {
  double Value;
  int32_t Trunc, Round;
  double IntPart;
};

TEST(Real6Whole, TruncRoundIntPart) {
  const WholeCase cases[] = {
      // clang-format off
      {3.9, 3, 4, 3},       {-3.9, -3, -4, -3}, {-0.5, 0, -1, 0},    {2.5, 2, 3, 2},      {-2.5, -2, -3, -2},
      {0.5, 0, 1, 0},       {9.6, 9, 10, 9},    {12.96, 12, 13, 12}, {-3.25, -3, -3, -3}, {0, 0, 0, 0},
      {0.49, 0, 0, 0},      {-0.49, 0, 0, 0},   {1e-30, 0, 0, 0},    {7, 7, 7, 7},        {-7, -7, -7, -7},
      {1.5, 1, 2, 1},       {0.25, 0, 0, 0},    {0.75, 0, 1, 0},     {-0.75, 0, -1, 0},
      // clang-format on
      {2147483647, 2147483647, 2147483647, 2147483647},
      {2147483646.5, 2147483646, 2147483647, 2147483646},
      {-2147483647, -2147483647, -2147483647, -2147483647},
      {-2147483646.5, -2147483646, -2147483647, -2147483646},
      {549755813887, 0, 0, 549755813887},  // beyond 32 bits: only IntPart is checked
  };
  // For -0.5 the rounding shift is 40: (2^39 + 2^39) >> 40 = 1, hence -1. 0.49 has Power -2 and is
  // taken as 0 before any shift.
  for (const WholeCase& c : cases) {
    Real6 v = D(c.Value);
    EXPECT_EQ(Real6ToDouble(Real6IntPart(v)), c.IntPart) << c.Value;
    if (std::fabs(c.Value) >= 2147483648.0) continue;
    // The start value appears in no row, so a function that returned true without writing its
    // result would be caught.
    int32_t t = 12345, r = 12345;
    EXPECT_TRUE(Real6Trunc(v, t)) << c.Value;
    EXPECT_TRUE(Real6Round(v, r)) << c.Value;
    EXPECT_EQ(t, c.Trunc) << c.Value;
    EXPECT_EQ(r, c.Round) << c.Value;
  }
}

TEST(Real6Whole, BeyondThe32BitLimitNothingIsGiven) {
  // The limit is on the magnitude, so -2^31 is refused although an int32_t could hold it.
  const double outside[] = {2147483648.0, -2147483648.0, 2147483648.5, -2147483648.5, 1e10, -1e30, 1e38};
  for (double v : outside) {
    int32_t t = 12345, r = 12345;
    EXPECT_FALSE(Real6Trunc(D(v), t)) << v;
    EXPECT_FALSE(Real6Round(D(v), r)) << v;
    EXPECT_EQ(t, 12345);
    EXPECT_EQ(r, 12345);
  }
  // Within the limit by truncation, outside it once rounded.
  int32_t t = 0, r = 12345;
  EXPECT_TRUE(Real6Trunc(D(2147483647.5), t));
  EXPECT_EQ(t, 2147483647);
  // Adding the half before cutting makes the magnitude 2^31, the first one refused.
  EXPECT_FALSE(Real6Round(D(2147483647.5), r));
  EXPECT_FALSE(Real6Round(D(-2147483647.5), r));
  EXPECT_EQ(r, 12345);
  EXPECT_FALSE(Real6Trunc(I(1) / I(0), t));
  EXPECT_FALSE(Real6Round(I(1) / I(0), r));
}

TEST(Real6Whole, TruncWideIsExactUpTo2To127) {
  using I128 = __int128;
  // Forty ones with the last place at 2^87: E = 255 gives Power 126, and 126 - 39 = 87.
  const I128 largest = static_cast<I128>((uint64_t{1} << 40) - 1) << 87;
  EXPECT_TRUE(Real6TruncWide(FromBytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F})) == largest);
  EXPECT_TRUE(Real6TruncWide(FromBytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})) == -largest);
  EXPECT_TRUE(Real6TruncWide(D(1e10)) == I128{10000000000});
  // At this size the last place is 2^-6, so the 0.75 is really stored and the cut toward zero has
  // something to remove.
  EXPECT_TRUE(Real6TruncWide(D(-1e10 - 0.75)) == -I128{10000000000});
  EXPECT_TRUE(Real6TruncWide(D(2147483648.0)) == I128{2147483648});
  EXPECT_TRUE(Real6TruncWide(D(-3.9)) == -3);
  EXPECT_TRUE(Real6TruncWide(D(0.99)) == 0);
}

TEST(Real6Whole, FracKeepsTheSign) {
  struct Case {
    double Value, Frac;
  } cases[] = {
      {-3.25, -0.25}, {3.25, 0.25}, {-0.5, -0.5}, {7, 0}, {0, 0}, {1e10 + 0.5, 0.5}, {1e30, 0},
  };
  // The integer part is cut toward zero, so -3.25 leaves -3.25 - (-3) = -0.25. 1e30 has no bits
  // below 1 and leaves 0.
  for (const Case& c : cases) EXPECT_EQ(Real6ToDouble(Real6Frac(D(c.Value))), c.Frac) << c.Value;
  // 12.96 holds a little more or less than 12.96; its fraction is that exactly.
  Real6 v = D(12.96);
  EXPECT_EQ(Real6ToDouble(Real6Frac(v)), Real6ToDouble(v) - 12);
  // The last place of 12.96 is 2^-36, about 1.5e-11, so storing it is off by at most 7.3e-12,
  // within the tolerance.
  EXPECT_NEAR(Real6ToDouble(Real6Frac(v)), 0.96, 1e-11);
  EXPECT_EQ(Hex(Real6Frac(I(-7))), "00 00 00 00 00 00");
}

}  // namespace
