// The day walk and the hours between the stored stamp and the clock, with the
// clock check answered through the scripted console where the clock is behind.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "console_script.h"
#include "onoff.h"
#include "test_support.h"

namespace {

struct Date {
  int Year, Month, Day;
};
struct Time {
  int Hour, Minute, Second, Hundredths = 0;
};

struct WalkCase {
  const char* Name;
  Date Stored;
  Time Stamp;
  Date ClockDate;
  Time ClockTime;
  std::vector<std::string> Answers;  // lines for the clock check, if it is held
  double Hours;                      // the result
  int32_t Steps;                     // DayCount of the last call
  int Checks;                        // how often the clock was asked
  Date Corrected;                    // the clock's date at the end (and the record's)
};

Real6 Result;

void StartWalk(const WalkCase& c) {
  ResetScript();
  Onoff = OnoffState{};
  HoursRecord& r = Onoff.Record;
  SetStatus(r, 'a');
  r.Year = static_cast<int16_t>(c.Stored.Year);
  r.Month = static_cast<int16_t>(c.Stored.Month);
  r.Day = static_cast<int16_t>(c.Stored.Day);
  r.Hour = static_cast<int16_t>(c.Stamp.Hour);
  r.Minute = static_cast<int16_t>(c.Stamp.Minute);
  r.Second = static_cast<int16_t>(c.Stamp.Second);
  ClockValues& k = Onoff.Clock;
  k.Year = static_cast<uint16_t>(c.ClockDate.Year);
  k.Month = static_cast<uint16_t>(c.ClockDate.Month);
  k.Day = static_cast<uint16_t>(c.ClockDate.Day);
  k.Hour = static_cast<uint16_t>(c.ClockTime.Hour);
  k.Minute = static_cast<uint16_t>(c.ClockTime.Minute);
  k.Second = static_cast<uint16_t>(c.ClockTime.Second);
  k.Hundredths = static_cast<uint16_t>(c.ClockTime.Hundredths);
  for (const std::string& line : c.Answers) QueueLine(line);
}

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

bool Near(double value, double expected) {
  return std::fabs(value - expected) <= 1e-9 * std::fmax(1.0, std::fabs(expected));
}

// Days from January 1 of one year to January 1 of another, in the Gregorian calendar.
int32_t DaysBetweenNewYears(int from, int to) {
  int32_t days = 0;
  for (int y = from; y < to; ++y) days += ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0) ? 366 : 365;
  return days;
}

const int32_t LongestWalk = DaysBetweenNewYears(-32768, 2099);

const WalkCase WalkCases[] = {
    // The walk itself is day_walk_test.cpp's; here it goes through ElapsedHours.
    {"SameDayNineAndAHalfHours", {1993, 12, 24}, {8, 0, 0}, {1993, 12, 24}, {17, 30, 0}, {}, 9.5, 0, 0, {1993, 12, 24}},
    {"AcrossMidnightAndYearEnd", {1993, 12, 31}, {23, 0, 0}, {1994, 1, 1}, {1, 0, 0}, {}, 2, 1, 0, {1994, 1, 1}},
    // The calendar the clocks keep: of the centuries, only every fourth is a leap year.
    {"January40IsOneStepFromFebruary", {1994, 1, 40}, {12, 0, 0}, {1994, 2, 1}, {12, 0, 0}, {}, 24, 1, 0, {1994, 2, 1}},
    // The stored date ahead of the clock: the clock check until it no longer is.
    {"DateAheadCorrectedUsesTheEnteredTime",
     {1993, 12, 15},
     {10, 0, 0},
     {1993, 12, 10},
     {8, 0, 0},
     {"N", "12-15-93", "18.00"},
     8,
     0,
     1,
     {1993, 12, 15}},
    {"DayAheadCorrectedBelowTheYearAsksAgain",
     {1994, 3, 10},
     {12, 0, 0},
     {1994, 3, 5},
     {12, 0, 0},
     {"n", "12-31-93", "", "no", "3-10-94", "13"},
     1,
     0,
     2,
     {1994, 3, 10}},
    {"MonthAhead", {1994, 5, 1}, {12, 0, 0}, {1994, 4, 30}, {12, 0, 0}, {"N", "5-1-1994", ""}, 0, 0, 1, {1994, 5, 1}},
    {"YearAheadCorrectedTwice",
     {1995, 1, 1},
     {12, 0, 0},
     {1994, 12, 31},
     {12, 0, 0},
     {"N", "", "", "N", "1-2-95", ""},
     24,
     1,
     2,
     {1995, 1, 2}},
};

