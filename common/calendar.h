#pragma once
// The calendar that the day walk, the date line and the clock services share.

#include <cstdint>

// Days of the months 1 to 12 (index 0 is January); February's leap day is
// the caller's business.
extern const uint8_t DaysInMonth[12];

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar; any
// month rolls over into the years around it.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day);
