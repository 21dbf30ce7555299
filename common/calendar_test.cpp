// The calendar: days from 1970 and back, month lengths, and what the clock takes.

#include "calendar.h"

#include <gtest/gtest.h>

namespace {

TEST(DaysFromCivil, CountsFrom1970AndRollsMonthsOver) {
  EXPECT_EQ(DaysFromCivil(1970, 1, 1), 0);
  EXPECT_EQ(DaysFromCivil(2026, 1, 5), 20458);
  // This date opens an era, so its day count is 5 * 146097 - 719468 = 11017.
  EXPECT_EQ(DaysFromCivil(2000, 3, 1), 11017);
  EXPECT_EQ(DaysFromCivil(1969, 12, 31), -1);
  EXPECT_EQ(DaysFromCivil(2025, 13, 1), DaysFromCivil(2026, 1, 1));
  // Month 0 has index -1, which must round down to a whole year back and leave December; plain
  // division would give 0 years.
  EXPECT_EQ(DaysFromCivil(2026, 0, 1), DaysFromCivil(2025, 12, 1));
  EXPECT_EQ(DaysFromCivil(2026, -11, 1), DaysFromCivil(2025, 1, 1));
  EXPECT_EQ(DaysFromCivil(1900, 3, 1) - DaysFromCivil(1900, 2, 28), 1);  // 1900 is a common year
}

TEST(ClockTakes, DatesOf1980To2099InTheirMonthsAndTimesOfOneDay) {
  EXPECT_TRUE(ClockTakesDate(1980, 1, 1));
  EXPECT_TRUE(ClockTakesDate(2099, 12, 31));
  EXPECT_TRUE(ClockTakesDate(2000, 2, 29));  // a leap year of 400
  EXPECT_FALSE(ClockTakesDate(2100, 1, 1));
  EXPECT_FALSE(ClockTakesDate(1979, 12, 31));
  EXPECT_FALSE(ClockTakesDate(2026, 2, 29));
  EXPECT_FALSE(ClockTakesDate(2026, 4, 31));
  EXPECT_FALSE(ClockTakesDate(2026, 13, 1));
  EXPECT_FALSE(ClockTakesDate(2026, 1, 0));
  // The latest time taken; each refusal below puts one field just past its limit and leaves the
  // rest at 0, so every limit is tested alone.
  EXPECT_TRUE(ClockTakesTime(23, 59, 59, 99));
  EXPECT_FALSE(ClockTakesTime(24, 0, 0, 0));
  EXPECT_FALSE(ClockTakesTime(0, 60, 0, 0));
  EXPECT_FALSE(ClockTakesTime(0, 0, 60, 0));
  EXPECT_FALSE(ClockTakesTime(0, 0, 0, 100));
}

TEST(CivilFromDays, UndoesDaysFromCivilOverTheYearsOfTheRecord) {
  // The counts lie on both sides of 1970 and of the era borders: -719468 is the first day of era
  // 0, 11016 and 11017 are the last day of one era and the first of the next.
  for (int64_t days : {int64_t{-12700000}, int64_t{-719468}, int64_t{-1}, int64_t{0}, int64_t{11016}, int64_t{11017},
                       int64_t{20458}, int64_t{47482}, int64_t{11248000}}) {
    int64_t year = 0;
    int month = 0, day = 0;
    CivilFromDays(days, year, month, day);
    EXPECT_EQ(DaysFromCivil(year, month, day), days) << year << "-" << month << "-" << day;
    // The round trip alone would not notice a month out of range, because DaysFromCivil rolls it
    // over into another year.
    EXPECT_TRUE(month >= 1 && month <= 12 && day >= 1 && day <= MonthLength(static_cast<int>(year), month));
  }
  int64_t year = 0;
  int month = 0, day = 0;
  // Day 146096 of its era, where the year would come out as 400 without the corrections in
  // CivilFromDays.
  CivilFromDays(11016, year, month, day);  // the leap day of 2000
  EXPECT_EQ(year, 2000);
  EXPECT_EQ(month, 2);
  EXPECT_EQ(day, 29);
}

TEST(MonthLength, TheGregorianLeapYears) {
  EXPECT_EQ(MonthLength(2024, 2), 29);
  EXPECT_EQ(MonthLength(2000, 2), 29);
  EXPECT_EQ(MonthLength(1900, 2), 28);
  EXPECT_EQ(MonthLength(2100, 2), 28);
  EXPECT_EQ(MonthLength(2026, 2), 28);
  EXPECT_EQ(MonthLength(2026, 4), 30);
  EXPECT_EQ(MonthLength(2026, 12), 31);
}

}  // namespace
