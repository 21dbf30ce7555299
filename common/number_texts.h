#pragma once
// The conversions between numbers and texts that several programs share.
// Pure functions: no state, no output.

#include <cstdint>
#include <string_view>

#include "real6.h"
#include "text.h"

// A whole number in decimal appended: no leading blanks or zeros, "-" when
// negative. The one decimal form of every program's integers.
void AppendDecimal(Text& t, __int128 value);

// A minute or second: decimal, with "0" in front of a single digit (7 -> "07", 123 -> "123").
Text TwoDigits(uint16_t value);

// A stamp as the reports show it: its time 8:05.09 (the hour without a
// leading zero, the minute and second in two digits, a negative one, which
// only an edited record has, as its signed value: "-5" rather than 65531)
// and its date 3-14-1993.
Text StampTime(int32_t hour, int32_t minute, int32_t second);
Text StampDate(int32_t month, int32_t day, int32_t year);

// Integer part, ".", then the nearest integer to 10 times the fractional part,
// all in Real6 arithmetic: 12.96 shows as 12.10, -3.25 as -3.-3. An integer
// part beyond 32 bits (only an edited total gets there) is still shown truly.
Text HoursFigure(Real6 value);

// Value and error position: 0 when the text is valid; otherwise the value is 0
// and the position (from 1) is that of the first character that does not fit,
// or the length plus 1 when the text ended too early.
struct IntegerParse {
  int32_t Value = 0;
  int16_t ErrorPosition = 0;
};
struct Real6Parse {
  Real6 Value;
  int16_t ErrorPosition = 0;
};

IntegerParse ParseInteger(std::string_view text);  // [blanks][+|-](digits | $hexdigits)
Real6Parse ParseReal6(std::string_view text);      // [blanks][+|-]mantissa[(E|e)integer]
