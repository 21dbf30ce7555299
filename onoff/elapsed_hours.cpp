// The hours between the stored stamp and the Clock: the times of day in
// hours, and 24 hours for every step of the walk that moves the stored date
// forward, one day at a time, until it is the clock's date.
//
// A record field is signed 16-bit, a clock field unsigned 16-bit; both are
// compared as 32-bit values, so a negative stored field is below every clock
// value and never equal to one.

#include "calendar.h"
#include "onoff.h"

namespace {

int Compare(int32_t stored, int32_t clock) { return stored < clock ? -1 : (stored > clock ? 1 : 0); }

// Year, then month, then day decide; 0 when the dates are equal.
int CompareStoredDateWithClock() {
  const HoursRecord& r = Onoff.Record;
  const ClockValues& c = Onoff.Clock;
  if (int order = Compare(r.Year, c.Year)) return order;
  if (int order = Compare(r.Month, c.Month)) return order;
  return Compare(r.Day, c.Day);
}

// The stamp is local time. Its offset from UTC is taken once, from the
// record as loaded, before a walk has moved its date.
int32_t StampUtcOffset() {
  if (!Onoff.StampOffsetKnown) {
    const HoursRecord& r = Onoff.Record;
    Onoff.StampUtcOffsetMinutes = LocalUtcOffset(r.Year, r.Month, r.Day, r.Hour, r.Minute, r.Second);
    Onoff.StampOffsetKnown = true;
  }
  return Onoff.StampUtcOffsetMinutes;
}

// Hour + Minute / 60, then + Second / 3600: each step a Real6 operation with
// its rounding, in this grouping, so the results are the bits they have always been.
Real6 TimeOfDayHours(int32_t hour, int32_t minute, int32_t second) {
  return (Real6FromInt(hour) + Real6FromInt(minute) / Real6FromInt(60)) + Real6FromInt(second) / Real6FromInt(3600);
}

// A clock year beyond 32767 (only a faked clock has one) lies past every
// date a 16-bit year holds, so the walk could never meet it: it ends on
// 12-31-32767 instead of wrapping to the year -32768. With any other clock
// the walk meets the clock's date first, as the date-ahead check sees to.
bool AtTheLastDayARecordHolds() {
  const HoursRecord& r = Onoff.Record;
  return r.Year == INT16_MAX && (r.Month > 12 || (r.Month == 12 && r.Day >= 31));
}

// The steps of the walk, which only ElapsedHours takes. The walk steps the
// stored date, so a February 29 of a common year needs one step to March 1
// and a stored day of -2 three steps to day 1. Each increment is made on 32
// bits before it is stored: a stored day or month of 32767 is past every
// month and moves on, instead of wrapping to -32768.

// To January of the next year.
void AdvanceYear() {
  HoursRecord& r = Onoff.Record;
  r.Month = 1;
  r.Year = static_cast<int16_t>(r.Year + 1);  // never from 32767: the walk ends there
}

// To day 1 of the next month.
void AdvanceMonth() {
  HoursRecord& r = Onoff.Record;
  r.Day = 1;
  int32_t month = r.Month + 1;
  r.Month = static_cast<int16_t>(month);  // for 32768, AdvanceYear below makes it 1
  if (month > 12) AdvanceYear();
}

// One step: DayCount + 1 and the next day.
void AdvanceDay() {
  HoursRecord& r = Onoff.Record;
  ++Onoff.DayCount;
  int32_t day = r.Day + 1;
  r.Day = static_cast<int16_t>(day);  // for 32768, AdvanceMonth below makes it 1
  // A month outside 1 to 12 has no length: it ends at once. February has 29
  // days in the leap years of the calendar the clocks keep, so 2100 has none.
  if (r.Month < 1 || r.Month > 12 || day > MonthLength(r.Year, r.Month)) AdvanceMonth();
}

}  // namespace

bool StoredDateAfterClock() { return CompareStoredDateWithClock() > 0; }

Real6 ElapsedHours() {
  const HoursRecord& r = Onoff.Record;
  Real6 stampHours = TimeOfDayHours(r.Hour, r.Minute, r.Second);
  int32_t stampOffset = StampUtcOffset();

  // A stored date after the clock's: the clock is asked for until it is not,
  // the whole comparison made again after every correction.
  while (StoredDateAfterClock()) ConfirmClock();

  const ClockValues& c = Onoff.Clock;
  Real6 clockHours = TimeOfDayHours(c.Hour, c.Minute, c.Second);  // hundredths do not count

  // The clock's date is a date of the calendar not before the stored one, so
  // the walk meets it: from a stored year of -32768 some 12.8 million steps.
  // The clock's date is read once, as the walk moves only the record.
  Onoff.DayCount = 0;
  const int32_t year = c.Year, month = c.Month, day = c.Day;
  while ((r.Day != day || r.Month != month || r.Year != year) && !AtTheLastDayARecordHolds()) AdvanceDay();

  // The difference first, then the days as one exact integer (at most some
  // 25 million steps, so 24 times them fits 32 bits).
  Real6 hours = (clockHours - stampHours) + Real6FromInt(24 * Onoff.DayCount);
  // Local times on either side of a change of the clocks (summer time) lie
  // an hour more or less apart than the moments they name. Where the offset
  // is the same, as in a zone without changes, nothing is added at all.
  int32_t shift = stampOffset - c.UtcOffsetMinutes;
  if (shift != 0) hours = hours + Real6FromInt(shift) / Real6FromInt(60);
  return hours;
}

Real6 ElapsedHoursConfirmed() {
  Real6 hours = ElapsedHours();
  // Exactly 0 is accepted; below it the clock must be behind the stamp.
  while (hours < Real6FromInt(0)) {
    ConfirmClock();
    hours = ElapsedHours();
  }
  return hours;
}
