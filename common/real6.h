#pragma once
// Real6: the six-byte real in which the hours are stored and computed.
//
//   byte 0     biased exponent E (bias 129); E = 0 means the value 0
//   bytes 1-4  fraction bits 0 to 31 (least significant byte first)
//   byte 5     bits 0-6: fraction bits 32 to 38; bit 7: sign (1 = negative)
//
// value = (-1)^s * (1 + F / 2^39) * 2^(E - 129); the leading 1 of the 40-bit
// mantissa is not stored. Every arithmetic result is formed to 8 bits below
// the 40-bit significand (the rest dropped), then rounded by adding half a
// unit of the last place, so the bit patterns are those the stored totals
// have always had. Emulated with integers, never through double.
//
// A result whose magnitude reaches 2^127 has no six-byte form: it carries
// OutOfRange, which every later operation keeps, and no caller may store it.
// A result too small for the format is 0.

#include <cstdint>

struct Real6 {
  uint8_t Bytes[6] = {};    // the stored form, exactly as in the hours file
  bool OutOfRange = false;  // never stored: a result that has no six-byte form
};

Real6 Real6FromInt(int32_t value);  // exact
double Real6ToDouble(Real6 value);  // exact; 0 for E = 0 (and for OutOfRange)

Real6 operator+(Real6 a, Real6 b);
Real6 operator-(Real6 a, Real6 b);
Real6 operator*(Real6 a, Real6 b);
Real6 operator/(Real6 a, Real6 b);  // by zero: OutOfRange
Real6 operator-(Real6 a);

// Comparisons by value; E = 0 is zero whatever the other bytes hold.
// An OutOfRange operand makes every comparison false except !=.
bool operator==(Real6 a, Real6 b);
bool operator!=(Real6 a, Real6 b);
bool operator<(Real6 a, Real6 b);
bool operator<=(Real6 a, Real6 b);
bool operator>(Real6 a, Real6 b);
bool operator>=(Real6 a, Real6 b);

// Integer part, toward zero, as a Real6 (exact).
Real6 Real6IntPart(Real6 value);
// Fractional part: value - Real6IntPart(value), a Real6 subtraction; keeps the sign of value.
Real6 Real6Frac(Real6 value);

// Whole numbers as signed 32-bit integers, defined for results of magnitude
// below 2^31. They return false (and leave out unchanged) outside that limit
// or for an OutOfRange value, so no wrong number is ever used.
bool Real6Trunc(Real6 value, int32_t& out);  // toward zero: 3.9 -> 3, -3.9 -> -3
bool Real6Round(Real6 value, int32_t& out);  // a half away from zero: 2.5 -> 3, -2.5 -> -3

// A value taken apart: Mantissa * 2^(Power - 39), negative or not, with the
// 40-bit Mantissa's leading 1 in place and Power = E - 129. Zero for E = 0.
struct Real6Parts {
  bool Zero = true;
  bool Negative = false;
  int Power = 0;
  uint64_t Mantissa = 0;
};
Real6Parts Real6Unpack(Real6 value);

// The integer part of any value that has a six-byte form, exactly (below 2^127).
__int128 Real6TruncWide(Real6 value);
