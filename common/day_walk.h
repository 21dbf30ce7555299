#pragma once
// The day walk: the hours between a record's stamp and a reading of the
// clock, as onoff counts them. Pure arithmetic on the stamp, the clock and
// the two offsets from UTC, so that every program that counts a session
// counts it the same way.
//
// The times of day are hours; every step of the walk, which moves the stored
// date forward one day at a time until it is the clock's date, adds 24
// hours. A record field is signed 16-bit, a clock field unsigned 16-bit;
// both are compared as 32-bit values, so a negative stored field is below
// every clock value and never equal to one.

#include <cstdint>

#include "clock_values.h"
#include "hours_record.h"
#include "real6.h"

// The stored date lies after the clock's (year, then month, then day): no
// walk can reach the clock, which must be behind.
bool StoredDateAfterClock(const HoursRecord& stamp, const ClockValues& clock);

struct DayWalk {
  Real6 Hours;                           // from the stamp to the clock, possibly negative
  int32_t Steps = 0;                     // days stepped
  int16_t Day = 0, Month = 0, Year = 0;  // where the walk ended: the clock's date, or 12-31-32767
};

// Walks from a stored date not after the clock's (StoredDateAfterClock is
// false). stampOffset and clock.UtcOffsetMinutes are the minutes by which
// each local time was ahead of UTC: a stamp and a clock on either side of a
// change of the offset (summer time) count the hours between the moments,
// not between the local times; where the offset is the same nothing is
// added, so the bits are those of a zone without changes.
DayWalk WalkToClock(const HoursRecord& stamp, int32_t stampOffset, const ClockValues& clock);
