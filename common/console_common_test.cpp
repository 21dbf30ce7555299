// The shared console services over the scripted form: the parameter words
// and the offsets of local times from UTC; and the calendar below them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calendar.h"
#include "console_script.h"

namespace {

std::vector<std::string> Words;
std::vector<std::string> Taken;
bool LastCut = false;

void TakeAllWords() {
  Taken.clear();
  for (int n = 1;; ++n) {
    Text w = ParamWord(n);
    if (w.Empty()) break;
    Taken.emplace_back(w.View());
    LastCut = w.Cut;
  }
}

TEST(ParamWord, CharactersBelowBlankSeparateWordsWithinAnArgument) {
  struct {
    std::vector<std::string> Arguments;
    std::vector<std::string> Words;
  } cases[] = {
      {{"ON", "/var/lib/hours/"}, {"ON", "/var/lib/hours/"}},
      {{"ON\r", "/var/lib/hours/\r"}, {"ON", "/var/lib/hours/"}},  // a script with CR LF line ends
      {{"ON\t/x/\x1f"}, {"ON", "/x/"}},
      {{"\r\n", "OFF"}, {"OFF"}},                                   // a word of separators only is none
      {{"", "ON"}, {"ON"}},
      {{"my hours/"}, {"my hours/"}},                               // a blank is no separator here
      {{"\x7f" "a"}, {"\x7f" "a"}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    ResetScript();
    Script.Params = c.Arguments;
    TakeAllWords();
    EXPECT_EQ(Taken, c.Words);
  }
}

TEST(ParamWord, AWordOfMoreThan255BytesComesBackCut) {
  ResetScript();
  Script.Params = {std::string(255, 'a'), std::string(256, 'b')};
  EXPECT_FALSE(ParamWord(1).Cut);
  Text w = ParamWord(2);
  EXPECT_TRUE(w.Cut);
  EXPECT_EQ(w.Length, 255);
  EXPECT_TRUE(UpCase(w).Cut);  // and so it stays, upper-cased
}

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
      {10, 25, 2, 30, 120},                       // repeated in autumn: the offset before the change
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

TEST(DaysFromCivil, CountsFrom1970AndRollsMonthsOver) {
  EXPECT_EQ(DaysFromCivil(1970, 1, 1), 0);
  EXPECT_EQ(DaysFromCivil(2026, 1, 5), 20458);
  EXPECT_EQ(DaysFromCivil(2000, 3, 1), 11017);
  EXPECT_EQ(DaysFromCivil(1969, 12, 31), -1);
  EXPECT_EQ(DaysFromCivil(2025, 13, 1), DaysFromCivil(2026, 1, 1));
  EXPECT_EQ(DaysFromCivil(2026, 0, 1), DaysFromCivil(2025, 12, 1));
  EXPECT_EQ(DaysFromCivil(2026, -11, 1), DaysFromCivil(2025, 1, 1));
  EXPECT_EQ(DaysFromCivil(1900, 3, 1) - DaysFromCivil(1900, 2, 28), 1);  // 1900 is a common year
}

TEST(ClockTakes, DatesOf1980To2099InTheirMonthsAndTimesOfOneDay) {
  EXPECT_TRUE(ClockTakesDate(1980, 1, 1));
  EXPECT_TRUE(ClockTakesDate(2099, 12, 31));
  EXPECT_TRUE(ClockTakesDate(2000, 2, 29));   // a leap year of 400
  EXPECT_FALSE(ClockTakesDate(2100, 1, 1));
  EXPECT_FALSE(ClockTakesDate(1979, 12, 31));
  EXPECT_FALSE(ClockTakesDate(2026, 2, 29));
  EXPECT_FALSE(ClockTakesDate(2026, 4, 31));
  EXPECT_FALSE(ClockTakesDate(2026, 13, 1));
  EXPECT_FALSE(ClockTakesDate(2026, 1, 0));
  EXPECT_TRUE(ClockTakesTime(23, 59, 59, 99));
  EXPECT_FALSE(ClockTakesTime(24, 0, 0, 0));
  EXPECT_FALSE(ClockTakesTime(0, 60, 0, 0));
  EXPECT_FALSE(ClockTakesTime(0, 0, 60, 0));
  EXPECT_FALSE(ClockTakesTime(0, 0, 0, 100));
}

}  // namespace
