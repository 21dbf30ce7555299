// The day walk: the hours from a stamp to a clock, the days stepped, where
// the walk ends, and the correction across a change of the clocks.

#include "day_walk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

struct Date {
  int Year, Month, Day;
};
struct Time {
  // The default lets a row give three numbers, as {8, 0, 0}, and a fourth only where hundredths
  // matter.
  int Hour, Minute, Second, Hundredths = 0;
};

// Hundredths of t are dropped, for only the clock takes them. Dates are passed on unchecked, so a
// row can store day 40 or month -3. Each value must fit a signed 16-bit field, or the cast would
// silently test another date.
HoursRecord Stamp(const Date& d, const Time& t) {
  HoursRecord r;
  SetStatus(r, 'a');
  r.Year = static_cast<int16_t>(d.Year);
  r.Month = static_cast<int16_t>(d.Month);
  r.Day = static_cast<int16_t>(d.Day);
  r.Hour = static_cast<int16_t>(t.Hour);
  r.Minute = static_cast<int16_t>(t.Minute);
  r.Second = static_cast<int16_t>(t.Second);
  return r;
}

// The clock fields are unsigned, so a year such as 40000, which no record can hold, passes through
// unchanged. The offset goes in as minutes ahead of UTC; the table leaves it at 0.
ClockValues Clock(const Date& d, const Time& t, int32_t offset = 0) {
  ClockValues k;
  k.Year = static_cast<uint16_t>(d.Year);
  k.Month = static_cast<uint16_t>(d.Month);
  k.Day = static_cast<uint16_t>(d.Day);
  k.Hour = static_cast<uint16_t>(t.Hour);
  k.Minute = static_cast<uint16_t>(t.Minute);
  k.Second = static_cast<uint16_t>(t.Second);
  k.Hundredths = static_cast<uint16_t>(t.Hundredths);
  k.UtcOffsetMinutes = offset;
  return k;
}

// The tolerance is relative above one hour and absolute below it: an expected 26304 hours may be
// off by about 0.000026, an expected 0 by 0.000000001. Without the floor of 1.0, an expected 0
// would demand an exact match.
bool Near(double value, double expected) {
  return std::fabs(value - expected) <= 1e-9 * std::fmax(1.0, std::fabs(expected));
}

// Days from January 1 of one year to January 1 of another, in the Gregorian calendar.
int32_t DaysBetweenNewYears(int from, int to) {
  int32_t days = 0;
  // Year from is counted and year to is not. Negative years work too: a remainder may be negative
  // in C++, but it is only compared with 0, so -32768 counts as a leap year.
  for (int y = from; y < to; ++y) days += ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0) ? 366 : 365;
  return days;
}

// 34867 years with 8456 leap days among them, 12734911 days in all: far beyond 16 bits, but within
// the int32_t of Steps. It stands before Cases, whose last row reads it while being initialized.
const int32_t LongestWalk = DaysBetweenNewYears(-32768, 2099);

struct WalkCase {
  const char* Name;
  Date Stored;
  Time StampTime;
  Date ClockDate;
  Time ClockTime;
  // Expected hours are 24 for each step plus the clock's time less the stamp's. From 23:00 to
  // 01:00 the next day that is 24 + 1 - 23 = 2; a stored hour of -5 against 1 on the same day
  // gives 6.
  double Hours;
  // Counted apart from Hours, since dates outside the calendar make it differ from a count of
  // days. Month -32768 of 1993 takes 32769 steps to reach January 1, then 365 more to the new
  // year.
  int32_t Steps;
  Date End;  // where the walk ends: the clock's date
};

