// The sentence of hours and minutes, and what the running reports print for
// a stamp and a clock (the reports that save are run whole in run_flow_test).

#include <gtest/gtest.h>

#include <string>

#include "console_script.h"
#include "onoff.h"

namespace {

// One call of DurationPhrase and the exact bytes it has to print. Minutes run to 60 because
// ElapsedPhrase rounds them without carrying a full hour into Hours.
struct PhraseCase {
  int32_t Hours, Minutes;
  const char* Printed;
};

// The values sit on both sides of each choice: no hour, one hour or more picks the opening words,
// one or more picks the singular or plural, and "and " needs both parts. Hours of 0 with 60
// minutes must stay "60 minutes" and not become "1 hour".
const PhraseCase PhraseCases[] = {
    {0, 1, "That is only 1 minute !\r\n\r\n"},
    {0, 2, "That is only 2 minutes !\r\n\r\n"},
    {0, 60, "That is only 60 minutes !\r\n\r\n"},
    {1, 0, "That is only 1 hour !\r\n\r\n"},
    {1, 1, "That is only 1 hour and 1 minute !\r\n\r\n"},
    {1, 60, "That is only 1 hour and 60 minutes !\r\n\r\n"},
    {2, 0, "That's actually 2 hours !\r\n\r\n"},
    {2, 1, "That's actually 2 hours and 1 minute !\r\n\r\n"},
    {9, 30, "That's actually 9 hours and 30 minutes !\r\n\r\n"},
    {32767, 59, "That's actually 32767 hours and 59 minutes !\r\n\r\n"},
    // Beyond 16 bits the true hours are shown.
    {32768, 0, "That's actually 32768 hours !\r\n\r\n"},
    {305644128, 0, "That's actually 305644128 hours !\r\n\r\n"},
    // Never called so, but there is always a blank before the "!".
    {0, 0, "!\r\n\r\n"},
};

class Phrase : public ::testing::TestWithParam<PhraseCase> {};

TEST_P(Phrase, PrintsItsPieces) {
  ResetScript();
  const PhraseCase& c = GetParam();
  // The unary plus turns the lambda into a plain function pointer, which is possible only without
  // captures. So it cannot use c and fetches the parameter again through the static GetParam.
  RunScripted(+[] { DurationPhrase(Phrase::GetParam().Hours, Phrase::GetParam().Minutes); });
  EXPECT_EQ(Script.Transcript, c.Printed);
}

INSTANTIATE_TEST_SUITE_P(DurationPhrase, Phrase, ::testing::ValuesIn(PhraseCases));

// ReportStillRunning over a stamp and a clock; the record's total is 10.
struct RunningCase {
  // Becomes the end of the test's name, so it must be unique and made of letters, digits and
  // underscores, as GoogleTest demands.
  const char* Name;
  int Year, Month, Day, Hour, Minute, Second;  // the stamp
  int ClockHour, ClockMinute, ClockSecond;     // on 12-24-1993
  const char* Printed;
  // What ShownHours must hold afterwards: the 10 hours of the record plus the elapsed time, so
  // 8:00 to 17:30 gives 19.5.
  double Shown;
};

// Rounding is tried around its borders. 29 seconds are 0.48 minutes, round to 0 and print no
// sentence, while 31 seconds round to 1. From 8:00.00 to 9:59.42 are 1.995 hours: the hour is cut
// to 1 and 0.995 * 60 = 59.7 rounds to 60, hence "1 hour and 60 minutes".
const RunningCase RunningCases[] = {
    {"TodayAt80509", 1993, 12, 24, 8, 5, 9, 8, 5, 9, "This computer has been working since 8:05.09 already.\r\n", 10},
    {"UnderHalfAMinuteNoSentence", 1993, 12, 24, 8, 0, 0, 8, 0, 29,
     "This computer has been working since 8:00.00 already.\r\n", 10 + 29.0 / 3600},
    {"OverHalfAMinute", 1993, 12, 24, 8, 0, 0, 8, 0, 31,
     "This computer has been working since 8:00.00 already.\r\n\r\nThat is only 1 minute !\r\n\r\n", 10 + 31.0 / 3600},
    {"NineAndAHalfHours", 1993, 12, 24, 8, 0, 0, 17, 30, 0,
     "This computer has been working since 8:00.00 already.\r\n\r\nThat's actually 9 hours and 30 minutes !\r\n\r\n",
     19.5},
    {"TwoHoursAndTwentySeconds", 1993, 12, 24, 8, 0, 0, 10, 0, 20,
     "This computer has been working since 8:00.00 already.\r\n\r\nThat's actually 2 hours !\r\n\r\n",
     12 + 20.0 / 3600},
    {"OneHour", 1993, 12, 24, 8, 0, 0, 9, 0, 0,
     "This computer has been working since 8:00.00 already.\r\n\r\nThat is only 1 hour !\r\n\r\n", 11},
    {"SixtyMinutesNotTwoHours", 1993, 12, 24, 8, 0, 0, 9, 59, 42,
     "This computer has been working since 8:00.00 already.\r\n\r\nThat is only 1 hour and 60 minutes !\r\n\r\n",
     11.995},
    {"SixtyMinutesNotOneHour", 1993, 12, 24, 8, 0, 0, 8, 59, 40,
     "This computer has been working since 8:00.00 already.\r\n\r\nThat is only 60 minutes !\r\n\r\n",
     10 + 59.0 / 60 + 40.0 / 3600},
    {"AnotherDayShowsItsDate", 1993, 12, 23, 17, 45, 3, 8, 0, 0,
     "This computer has been working since 12-23-1993, 17:45.03 already.\r\n\r\nThat's actually 14 hours and 15 "
     "minutes !\r\n\r\n",
     10 + 14 + 14.95 / 60},
    {"SameDayAndMonthOtherYearShowsItsDate", 1992, 12, 24, 8, 0, 0, 8, 0, 0,
     "This computer has been working since 12-24-1992, 8:00.00 already.\r\n\r\nThat's actually 8760 hours !\r\n\r\n",
     8770},
    {"NegativeMinuteAndSecondShowSigned", 1993, 12, 24, 8, -5, -1, 8, 0, 0,
     "This computer has been working since 8:-5.-1 already.\r\n\r\nThat is only 5 minutes !\r\n\r\n",
     10 + 5.0 / 60 + 1.0 / 3600},
    {"ThreeDigitMinuteKeepsItsDigits", 1993, 12, 24, 6, 123, 0, 9, 0, 0,
     "This computer has been working since 6:123.00 already.\r\n\r\nThat is only 57 minutes !\r\n\r\n", 10.95},
    {"YearsBackShowTheTrueHours", 1989, 12, 24, 8, 0, 0, 8, 0, 0,
     "This computer has been working since 12-24-1989, 8:00.00 already.\r\n\r\nThat's actually 35064 hours !\r\n\r\n",
     35074},
};

class Running : public ::testing::TestWithParam<RunningCase> {};

TEST_P(Running, ReportsSinceWhenAndHowLong) {
  const RunningCase& c = GetParam();
  ResetScript();
  // Onoff is shared by all cases, so it is set back whole before the stamp is filled in; otherwise
  // a field left by an earlier case could decide this one.
  Onoff = OnoffState{};
  HoursRecord& r = Onoff.Record;
  SetStatus(r, 'a');
  r.Year = static_cast<int16_t>(c.Year);
  r.Month = static_cast<int16_t>(c.Month);
  r.Day = static_cast<int16_t>(c.Day);
  r.Hour = static_cast<int16_t>(c.Hour);
  r.Minute = static_cast<int16_t>(c.Minute);
  r.Second = static_cast<int16_t>(c.Second);
  r.TotalHours = Real6FromInt(10);
  SetScriptClock(1993, 12, 24, c.ClockHour, c.ClockMinute, c.ClockSecond);
  // The report compares the stamp with Onoff.Clock to decide whether to show the date, so the
  // clock must be read after the script's clock is set and before the run.
  ReadClock(Onoff.Clock);
  ASSERT_EQ(RunScripted(ReportStillRunning), 0) << PrintableTranscript();
  EXPECT_EQ(Script.Transcript, c.Printed);
  // Elapsed hours go through Real6 arithmetic and are not exact decimals, so they are compared
  // within a millionth of an hour, about 4 milliseconds.
  EXPECT_NEAR(Real6ToDouble(Onoff.ShownHours), c.Shown, 1e-6);
  // Reporting a running session is no switch: the status must still be the one set above.
  EXPECT_TRUE(StatusIs(Onoff.Record, 'a'));
}

// The third argument names each case by its Name instead of its index, so that a failure tells
// which situation broke.
INSTANTIATE_TEST_SUITE_P(ReportStillRunning, Running, ::testing::ValuesIn(RunningCases),
                         [](const auto& test) { return std::string(test.param.Name); });

}  // namespace
