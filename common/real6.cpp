#include "real6.h"

#include <cmath>

// Inside, a non-zero value is its sign, its 40-bit mantissa M (hidden bit set,
// 2^39 <= M < 2^40) and its power P, so that the value is M * 2^(P - 39) and
// E = P + 129. Every operation forms the exact result (or, where it cannot,
// the exact floor of the result at a precision far below the 48 bits that the
// rounding looks at), then Pack rounds it the one way the format rounds.

namespace {

using U128 = unsigned __int128;

constexpr uint64_t HiddenBit = uint64_t{1} << 39;
constexpr uint64_t FractionMask = HiddenBit - 1;
constexpr int Bias = 129;

Real6 OutOfRangeValue() {
  Real6 r;
  r.OutOfRange = true;
  return r;
}

// E in 1..255, mantissa with its hidden bit.
Real6 Store(bool negative, int e, uint64_t mantissa) {
  Real6 r;
  uint64_t f = (mantissa & FractionMask) | (negative ? HiddenBit : 0);
  r.Bytes[0] = static_cast<uint8_t>(e);
  for (int i = 1; i <= 5; ++i) {
    r.Bytes[i] = static_cast<uint8_t>(f & 0xFF);
    f >>= 8;
  }
  return r;
}

int TopBit(U128 x) {
  uint64_t hi = static_cast<uint64_t>(x >> 64);
  if (hi != 0) return 127 - __builtin_clzll(hi);
  return 63 - __builtin_clzll(static_cast<uint64_t>(x));
}

// The value (-1)^negative * magnitude * 2^lowPower, rounded: the magnitude is
// cut to 48 significant bits (8 below the 40-bit significand), half a unit of
// the 40th bit is added, and the top 40 bits are kept. So halves go away from
// zero, and a pattern just under a half is cut although nearer rounding would
// not matter: bits beyond the 48th never count.
Real6 Pack(bool negative, U128 magnitude, int lowPower) {
  if (magnitude == 0) return Real6{};
  int top = TopBit(magnitude);
  int k = top + lowPower;  // 2^k <= |value| < 2^(k+1)
  U128 t = top >= 47 ? magnitude >> (top - 47) : magnitude << (47 - top);
  t += 0x80;
  if (t >> 48) {
    t >>= 1;
    ++k;
  }
  int e = k + Bias;
  if (e > 255) return OutOfRangeValue();
  if (e < 1) return Real6{};
  return Store(negative, e, static_cast<uint64_t>(t >> 8));
}

// Ordered key of a value: zero is 0, the magnitude grows with E and the
// fraction, a negative value is the negated key.
int64_t Key(Real6 r) {
  Real6Parts u = Real6Unpack(r);
  if (u.Zero) return 0;
  int64_t magnitude = (static_cast<int64_t>(u.Power + Bias) << 39) | static_cast<int64_t>(u.Mantissa & FractionMask);
  return u.Negative ? -magnitude : magnitude;
}

// |value| truncated toward zero; exact for any value with a six-byte form.
U128 WholeMagnitude(const Real6Parts& u) {
  if (u.Zero || u.Power < 0) return 0;
  if (u.Power >= 39) return static_cast<U128>(u.Mantissa) << (u.Power - 39);
  return u.Mantissa >> (39 - u.Power);
}

}  // namespace

Real6Parts Real6Unpack(Real6 r) {
  Real6Parts u;
  if (r.Bytes[0] == 0) return u;
  uint64_t f = 0;
  for (int i = 5; i >= 1; --i) f = (f << 8) | r.Bytes[i];
  u.Zero = false;
  u.Negative = (f >> 39) & 1;
  u.Mantissa = HiddenBit | (f & FractionMask);
  u.Power = r.Bytes[0] - Bias;
  return u;
}

Real6 Real6FromInt(int32_t value) {
  bool negative = value < 0;
  uint64_t magnitude =
      negative ? uint64_t{0} - static_cast<uint64_t>(static_cast<int64_t>(value)) : static_cast<uint64_t>(value);
  return Pack(negative, magnitude, 0);  // at most 32 bits: nothing is rounded
}

double Real6ToDouble(Real6 value) {
  if (value.OutOfRange) return 0;
  Real6Parts u = Real6Unpack(value);
  if (u.Zero) return 0;
  double m = std::ldexp(static_cast<double>(u.Mantissa), u.Power - 39);
  return u.Negative ? -m : m;
}

