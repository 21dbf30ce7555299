// The hours between the stored stamp and the Clock (the day walk, day_walk.h),
// with the clock check while the stored date lies after the clock's.

#include "day_walk.h"
#include "onoff.h"

namespace {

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

}  // namespace

bool StoredDateAfterClock() { return StoredDateAfterClock(Onoff.Record, Onoff.Clock); }

Real6 ElapsedHours() {
  int32_t stampOffset = StampUtcOffset();
  // A stored date after the clock's: the clock is asked for until it is not,
  // the whole comparison made again after every correction.
  while (StoredDateAfterClock()) ConfirmClock();
  DayWalk walk = WalkToClock(Onoff.Record, stampOffset, Onoff.Clock);
  // The walk has moved the stored date to the clock's.
  Onoff.DayCount = walk.Steps;
  Onoff.Record.Day = walk.Day;
  Onoff.Record.Month = walk.Month;
  Onoff.Record.Year = walk.Year;
  return walk.Hours;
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
