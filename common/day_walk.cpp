#include "day_walk.h"

#include "calendar.h"

namespace {

int Compare(int32_t stored, int32_t clock) { return stored < clock ? -1 : (stored > clock ? 1 : 0); }

// Hour + Minute / 60, then + Second / 3600: each step a Real6 operation with
// its rounding, in this grouping, so the results are the bits they have always been.
Real6 TimeOfDayHours(int32_t hour, int32_t minute, int32_t second) {
  return (Real6FromInt(hour) + Real6FromInt(minute) / Real6FromInt(60)) + Real6FromInt(second) / Real6FromInt(3600);
}

// The date the walk moves, in the record's own 16-bit fields.
struct WalkDate {
  int16_t Day, Month, Year;
};

// A clock year beyond 32767 (only a faked clock has one) lies past every
// date a 16-bit year holds, so the walk could never meet it: it ends on
// 12-31-32767 instead of wrapping to the year -32768. With any other clock
// the walk meets the clock's date first, as the date-ahead check sees to.
bool AtTheLastDayARecordHolds(const WalkDate& d) {
  return d.Year == INT16_MAX && (d.Month > 12 || (d.Month == 12 && d.Day >= 31));
}

// The steps of the walk. It steps the stored date, so a February 29 of a
// common year needs one step to March 1 and a stored day of -2 three steps
// to day 1. Each increment is made on 32 bits before it is stored: a stored
// day or month of 32767 is past every month and moves on, instead of
// wrapping to -32768.

// To January of the next year.
void AdvanceYear(WalkDate& d) {
  d.Month = 1;
  d.Year = static_cast<int16_t>(d.Year + 1);  // never from 32767: the walk ends there
}

// To day 1 of the next month.
void AdvanceMonth(WalkDate& d) {
  d.Day = 1;
  int32_t month = d.Month + 1;
  d.Month = static_cast<int16_t>(month);  // for 32768, AdvanceYear below makes it 1
  if (month > 12) AdvanceYear(d);
}

// One step: the next day.
void AdvanceDay(WalkDate& d) {
  int32_t day = d.Day + 1;
  d.Day = static_cast<int16_t>(day);  // for 32768, AdvanceMonth below makes it 1
  // A month outside 1 to 12 has no length: it ends at once. February has 29
  // days in the leap years of the calendar the clocks keep, so 2100 has none.
  if (d.Month < 1 || d.Month > 12 || day > MonthLength(d.Year, d.Month)) AdvanceMonth(d);
}

}  // namespace

bool StoredDateAfterClock(const HoursRecord& stamp, const ClockValues& clock) {
  int order = Compare(stamp.Year, clock.Year);
  if (order == 0) order = Compare(stamp.Month, clock.Month);
  if (order == 0) order = Compare(stamp.Day, clock.Day);
  return order > 0;
}

DayWalk WalkToClock(const HoursRecord& stamp, int32_t stampOffset, const ClockValues& clock) {
  Real6 stampHours = TimeOfDayHours(stamp.Hour, stamp.Minute, stamp.Second);
  Real6 clockHours = TimeOfDayHours(clock.Hour, clock.Minute, clock.Second);  // hundredths do not count

  // The clock's date is a date of the calendar not before the stored one, so
  // the walk meets it: from a stored year of -32768 some 12.8 million steps.
  DayWalk walk;
  WalkDate d{stamp.Day, stamp.Month, stamp.Year};
  const int32_t year = clock.Year, month = clock.Month, day = clock.Day;
  while ((d.Day != day || d.Month != month || d.Year != year) && !AtTheLastDayARecordHolds(d)) {
    AdvanceDay(d);
    ++walk.Steps;
  }
  walk.Day = d.Day;
  walk.Month = d.Month;
  walk.Year = d.Year;

  // The difference first, then the days as one exact integer (at most some
  // 25 million steps, so 24 times them fits 32 bits).
  walk.Hours = (clockHours - stampHours) + Real6FromInt(24 * walk.Steps);
  // Local times on either side of a change of the clocks (summer time) lie
  // an hour more or less apart than the moments they name.
  int32_t shift = stampOffset - clock.UtcOffsetMinutes;
  if (shift != 0) walk.Hours = walk.Hours + Real6FromInt(shift) / Real6FromInt(60);
  return walk;
}