Real6 operator+(Real6 a, Real6 b) {
  if (a.OutOfRange || b.OutOfRange) return OutOfRangeValue();
  Real6Parts x = Real6Unpack(a);
  Real6Parts y = Real6Unpack(b);
  if (y.Zero) return Pack(x.Negative, x.Mantissa, x.Power - 39);
  if (x.Zero) return Pack(y.Negative, y.Mantissa, y.Power - 39);
  // x becomes the operand of the larger magnitude.
  if (y.Power > x.Power || (y.Power == x.Power && y.Mantissa > x.Mantissa)) {
    Real6Parts t = x;
    x = y;
    y = t;
  }
  bool subtract = x.Negative != y.Negative;
  // The larger mantissa 64 bits up; the smaller one aligned beneath it. Up to
  // a distance of 64 nothing is lost. Beyond it the lost bits lie far below
  // the 48th bit of the result, and the magnitude is exact as a floor if the
  // smaller part is cut down for a sum and rounded up for a difference.
  constexpr int Room = 64;
  U128 big = static_cast<U128>(x.Mantissa) << Room;
  int distance = x.Power - y.Power;
  U128 small;
  if (distance <= Room) {
    small = static_cast<U128>(y.Mantissa) << (Room - distance);
  } else {
    int shift = distance - Room;
    small = shift >= 64 ? 0 : y.Mantissa >> shift;
    bool dropped = shift >= 64 || (y.Mantissa & ((uint64_t{1} << shift) - 1)) != 0;
    if (subtract && dropped) small += 1;
  }
  U128 magnitude = subtract ? big - small : big + small;
  return Pack(x.Negative, magnitude, x.Power - 39 - Room);
}

Real6 operator-(Real6 a) {
  if (a.OutOfRange) return a;
  if (a.Bytes[0] == 0) return Real6{};
  a.Bytes[5] ^= 0x80;
  return a;
}

Real6 operator-(Real6 a, Real6 b) { return a + (-b); }

Real6 operator*(Real6 a, Real6 b) {
  if (a.OutOfRange || b.OutOfRange) return OutOfRangeValue();
  Real6Parts x = Real6Unpack(a);
  Real6Parts y = Real6Unpack(b);
  if (x.Zero || y.Zero) return Real6{};
  U128 product = static_cast<U128>(x.Mantissa) * y.Mantissa;  // exact, 80 bits
  return Pack(x.Negative != y.Negative, product, x.Power - 39 + y.Power - 39);
}

Real6 operator/(Real6 a, Real6 b) {
  if (a.OutOfRange || b.OutOfRange) return OutOfRangeValue();
  Real6Parts x = Real6Unpack(a);
  Real6Parts y = Real6Unpack(b);
  if (y.Zero) return OutOfRangeValue();
  if (x.Zero) return Real6{};
  // The quotient has at least 64 bits, so the integer quotient is the exact
  // floor at the 48 bits that the rounding looks at; the remainder never counts.
  constexpr int Room = 64;
  U128 quotient = (static_cast<U128>(x.Mantissa) << Room) / y.Mantissa;
  return Pack(x.Negative != y.Negative, quotient, x.Power - y.Power - Room);
}

bool operator==(Real6 a, Real6 b) { return !a.OutOfRange && !b.OutOfRange && Key(a) == Key(b); }
bool operator!=(Real6 a, Real6 b) { return !(a == b); }
bool operator<(Real6 a, Real6 b) { return !a.OutOfRange && !b.OutOfRange && Key(a) < Key(b); }
bool operator<=(Real6 a, Real6 b) { return !a.OutOfRange && !b.OutOfRange && Key(a) <= Key(b); }
bool operator>(Real6 a, Real6 b) { return b < a; }
bool operator>=(Real6 a, Real6 b) { return b <= a; }

Real6 Real6IntPart(Real6 value) {
  if (value.OutOfRange) return value;
  Real6Parts u = Real6Unpack(value);
  if (u.Zero || u.Power < 0) return Real6{};
  if (u.Power >= 39) return Store(u.Negative, u.Power + Bias, u.Mantissa);
  uint64_t keep = ~((uint64_t{1} << (39 - u.Power)) - 1);  // the bits worth 1 or more
  return Store(u.Negative, u.Power + Bias, u.Mantissa & keep);
}

Real6 Real6Frac(Real6 value) { return value - Real6IntPart(value); }

namespace {

constexpr U128 Limit32 = U128{1} << 31;

bool ToInt32(bool negative, U128 magnitude, int32_t& out) {
  if (magnitude >= Limit32) return false;
  int32_t m = static_cast<int32_t>(magnitude);
  out = negative ? -m : m;
  return true;
}

}  // namespace

bool Real6Trunc(Real6 value, int32_t& out) {
  if (value.OutOfRange) return false;
  Real6Parts u = Real6Unpack(value);
  return ToInt32(u.Negative, WholeMagnitude(u), out);
}

bool Real6Round(Real6 value, int32_t& out) {
  if (value.OutOfRange) return false;
  Real6Parts u = Real6Unpack(value);
  U128 magnitude;
  if (u.Zero || u.Power < -1) {
    magnitude = 0;  // below a half
  } else if (u.Power >= 39) {
    magnitude = WholeMagnitude(u);
  } else {
    // floor(|value| + 1/2): add half a unit at the place of 1, then cut.
    int shift = 39 - u.Power;  // 1..40
    magnitude = (u.Mantissa + (uint64_t{1} << (shift - 1))) >> shift;
  }
  return ToInt32(u.Negative, magnitude, out);
}

__int128 Real6TruncWide(Real6 value) {
  if (value.OutOfRange) return 0;
  Real6Parts u = Real6Unpack(value);
  __int128 m = static_cast<__int128>(WholeMagnitude(u));  // below 2^127
  return u.Negative ? -m : m;
}
