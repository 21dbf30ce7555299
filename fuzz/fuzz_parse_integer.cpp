// ParseInteger of any text of up to 255 characters (the longest a Text holds),
// checked against the grammar written out once more, plainly, here:
//   [blanks] [+|-] (decimal digits | "$" hexadecimal digits), nothing behind.
// A syntax error must be reported at the first character that does not fit
// (or at length + 1 when the text ends too early), with the value 0.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string_view>

#include "fuzz_support.h"
#include "number_texts.h"

namespace {

struct Expected {
  bool SyntaxValid = false;
  int ErrorPosition = 0;     // for a syntax error
  int OverflowPosition = 0;  // the digit at which the magnitude left 32 bits, if it did
  bool OutOfRange = false;   // syntax fine, magnitude too large
  int64_t Value = 0;
  bool NegatedMinimum = false;  // -$80000000: the pattern's value negated leaves 32 bits
};

Expected Reference(std::string_view s) {
  Expected e;
  size_t n = s.size(), i = 0;
  while (i < n && s[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  bool hex = i < n && s[i] == '$';
  if (hex) ++i;
  size_t start = i;
  int significant = 0;
  uint64_t magnitude = 0;
  bool tooLarge = false;
  while (i < n && (hex ? fuzz::HexValue(s[i]) >= 0 : fuzz::IsDigit(s[i]))) {
    int d = hex ? fuzz::HexValue(s[i]) : s[i] - '0';
    if (significant > 0 || d != 0) ++significant;
    if (!tooLarge) magnitude = magnitude * (hex ? 16 : 10) + d;
    if (!tooLarge && (hex ? significant > 8 : magnitude > 2147483647)) {
      tooLarge = true;
      e.OverflowPosition = static_cast<int>(i + 1);
    }
    ++i;
  }
  if (i == start) {  // no digit: ended too early, or a character that does not fit
    e.ErrorPosition = static_cast<int>(i < n ? i + 1 : n + 1);
    return e;
  }
  if (i < n) {
    e.ErrorPosition = static_cast<int>(i + 1);
    return e;
  }
  e.SyntaxValid = true;
  if (tooLarge) {
    e.OutOfRange = true;
    return e;
  }
  int64_t value = hex ? static_cast<int32_t>(static_cast<uint32_t>(magnitude)) : static_cast<int64_t>(magnitude);
  if (negative) value = -value;
  e.NegatedMinimum = value > 2147483647;
  e.Value = value;
  return e;
}

[[noreturn]] void Fail(std::string_view text, const char* what, const IntegerParse& got, const Expected& want) {
  std::fprintf(stderr, "ParseInteger(\"%.*s\"): %s; got value %d position %d, expected value %lld position %d\n",
               static_cast<int>(text.size()), text.data(), what, got.Value, got.ErrorPosition,
               static_cast<long long>(want.Value), want.ErrorPosition);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 255) return -1;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  IntegerParse got = ParseInteger(text);
  Expected want = Reference(text);

  if (got.ErrorPosition != 0 && got.Value != 0) Fail(text, "an invalid text must give 0", got, want);
  if (got.ErrorPosition < 0 || got.ErrorPosition > static_cast<int>(size) + 1)
    Fail(text, "error position outside the text", got, want);
  if (!want.SyntaxValid) {
    // Digits that overflow before the syntax breaks may be reported where they overflow.
    bool atOverflow = want.OverflowPosition != 0 && got.ErrorPosition >= want.OverflowPosition &&
                      got.ErrorPosition <= want.ErrorPosition;
    if (got.ErrorPosition != want.ErrorPosition && !atOverflow)
      Fail(text, "syntax error at the wrong position", got, want);
    return 0;
  }
  if (want.OutOfRange) {
    if (got.ErrorPosition == 0) Fail(text, "a magnitude beyond 32 bits was taken", got, want);
    return 0;
  }
  if (want.NegatedMinimum) {
    // -$80000000 has no 32-bit value; either answer is defined, no silent wrong value other than the wrap.
    if (got.ErrorPosition == 0 && got.Value != INT32_MIN) Fail(text, "-$80000000", got, want);
    return 0;
  }
  if (got.ErrorPosition != 0) Fail(text, "a valid text was refused", got, want);
  if (got.Value != want.Value) Fail(text, "wrong value", got, want);
  return 0;
}
