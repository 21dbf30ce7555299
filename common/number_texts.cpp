#include "number_texts.h"

// Error positions count from 1. A scan works with the index of the character
// it stands at, so a fault found at index i is position i + 1, and a text that
// ends too early (index = length) gives the length plus 1 by the same rule.
// The first fault met from left to right is the one reported, whether the
// character breaks the syntax or a number leaves its range there:
//
//   fault                                       position
//   a character that does not fit the syntax    that character
//   the text ends before a required part        length + 1
//   a decimal number passes its limit           the digit at which it does
//   a ninth significant hexadecimal digit       that digit
//   a hexadecimal exponent beyond -63..63       the character after it (length + 1)
//   a mantissa that leaves the range of Real6   the digit at which it does
//   a power of ten beyond -74..38, or a result  length + 1: only the whole text
//   that leaves the range of Real6               shows it

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

int16_t Position(size_t index) { return static_cast<int16_t>(index < 32767 ? index + 1 : 32767); }

struct IntegerScan {
  int32_t Value = 0;
  bool Hex = false;
  bool Failed = false;
  size_t Fault = 0;  // index of the fault when Failed
};

// [+|-](digits | $hexdigits) from index at, which is left after the number.
// A decimal magnitude above decimalLimit fails at the digit that passes it.
// Up to eight significant hexadecimal digits form a 32-bit pattern taken as
// signed; "-" negates it in 32-bit arithmetic, so -$80000000 stays
// -2147483648 and -$FFFFFFFF is 1.
IntegerScan ScanInteger(std::string_view s, size_t& at, uint32_t decimalLimit) {
  IntegerScan r;
  auto fail = [&](size_t index) {
    r.Failed = true;
    r.Fault = index;
    return r;
  };
  bool negative = false;
  if (at < s.size() && (s[at] == '+' || s[at] == '-')) negative = s[at++] == '-';
  if (at < s.size() && s[at] == '$') {
    r.Hex = true;
    ++at;
    if (at >= s.size() || HexDigit(s[at]) < 0) return fail(at);
    uint32_t pattern = 0;
    int significant = 0;
    for (; at < s.size() && HexDigit(s[at]) >= 0; ++at) {
      if (pattern != 0 || s[at] != '0') ++significant;
      if (significant > 8) return fail(at);
      pattern = (pattern << 4) | static_cast<uint32_t>(HexDigit(s[at]));
    }
    if (negative) pattern = 0u - pattern;
    r.Value = static_cast<int32_t>(pattern);
    return r;
  }
  if (at >= s.size() || !IsDigit(s[at])) return fail(at);
  uint32_t magnitude = 0;
  for (; at < s.size() && IsDigit(s[at]); ++at) {
    uint64_t next = uint64_t{magnitude} * 10 + static_cast<uint32_t>(s[at] - '0');
    if (next > decimalLimit) return fail(at);
    magnitude = static_cast<uint32_t>(next);
  }
  int32_t m = static_cast<int32_t>(magnitude);  // at most 2147483647
  r.Value = negative ? -m : m;
  return r;
}

size_t SkipBlanks(std::string_view s) {
  size_t at = 0;
  while (at < s.size() && s[at] == ' ') ++at;
  return at;
}

// 10^n for 0 <= n <= 38, formed as the digits of a number are, by Real6
// multiplications by 10 one after another: exact up to 10^17 (5^17 still
// fits 40 bits), rounded at every step beyond.
Real6 PowerOfTen(int n) {
  Real6 ten = Real6FromInt(10);
  Real6 p = Real6FromInt(1);
  for (int i = 0; i < n; ++i) p = p * ten;
  return p;
}

constexpr int LargestPowerOfTen = 38;  // 10^39 has no six-byte form

}  // namespace

void AppendDecimal(Text& t, __int128 value) {
  char digits[40];
  int n = 0;
  bool negative = value < 0;
  // Work on the negative side, which holds every value of the type.
  __int128 rest = negative ? value : -value;
  do {
    digits[n++] = static_cast<char>('0' - static_cast<int>(rest % 10));
    rest /= 10;
  } while (rest != 0);
  if (negative) t.Append('-');
  while (n > 0) t.Append(digits[--n]);
}