class Walk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(Walk, HoursStepsAndTheRecordsDate) {
  const WalkCase& c = GetParam();
  StartWalk(c);
  int16_t hour = Onoff.Record.Hour, minute = Onoff.Record.Minute, second = Onoff.Record.Second;
  ASSERT_EQ(RunScripted(+[] { Result = ElapsedHours(); }), 0) << PrintableTranscript();
  EXPECT_TRUE(Near(Real6ToDouble(Result), c.Hours)) << Real6ToDouble(Result);
  EXPECT_EQ(Onoff.DayCount, c.Steps);
  EXPECT_EQ(Count(Script.Transcript, "Are you sure"), c.Checks);
  EXPECT_TRUE(Script.Keys.empty()) << "answers left over";
  EXPECT_EQ(Onoff.Clock.Year, c.Corrected.Year);
  EXPECT_EQ(Onoff.Clock.Month, c.Corrected.Month);
  EXPECT_EQ(Onoff.Clock.Day, c.Corrected.Day);
  // The record's date is the clock's, its time and status untouched.
  EXPECT_EQ(Onoff.Record.Year, c.Corrected.Year);
  EXPECT_EQ(Onoff.Record.Month, c.Corrected.Month);
  EXPECT_EQ(Onoff.Record.Day, c.Corrected.Day);
  EXPECT_EQ(Onoff.Record.Hour, hour);
  EXPECT_EQ(Onoff.Record.Minute, minute);
  EXPECT_EQ(Onoff.Record.Second, second);
  EXPECT_TRUE(StatusIs(Onoff.Record, 'a'));
}

INSTANTIATE_TEST_SUITE_P(ElapsedHours, Walk, ::testing::ValuesIn(WalkCases),
                         [](const auto& test) { return std::string(test.param.Name); });

// A faked clock beyond the year 32767 is past every date a 16-bit year holds:
// the walk ends on December 31 of 32767 (or at once beyond it) and never wraps.
TEST(ElapsedHours, AClockYearNoRecordHoldsEndsTheWalk) {
  StartWalk({"", {32767, 12, 30}, {0, 0, 0}, {40000, 1, 1}, {0, 0, 0}, {}, 0, 0, 0, {}});
  ASSERT_EQ(RunScripted(+[] { Result = ElapsedHours(); }), 0);
  EXPECT_EQ(Onoff.DayCount, 1);
  EXPECT_EQ(Onoff.Record.Year, 32767);
  EXPECT_EQ(Onoff.Record.Day, 31);
  EXPECT_TRUE(Near(Real6ToDouble(Result), 24));

  StartWalk({"", {32767, 13, 1}, {0, 0, 0}, {40000, 1, 1}, {0, 0, 0}, {}, 0, 0, 0, {}});
  ASSERT_EQ(RunScripted(+[] { Result = ElapsedHours(); }), 0);
  EXPECT_EQ(Onoff.DayCount, 0);
  EXPECT_EQ(Onoff.Record.Year, 32767);
}