// clang-format off
const WalkCase Cases[] = {
    {"SameDayNineAndAHalfHours", {1993, 12, 24}, {8, 0, 0}, {1993, 12, 24}, {17, 30, 0}, 9.5, 0, {1993, 12, 24}},
    {"SameMomentIsZero", {1993, 12, 24}, {8, 0, 0}, {1993, 12, 24}, {8, 0, 0}, 0, 0, {1993, 12, 24}},
    {"ClockAMinuteBehindIsNegative", {1993, 12, 24}, {8, 0, 0}, {1993, 12, 24}, {7, 59, 0}, -1.0 / 60, 0, {1993, 12, 24}},
    {"SecondsCountHundredthsDoNot", {1993, 12, 24}, {8, 0, 0}, {1993, 12, 24}, {8, 0, 59, 99}, 59.0 / 3600, 0, {1993, 12, 24}},
    {"StampMinutesAndSeconds", {1993, 12, 24}, {8, 5, 9}, {1993, 12, 24}, {17, 45, 3}, 9 + 39.0 / 60 + 54.0 / 3600, 0, {1993, 12, 24}},
    {"AcrossMidnightAndYearEnd", {1993, 12, 31}, {23, 0, 0}, {1994, 1, 1}, {1, 0, 0}, 2, 1, {1994, 1, 1}},
    {"EndOfJanuary", {1994, 1, 31}, {12, 0, 0}, {1994, 2, 1}, {12, 0, 0}, 24, 1, {1994, 2, 1}},
    {"EndOfApril", {1994, 4, 30}, {12, 0, 0}, {1994, 5, 1}, {12, 0, 0}, 24, 1, {1994, 5, 1}},
    {"FebruaryOfACommonYear", {1993, 2, 28}, {12, 0, 0}, {1993, 3, 1}, {12, 0, 0}, 24, 1, {1993, 3, 1}},
    {"FebruaryOf1992HasADay29", {1992, 2, 28}, {12, 0, 0}, {1992, 3, 1}, {12, 0, 0}, 48, 2, {1992, 3, 1}},
    {"FebruaryOf2000HasADay29", {2000, 2, 28}, {12, 0, 0}, {2000, 3, 1}, {12, 0, 0}, 48, 2, {2000, 3, 1}},
    {"FebruaryOf1900HasNoDay29", {1900, 2, 28}, {12, 0, 0}, {1900, 3, 1}, {12, 0, 0}, 24, 1, {1900, 3, 1}},
    {"FebruaryOf2100HasNoDay29", {2100, 2, 28}, {12, 0, 0}, {2100, 3, 1}, {12, 0, 0}, 24, 1, {2100, 3, 1}},
    {"FebruaryOf2200HasNoDay29", {2200, 2, 28}, {12, 0, 0}, {2200, 3, 1}, {12, 0, 0}, 24, 1, {2200, 3, 1}},
    {"FebruaryOf2300HasNoDay29", {2300, 2, 28}, {12, 0, 0}, {2300, 3, 1}, {12, 0, 0}, 24, 1, {2300, 3, 1}},
    {"FebruaryOf2400HasADay29", {2400, 2, 28}, {12, 0, 0}, {2400, 3, 1}, {12, 0, 0}, 48, 2, {2400, 3, 1}},
    {"February29Of2100IsOneStep", {2100, 2, 29}, {12, 0, 0}, {2100, 3, 1}, {12, 0, 0}, 24, 1, {2100, 3, 1}},
    {"ThreeYearsAre1096Steps", {1990, 6, 15}, {12, 0, 0}, {1993, 6, 15}, {12, 0, 0}, 26304, 1096, {1993, 6, 15}},
    {"AWholeYear1996", {1996, 1, 1}, {0, 0, 0}, {1997, 1, 1}, {0, 0, 0}, 366 * 24, 366, {1997, 1, 1}},
    {"January40IsOneStepFromFebruary", {1994, 1, 40}, {12, 0, 0}, {1994, 2, 1}, {12, 0, 0}, 24, 1, {1994, 2, 1}},
    {"February29OfACommonYearIsOneStep", {1993, 2, 29}, {12, 0, 0}, {1993, 3, 1}, {12, 0, 0}, 24, 1, {1993, 3, 1}},
    {"DayMinus2IsThreeStepsFromDay1", {1994, 3, -2}, {12, 0, 0}, {1994, 3, 1}, {12, 0, 0}, 72, 3, {1994, 3, 1}},
    {"Day32767MovesOnToTheNextMonth", {1994, 1, 32767}, {12, 0, 0}, {1994, 2, 1}, {12, 0, 0}, 24, 1, {1994, 2, 1}},
    {"Month0EndsAtOnce", {1994, 0, 15}, {12, 0, 0}, {1994, 1, 1}, {12, 0, 0}, 24, 1, {1994, 1, 1}},
    {"MonthMinus3EndsFourTimes", {1994, -3, 15}, {12, 0, 0}, {1994, 1, 1}, {12, 0, 0}, 96, 4, {1994, 1, 1}},
    {"Month13EndsTheYear", {1993, 13, 15}, {12, 0, 0}, {1994, 1, 1}, {12, 0, 0}, 24, 1, {1994, 1, 1}},
    {"Month32767EndsTheYear", {1993, 32767, 15}, {12, 0, 0}, {1994, 1, 1}, {12, 0, 0}, 24, 1, {1994, 1, 1}},
    {"MonthMinus32768StillEnds", {1993, -32768, 1}, {0, 0, 0}, {1994, 1, 1}, {0, 0, 0}, 32769.0 * 24 + 365 * 24, 32769 + 365, {1994, 1, 1}},
    {"NegativeStoredHourAddsHours", {1994, 1, 1}, {-5, 0, 0}, {1994, 1, 1}, {1, 0, 0}, 6, 0, {1994, 1, 1}},
    {"YearMinus32768To2099", {-32768, 1, 1}, {0, 0, 0}, {2099, 1, 1}, {0, 0, 0}, 24.0 * LongestWalk, LongestWalk, {2099, 1, 1}},
};
// clang-format on

