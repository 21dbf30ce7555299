#include "local_time.h"

#include "calendar.h"
#include "day_walk.h"

int32_t LocalUtcOffset(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second) {
  // The local time read as if it were UTC; the moment it names lies within
  // a day of that, and a change of the clocks near it shows as two offsets.
  int64_t asIfUtc = SecondsAsIfUtc(year, month, day, hour, minute, second);
  int32_t before = UtcOffsetAt(asIfUtc - 86400);
  int32_t after = UtcOffsetAt(asIfUtc + 86400);
  if (before == after) return UtcOffsetAt(asIfUtc - int64_t{before} * 60);
  bool beforeFits = UtcOffsetAt(asIfUtc - int64_t{before} * 60) == before;
  bool afterFits = UtcOffsetAt(asIfUtc - int64_t{after} * 60) == after;
  // Both fit in the repeated hour, neither in the skipped one: the offset
  // before the change counts for either.
  return afterFits && !beforeFits ? after : before;
}

int64_t LocalMomentUtc(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second) {
  return SecondsAsIfUtc(year, month, day, hour, minute, second) -
         int64_t{LocalUtcOffset(year, month, day, hour, minute, second)} * 60;
}

int64_t StampUtcSeconds(const HoursRecord& r) {
  return LocalMomentUtc(r.Year, r.Month, r.Day, r.Hour, r.Minute, r.Second);
}

int64_t ClockUtcSeconds(const ClockValues& clock) {
  return SecondsAsIfUtc(clock.Year, clock.Month, clock.Day, clock.Hour, clock.Minute, clock.Second) -
         int64_t{clock.UtcOffsetMinutes} * 60;
}

ClockValues LocalClockAt(int64_t utcSeconds) {
  ClockValues clock;
  clock.UtcOffsetMinutes = UtcOffsetAt(utcSeconds);
  int64_t local = utcSeconds + int64_t{clock.UtcOffsetMinutes} * 60;
  int64_t days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
  int64_t secondOfDay = local - days * 86400;
  int64_t year = 0;
  int month = 0, day = 0;
  CivilFromDays(days, year, month, day);
  // The years a clock gives fit 16 bits; a moment outside them is not asked for.
  clock.Year = static_cast<uint16_t>(year);
  clock.Month = static_cast<uint16_t>(month);
  clock.Day = static_cast<uint16_t>(day);
  clock.DayOfWeek = static_cast<uint16_t>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  clock.Hour = static_cast<uint16_t>(secondOfDay / 3600);
  clock.Minute = static_cast<uint16_t>(secondOfDay / 60 % 60);
  clock.Second = static_cast<uint16_t>(secondOfDay % 60);
  return clock;
}

SessionCount SessionHours(const HoursRecord& record, const ClockValues& clock) {
  SessionCount count;
  if (StoredDateAfterClock(record, clock)) {
    count.ClockBehind = true;
    return count;
  }
  const HoursRecord& r = record;
  int32_t stampOffset = LocalUtcOffset(r.Year, r.Month, r.Day, r.Hour, r.Minute, r.Second);
  Real6 hours = WalkToClock(record, stampOffset, clock).Hours;
  if (hours < Real6FromInt(0)) {
    count.ClockBehind = true;
    return count;
  }
  count.Hours = hours;
  return count;
}