// The grouping (Hour + Minute / 60) + Second / 3600 and the difference formed
// before the days are added: the result is the Real6 bit pattern of exactly
// that sequence. For this stamp the other groupings give other bits.
TEST(ElapsedHours, EachStepIsARealSixOperationInItsGrouping) {
  StartWalk({"", {1993, 12, 23}, {7, 1, 42}, {1993, 12, 24}, {17, 41, 59}, {}, 0, 0, 0, {}});
  ASSERT_EQ(RunScripted(+[] { Result = ElapsedHours(); }), 0);
  auto bytes = [](Real6 v) { return std::vector<uint8_t>(v.Bytes, v.Bytes + 6); };
  auto r = [](int v) { return Real6FromInt(v); };
  Real6 stamp = (r(7) + r(1) / r(60)) + r(42) / r(3600);
  Real6 clock = (r(17) + r(41) / r(60)) + r(59) / r(3600);
  EXPECT_EQ(bytes(Result), bytes((clock - stamp) + r(24)));
  Real6 stampOtherwise = r(7) + (r(1) / r(60) + r(42) / r(3600));
  Real6 clockOtherwise = r(17) + (r(41) / r(60) + r(59) / r(3600));
  EXPECT_NE(bytes(Result), bytes((clockOtherwise - stampOtherwise) + r(24)));
  EXPECT_NE(bytes(Result), bytes(clock - (stamp - r(24))));
}

// The retry rule: a negative result asks the clock again, and the next call
// walks on from the date the previous one left, not from the stored date.
TEST(ElapsedHoursConfirmed, AsksWhileNegativeAndWalksOnFromTheLastDate) {
  // A stored hour of 100: one day walked does not make up for it.
  StartWalk(
      {"", {1994, 1, 1}, {100, 0, 0}, {1994, 1, 2}, {10, 0, 0}, {"N", "1-5-94", "", "N", "1-10-94", ""}, 0, 0, 0, {}});
  ASSERT_EQ(RunScripted(+[] { Result = ElapsedHoursConfirmed(); }), 0) << PrintableTranscript();
  // 10 - 100 + 24 = -66, then 3 days on: -18, then 5 days on: 30 (not the
  // 126 of nine days counted from the stored January 1).
  EXPECT_TRUE(Near(Real6ToDouble(Result), 30)) << Real6ToDouble(Result);
  EXPECT_EQ(Onoff.DayCount, 5);  // from January 5, where the second call ended
  EXPECT_EQ(Count(Script.Transcript, "Are you sure"), 2);
  ASSERT_EQ(Script.DateSets.size(), 2u);
  EXPECT_EQ(Script.DateSets[1].Day, 10);
}

TEST(ElapsedHoursConfirmed, ZeroIsAccepted) {
  StartWalk({"", {1994, 1, 1}, {8, 0, 0}, {1994, 1, 1}, {8, 0, 0}, {}, 0, 0, 0, {}});
  ASSERT_EQ(RunScripted(+[] { Result = ElapsedHoursConfirmed(); }), 0);
  EXPECT_TRUE(Real6IsZero(Result));
  EXPECT_EQ(Script.KeyWaits, 0);
}

TEST(ElapsedHoursConfirmed, ConfirmingTheClockEndsWithCode1) {
  StartWalk({"", {1994, 1, 1}, {8, 0, 0}, {1994, 1, 1}, {7, 0, 0}, {"Y"}, 0, 0, 0, {}});
  EXPECT_EQ(RunScripted(+[] { Result = ElapsedHoursConfirmed(); }), 1);
  EXPECT_TRUE(Script.DateSets.empty());
  EXPECT_TRUE(Script.TimeSets.empty());
}

// --- summer time ---

// Central Europe in 2026: CET (+60), summer time (+120) from 3-29 at 1:00
// UTC, CET again from 10-25 at 1:00 UTC, when 3:00 summer time becomes 2:00.
const std::vector<ZoneChange> Europe = {{0, 60}, {1774746000, 120}, {1792890000, 60}};

struct ZoneCase {
  const char* Name;
  Date Stored;
  Time Stamp;
  Date ClockDate;
  Time ClockTime;
  int32_t ClockOffset;  // of the reading, which knows which pass of a repeated hour it is in
  double Hours;
};