TEST(WalkToClock, HoursStepsAndWhereTheWalkEnds) {
  for (const WalkCase& c : Cases) {
    SCOPED_TRACE(c.Name);
    HoursRecord stamp = Stamp(c.Stored, c.StampTime);
    ClockValues clock = Clock(c.ClockDate, c.ClockTime);
    // WalkToClock requires this of its caller. A failure here leaves the whole test, so the rows
    // after it are not run.
    ASSERT_FALSE(StoredDateAfterClock(stamp, clock));
    DayWalk walk = WalkToClock(stamp, 0, clock);
    // Near yields only true or false, so the hours found are added to the message.
    EXPECT_TRUE(Near(Real6ToDouble(walk.Hours), c.Hours)) << Real6ToDouble(walk.Hours);
    EXPECT_EQ(walk.Steps, c.Steps);
    EXPECT_EQ(walk.Year, c.End.Year);
    EXPECT_EQ(walk.Month, c.End.Month);
    EXPECT_EQ(walk.Day, c.End.Day);
  }
}

TEST(WalkToClock, TheStoredDateAfterTheClocksIsToldYearThenMonthThenDay) {
  struct Case {
    Date Stored, Clock;
    bool After;
  };
  // Most rows set a later part of the date against an earlier one: January 1, 1994 is after
  // December 31, 1993 though its month and day are smaller. Equal dates are not after. Month -1
  // stays below month 1 even with day 40, which holds only in a signed comparison.
  const Case cases[] = {
      {{1994, 1, 1}, {1993, 12, 31}, true},  {{1993, 12, 31}, {1994, 1, 1}, false},
      {{1994, 5, 1}, {1994, 4, 30}, true},   {{1994, 4, 30}, {1994, 5, 1}, false},
      {{1994, 4, 2}, {1994, 4, 1}, true},    {{1994, 4, 1}, {1994, 4, 1}, false},
      {{1994, -1, 40}, {1994, 1, 1}, false}, {{-32768, 13, 1}, {1980, 1, 1}, false},
  };
  // Both times are noon, so the date alone decides.
  for (const Case& c : cases)
    EXPECT_EQ(StoredDateAfterClock(Stamp(c.Stored, {12, 0, 0}), Clock(c.Clock, {12, 0, 0})), c.After)
        << c.Stored.Year << "-" << c.Stored.Month << "-" << c.Stored.Day;
}

TEST(WalkToClock, AChangeOfTheOffsetIsAddedAndNoneAddsNothing) {
  // The local times are two hours apart, and the offset falls by 120 - 60 = 60 minutes, which
  // makes three. In UTC the moments are 23:30 on the 24th and 02:30 on the 25th.
  HoursRecord stamp = Stamp({2026, 10, 25}, {1, 30, 0});
  // Summer time (+120) at the stamp, winter time (+60) at the clock: an hour more.
  EXPECT_TRUE(Near(Real6ToDouble(WalkToClock(stamp, 120, Clock({2026, 10, 25}, {3, 30, 0}, 60)).Hours), 3));
  // The same offset at both ends: the bits of a walk in a zone without changes.
  DayWalk same = WalkToClock(stamp, 60, Clock({2026, 10, 26}, {3, 30, 0}, 60));
  DayWalk none = WalkToClock(stamp, 0, Clock({2026, 10, 26}, {3, 30, 0}, 0));
  // Compared byte by byte, not through Near, so that even a difference in the last bit of the 26
  // hours is seen.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(same.Hours.Bytes[i], none.Hours.Bytes[i]);
}

TEST(WalkToClock, AClockYearNoRecordHoldsEndsTheWalk) {
  // Year 40000 fits the clock's unsigned field but not the record's signed one, so no stored date
  // can ever equal it. The walk steps from December 30 to December 31, 32767 and must stop there
  // rather than overflow the year.
  DayWalk walk = WalkToClock(Stamp({32767, 12, 30}, {0, 0, 0}), 0, Clock({40000, 1, 1}, {0, 0, 0}));
  EXPECT_EQ(walk.Steps, 1);
  EXPECT_EQ(walk.Year, 32767);
  EXPECT_EQ(walk.Day, 31);
  // Month 13 of the last year already lies past December 31, so not one step is taken.
  EXPECT_EQ(WalkToClock(Stamp({32767, 13, 1}, {0, 0, 0}), 0, Clock({40000, 1, 1}, {0, 0, 0})).Steps, 0);
}

}  // namespace
