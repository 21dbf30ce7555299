// Local time as the programs count it, over the scripted zone: the offset of
// a local time, moments and the clock, and the hours of a running session.

#include "local_time.h"

#include <gtest/gtest.h>

#include <vector>

#include "console_script.h"

namespace {

// Central Europe in 2026, as in the day walk's tests.
const std::vector<ZoneChange> Europe = {{INT64_MIN, 60}, {1774746000, 120}, {1792890000, 60}};

TEST(LocalUtcOffset, TheZoneAtALocalTimeAndAtTheChanges) {
  ResetScript();
  Script.Zone = Europe;
  struct {
    int Month, Day, Hour, Minute;
    int32_t Offset;
  } cases[] = {
      {1, 5, 12, 0, 60},    {7, 1, 12, 0, 120},
      {3, 29, 1, 59, 60},   {3, 29, 2, 30, 60},  // skipped in spring: the offset before the change
      {3, 29, 3, 0, 120},   {10, 25, 1, 59, 120},
      {10, 25, 2, 30, 120},  // repeated in autumn: the offset before the change
      {10, 25, 3, 0, 60},   {12, 31, 23, 59, 60},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LocalUtcOffset(2026, c.Month, c.Day, c.Hour, c.Minute, 0), c.Offset)
        << c.Month << "-" << c.Day << " " << c.Hour << ":" << c.Minute;
  // Fields out of range roll over: 10-24 at 26:30 is 10-25 at 2:30.
  EXPECT_EQ(LocalUtcOffset(2026, 10, 24, 26, 30, 0), 120);
  EXPECT_EQ(LocalUtcOffset(-32768, 13, -2, 32767, -5, 0), 60);
  Script.Zone.clear();
  EXPECT_EQ(LocalUtcOffset(2026, 7, 1, 12, 0, 0), 0);
}

TEST(LocalClockAt, AMomentIsTheLocalTimeAReadingWouldHaveGiven) {
  ResetScript();
  Script.Zone = Europe;
  struct Case {
    int64_t Utc;
    int Month, Day, Hour, Minute;
    int32_t Offset;
    int DayOfWeek;
  };
  const Case cases[] = {
      {1767600309, 1, 5, 9, 5, 60, 1},          // Monday 1-5-2026, 8:05.09 UTC
      {1774746000 - 1, 3, 29, 1, 59, 60, 0},    // the second before summer time
      {1774746000, 3, 29, 3, 0, 120, 0},        // and its first second
      {1792890000 - 1, 10, 25, 2, 59, 120, 0},  // the first pass of the repeated hour
      {1792890000, 10, 25, 2, 0, 60, 0},        // the second
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Utc);
    ClockValues k = LocalClockAt(c.Utc);
    EXPECT_EQ(k.Year, 2026);
    EXPECT_EQ(k.Month, c.Month);
    EXPECT_EQ(k.Day, c.Day);
    EXPECT_EQ(k.Hour, c.Hour);
    EXPECT_EQ(k.Minute, c.Minute);
    EXPECT_EQ(k.UtcOffsetMinutes, c.Offset);
    EXPECT_EQ(k.DayOfWeek, c.DayOfWeek);
    EXPECT_EQ(ClockUtcSeconds(k), c.Utc - c.Utc % 60 + k.Second);
  }
}

TEST(SessionHours, CountsAsOnoffDoesAndTellsAClockBehindWithoutAsking) {
  ResetScript();
  HoursRecord r;
  SetStatus(r, 'a');
  r.Hour = 8, r.Minute = 5, r.Second = 9, r.Day = 5, r.Month = 1, r.Year = 2026;
  struct Case {
    const char* What;
    int Day, Hour, Minute;
    bool Behind;
    double Hours;
  };
  const Case cases[] = {
      {"four and a half hours", 5, 12, 35, false, 4.5 - 9.0 / 3600},
      {"the same moment", 5, 8, 5, false, 0},
      {"a minute behind on the day", 5, 8, 4, true, 0},
      {"a day behind", 4, 20, 0, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    SetScriptClock(2026, 1, c.Day, c.Hour, c.Minute, c.Day == 5 && c.Hour == 8 && c.Minute == 5 ? 9 : 0);
    ClockValues clock;
    ReadClock(clock);
    SessionCount count = SessionHours(r, clock);
    EXPECT_EQ(count.ClockBehind, c.Behind);
    if (!c.Behind) {
      EXPECT_NEAR(Real6ToDouble(count.Hours), c.Hours, 1e-9);
    }
  }
  EXPECT_EQ(Script.KeyWaits, 0);
}

}  // namespace