const ZoneCase ZoneCases[] = {
    {"autumn: 1:30 summer time to 3:30 winter time is three hours",
     {2026, 10, 25},
     {1, 30, 0},
     {2026, 10, 25},
     {3, 30, 0},
     60,
     3},
    {"spring: 1:30 winter time to 3:30 summer time is one hour",
     {2026, 3, 29},
     {1, 30, 0},
     {2026, 3, 29},
     {3, 30, 0},
     120,
     1},
    {"a night across the autumn change", {2026, 10, 24}, {22, 0, 0}, {2026, 10, 25}, {6, 0, 0}, 60, 9},
    {"a week across the spring change", {2026, 3, 25}, {12, 0, 0}, {2026, 4, 1}, {12, 0, 0}, 120, 167},
    // The repeated hour: a stamp of 2:50 counts as summer time (the first
    // pass), so a switch-off at 2:10 of the second pass is 20 minutes on,
    // not 40 minutes back (which would have asked the clock question).
    {"inside the repeated hour, first pass to second",
     {2026, 10, 25},
     {2, 50, 0},
     {2026, 10, 25},
     {2, 10, 0},
     60,
     1.0 / 3},
    {"both in the repeated hour's first pass", {2026, 10, 25}, {2, 10, 0}, {2026, 10, 25}, {2, 40, 0}, 120, 0.5},
    // A stamp in the hour that spring skips (only a clock set by hand gives
    // one) counts with the offset before the change, winter time.
    {"a stamp in the skipped hour", {2026, 3, 29}, {2, 30, 0}, {2026, 3, 29}, {4, 0, 0}, 120, 0.5},
};

TEST(ElapsedHours, AChangeOfTheClocksCountsTheMomentsBetween) {
  for (const ZoneCase& c : ZoneCases) {
    SCOPED_TRACE(c.Name);
    StartWalk({c.Name, c.Stored, c.Stamp, c.ClockDate, c.ClockTime, {}, 0, 0, 0, {}});
    Script.Zone = Europe;
    Onoff.Clock.UtcOffsetMinutes = c.ClockOffset;
    ASSERT_EQ(RunScripted(+[] { Result = ElapsedHoursConfirmed(); }), 0) << PrintableTranscript();
    EXPECT_TRUE(Near(Real6ToDouble(Result), c.Hours)) << Real6ToDouble(Result);
    EXPECT_EQ(Script.KeyWaits, 0);
  }
}

// Where the offset stays, nothing is added: the very bits of a zone without changes.
TEST(ElapsedHours, AZoneWithoutChangesGivesTheSameBits) {
  auto walk = [](std::vector<ZoneChange> zone, int32_t offset) {
    StartWalk({"", {1993, 12, 23}, {7, 1, 42}, {1994, 1, 24}, {17, 41, 59}, {}, 0, 0, 0, {}});
    Script.Zone = zone;
    Onoff.Clock.UtcOffsetMinutes = offset;
    EXPECT_EQ(RunScripted(+[] { Result = ElapsedHours(); }), 0);
    return std::vector<uint8_t>(Result.Bytes, Result.Bytes + 6);
  };
  std::vector<uint8_t> utc = walk({}, 0);
  EXPECT_EQ(walk({{0, 540}}, 540), utc);  // Tokyo
  EXPECT_EQ(walk(Europe, 60), utc);       // a winter day in Europe
}

// A date and time typed in at the clock check are local time of the zone.
TEST(ElapsedHours, AClockTypedInTakesTheOffsetOfItsZone) {
  StartWalk({"", {2026, 10, 25}, {1, 30, 0}, {2026, 10, 24}, {23, 0, 0}, {"N", "10-25-2026", "3.30"}, 0, 0, 0, {}});
  Script.Zone = Europe;
  Onoff.Clock.UtcOffsetMinutes = 120;
  ASSERT_EQ(RunScripted(+[] { Result = ElapsedHoursConfirmed(); }), 0) << PrintableTranscript();
  EXPECT_TRUE(Near(Real6ToDouble(Result), 3)) << Real6ToDouble(Result);
}

}  // namespace