Text TwoDigits(uint16_t value) {
  Text t;
  if (value < 10) t.Append('0');
  AppendDecimal(t, value);
  return t;
}

namespace {

void AppendMinuteOrSecond(Text& t, int32_t value) {
  if (value < 0)
    AppendDecimal(t, value);
  else
    t.Append(TwoDigits(static_cast<uint16_t>(value)).View());
}

}  // namespace

Text StampTime(int32_t hour, int32_t minute, int32_t second) {
  Text t;
  AppendDecimal(t, hour);
  t.Append(':');
  AppendMinuteOrSecond(t, minute);
  t.Append('.');
  AppendMinuteOrSecond(t, second);
  return t;
}

Text StampDate(int32_t month, int32_t day, int32_t year) {
  Text t;
  AppendDecimal(t, month);
  t.Append('-');
  AppendDecimal(t, day);
  t.Append('-');
  AppendDecimal(t, year);
  return t;
}

// A value whose integer part reaches 2^31 has no 32-bit whole number; it is
// shown all the same, its integer part in full from Real6TruncWide, so that an
// edited total is never shown as a wrong figure. Its tenths are found the same
// way as for any other value (and are 0 once the exponent leaves no bits below
// the point). An OutOfRange value has no figure at all; no caller holds one.
Text HoursFigure(Real6 value) {
  if (value.OutOfRange) return Text("?");
  Text t;
  int32_t whole;
  if (Real6Trunc(value, whole))
    AppendDecimal(t, whole);
  else
    AppendDecimal(t, Real6TruncWide(value));
  t.Append('.');
  // |fraction| < 1, so ten times it rounds to at most 10: always a whole number.
  int32_t tenths = 0;
  Real6Round(Real6FromInt(10) * Real6Frac(value), tenths);
  AppendDecimal(t, tenths);
  return t;
}

IntegerParse ParseInteger(std::string_view text) {
  IntegerParse result;
  size_t at = SkipBlanks(text);
  IntegerScan scan = ScanInteger(text, at, 2147483647u);
  if (scan.Failed) {
    result.ErrorPosition = Position(scan.Fault);
    return result;
  }
  if (at != text.size()) {
    result.ErrorPosition = Position(at);
    return result;
  }
  result.Value = scan.Value;
  return result;
}

Real6Parse ParseReal6(std::string_view text) {
  Real6Parse result;
  auto fail = [&](size_t index) {
    result.Value = Real6{};
    result.ErrorPosition = Position(index);
    return result;
  };
  const Real6 ten = Real6FromInt(10);
  size_t at = SkipBlanks(text);
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';

  // The mantissa: every digit, before and after the point, goes in as value * 10 + digit.
  Real6 value;
  bool anyDigit = false, point = false;
  int fractionDigits = 0;
  for (; at < text.size(); ++at) {
    char c = text[at];
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (!IsDigit(c)) break;
    anyDigit = true;
    if (point) ++fractionDigits;
    value = value * ten + Real6FromInt(c - '0');
    if (value.OutOfRange) return fail(at);
  }
  if (!anyDigit && !point) return fail(at);

  int32_t exponent = 0;
  if (at < text.size() && (text[at] == 'E' || text[at] == 'e')) {
    ++at;
    IntegerScan scan = ScanInteger(text, at, 63);
    if (scan.Failed) return fail(scan.Fault);
    if (scan.Hex && (scan.Value < -63 || scan.Value > 63)) return fail(at);
    exponent = scan.Value;
  }
  if (at != text.size()) return fail(at);

  int power = exponent - fractionDigits;
  if (power < -74 || power > LargestPowerOfTen) return fail(text.size());
  if (power >= 0) {
    value = value * PowerOfTen(power);
  } else if (-power <= LargestPowerOfTen) {
    value = value / PowerOfTen(-power);
  } else {
    // 10^39 and beyond have no six-byte form: divide by 10^38 first, then by
    // the rest. The mantissa is at least 1 when it is not 0, so the first
    // quotient never falls out of range; the second may, and is then 0.
    value = value / PowerOfTen(LargestPowerOfTen) / PowerOfTen(-power - LargestPowerOfTen);
  }
  if (value.OutOfRange) return fail(text.size());
  result.Value = negative ? -value : value;  // the negation of 0 is 0
  return result;
}
