#pragma once
// The date and time as the system clock gives them: unsigned 16-bit each,
// and how far local time was then ahead of UTC.

#include <cstdint>

struct ClockValues {
  uint16_t Year = 0, Month = 0, Day = 0, DayOfWeek = 0;  // DayOfWeek 0 = Sunday
  uint16_t Hour = 0, Minute = 0, Second = 0, Hundredths = 0;
  int32_t UtcOffsetMinutes = 0;  // of this date and time; never stored in a record
};
