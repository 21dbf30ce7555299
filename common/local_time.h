#pragma once
// Local time as the programs count it. The stamp and the clock are local
// times, and the hours between them are those between the moments they
// name: each local time has its own offset from UTC, which the zone's rules
// give (UtcOffsetAt, the platform's: clock_posix.cpp, clock_windows.cpp,
// and the scripted zone of console_script.cpp). The calendar (calendar.h)
// and the day walk (day_walk.h) are pure; this module joins them to the
// zone, and is where every program counts a session.

#include <cstdint>

#include "clock_values.h"
#include "hours_record.h"
#include "real6.h"

// Minutes by which local time is ahead of UTC at a moment given in seconds
// since 1970-01-01 00:00 UTC, as the system's time-zone rules give it.
int32_t UtcOffsetAt(int64_t utcSeconds);

// Minutes by which local time was ahead of UTC at a local date and time of
// any field values (out-of-range ones roll over). A time that a change of
// the clocks makes ambiguous (the hour repeated in autumn) or impossible
// (the hour skipped in spring) takes the offset in force before the change.
int32_t LocalUtcOffset(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second);

// The moment of a local date and time (any field values), in seconds since
// 1970 UTC, with the offset LocalUtcOffset gives it.
int64_t LocalMomentUtc(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second);
// The record's stamp as a moment.
int64_t StampUtcSeconds(const HoursRecord& record);
// A reading of the clock as a moment, in seconds since 1970 UTC.
int64_t ClockUtcSeconds(const ClockValues& clock);
// The local date and time of a moment, with its offset, as a reading of the
// clock at that moment would have given them (DayOfWeek too; Hundredths 0).
ClockValues LocalClockAt(int64_t utcSeconds);

// The hours of a running session, from the record's stamp to a reading of
// the clock, as onoff counts them (the day walk, with the stamp's offset
// and the clock's): never asked about, so a clock behind the stamp (the
// stored date after the clock's, or a walk that comes out negative) is
// told as ClockBehind, with no hours.
struct SessionCount {
  bool ClockBehind = false;
  Real6 Hours;
};
SessionCount SessionHours(const HoursRecord& record, const ClockValues& clock);
