// ParseReal6 of any text of up to 255 characters, checked against the grammar
// written out once more here:
//   [blanks] [+|-] (digits ["." digits] | "." digits) [(E|e) [+|-](digits | $hex)]
// and against the value of the same digits computed in long double: the
// Real6 result, rounded after every step, stays within a few units of its
// 40-bit last place of the true value. Never an OutOfRange value, never a
// non-zero value with an error position.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "number_texts.h"

namespace {

struct Expected {
  bool SyntaxValid = false;
  int ErrorPosition = 0;
  bool Negative = false;
  std::string Digits;  // every mantissa digit, integer and fraction part alike
  int FractionDigits = 0;
  int64_t Exponent = 0;
  bool ExponentTooLarge = false;  // beyond 32 bits: invalid anyway
  // Positions at which a number that has grown too large may be refused
  // before the syntax is seen to break further on: a mantissa digit that
  // brings the digits to 10^38 or more, an exponent digit beyond 63.
  std::vector<bool> OverflowAt;
};

Expected Reference(std::string_view s) {
  Expected e;
  size_t n = s.size(), i = 0;
  e.OverflowAt.assign(n + 2, false);
  long double digitsValue = 0;
  auto mantissaDigit = [&](size_t at) {
    digitsValue = digitsValue * 10 + (s[at] - '0');
    if (digitsValue >= 1e38L) e.OverflowAt[at + 1] = true;
  };
  auto fail = [&](size_t at) {
    e.ErrorPosition = static_cast<int>(at < n ? at + 1 : n + 1);
    return e;
  };
  while (i < n && s[i] == ' ') ++i;
  if (i < n && (s[i] == '+' || s[i] == '-')) e.Negative = s[i++] == '-';
  size_t start = i;
  while (i < n && fuzz::IsDigit(s[i])) {
    mantissaDigit(i);
    e.Digits += s[i++];
  }
  bool point = i < n && s[i] == '.';
  if (point) {
    ++i;
    while (i < n && fuzz::IsDigit(s[i])) {
      mantissaDigit(i);
      e.Digits += s[i++];
      ++e.FractionDigits;
    }
  }
  if (i == start) return fail(i);  // neither a digit nor a point
  if (i < n && (s[i] == 'E' || s[i] == 'e')) {
    ++i;
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    bool hex = i < n && s[i] == '$';
    if (hex) ++i;
    size_t digitsAt = i;
    int significant = 0;
    uint64_t magnitude = 0;
    while (i < n && (hex ? fuzz::HexValue(s[i]) >= 0 : fuzz::IsDigit(s[i]))) {
      int d = hex ? fuzz::HexValue(s[i]) : s[i] - '0';
      if (significant > 0 || d != 0) ++significant;
      if (magnitude < (uint64_t{1} << 40)) magnitude = magnitude * (hex ? 16 : 10) + d;
      if (hex ? significant > 8 : magnitude > 63) e.OverflowAt[i + 1] = true;
      ++i;
    }
    if (i == digitsAt) return fail(i);
    if (hex) {
      if (significant > 8) e.ExponentTooLarge = true;
      int64_t v = static_cast<int32_t>(static_cast<uint32_t>(magnitude));
      e.Exponent = negative ? -v : v;
    } else {
      if (magnitude > 2147483647) e.ExponentTooLarge = true;
      e.Exponent = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    }
  }
  if (i < n) return fail(i);
  e.SyntaxValid = true;
  return e;
}

[[noreturn]] void Fail(std::string_view text, const char* what, const Real6Parse& got, long double want) {
  std::fprintf(stderr, "ParseReal6(\"%.*s\"): %s; got %.17g position %d (bytes", static_cast<int>(text.size()),
               text.data(), what, Real6ToDouble(got.Value), got.ErrorPosition);
  for (uint8_t b : got.Value.Bytes) std::fprintf(stderr, " %02X", b);
  std::fprintf(stderr, "%s), expected about %.17Lg\n", got.Value.OutOfRange ? " OutOfRange" : "", want);
  std::abort();
}

bool AllZero(const Real6& r) {
  for (uint8_t b : r.Bytes)
    if (b != 0) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 255) return -1;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  Real6Parse got = ParseReal6(text);
  Expected want = Reference(text);

  if (got.Value.OutOfRange) Fail(text, "an OutOfRange value came out", got, 0);
  if (got.ErrorPosition != 0 && !AllZero(got.Value)) Fail(text, "an invalid text must give 0", got, 0);
  if (got.ErrorPosition < 0 || got.ErrorPosition > static_cast<int>(size) + 1)
    Fail(text, "error position outside the text", got, 0);
  if (!want.SyntaxValid) {
    bool early = got.ErrorPosition > 0 && got.ErrorPosition < want.ErrorPosition &&
                 want.OverflowAt[static_cast<size_t>(got.ErrorPosition)];
    if (got.ErrorPosition != want.ErrorPosition && !early) Fail(text, "syntax error at the wrong position", got, 0);
    return 0;
  }
  if (want.ExponentTooLarge || want.Exponent < -63 || want.Exponent > 63) {
    if (got.ErrorPosition == 0) Fail(text, "an exponent beyond 63 was taken", got, 0);
    return 0;
  }
  int64_t power = want.Exponent - want.FractionDigits;
  if (power < -74 || power > 38) {
    if (got.ErrorPosition == 0) Fail(text, "a power of ten beyond -74 to 38 was taken", got, 0);
    return 0;
  }

  // The true value; the mantissa is accumulated in Real6, so it must itself fit.
  long double mantissa = 0;
  for (char d : want.Digits) mantissa = mantissa * 10 + (d - '0');
  long double value = mantissa * std::pow(10.0L, static_cast<long double>(power));
  // Near the ends of the range the rounding of each step decides; leave those.
  if (mantissa > 1e37L || value > 1e37L) return 0;
  if (value != 0 && value < 1e-37L) return 0;
  if (got.ErrorPosition != 0) Fail(text, "a valid number was refused", got, value);
  long double gotValue = Real6ToDouble(got.Value);
  if (want.Negative) value = -value;
  // Each Real6 step is off by at most half a unit of 2^-39; the digits and the
  // power of ten take some 200 steps at the very most.
  if (std::fabs(gotValue - value) > std::fabs(value) * 1e-9L) Fail(text, "value too far from the digits", got, value);
  return 0;
}
