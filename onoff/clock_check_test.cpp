// The date and time lines, and the clock check's dialogue through the
// scripted console.

#include <gtest/gtest.h>

#include <string>

#include "console_script.h"
#include "onoff.h"

namespace {

// A row gives the line and, for a valid one, the numbers in the order month, day, year, as they
// are typed and as ParseDateLine hands them out. The zeros of an invalid row are placeholders that
// the test does not compare.
struct DateCase {
  const char* Line;
  bool Valid;
  uint16_t Month, Day, Year;
};

// The lines try each way a date can fail. "123-1-95" has its first "-" at position 4 and "-1-1-95"
// at position 1, both outside 2 and 3. "12-31-1999-" leaves "1999-", five characters where four
// are allowed. A blank is taken in front of a number but not behind it. The years run from 1980 to
// 2099, and "1-2-3" fails because 3 is not moved into the 1900s.
const DateCase DateCases[] = {
    {"12-31-1999", true, 12, 31, 1999},
    {"12-31-99", true, 12, 31, 1999},
    {"1-1-80", true, 1, 1, 1980},
    {"2-29-96", true, 2, 29, 1996},
    {"2-29-2000", true, 2, 29, 2000},
    {"1- 2-95", true, 1, 2, 1995},
    {" 1-2-95", true, 1, 2, 1995},
    {"12-31-2099", true, 12, 31, 2099},
    {"1-1-1980", true, 1, 1, 1980},
    {"$C-$1F-99", false, 0, 0, 0},  // "$1F" puts the second "-" at position 4
    {"$C-31-99", true, 12, 31, 1999},
    {"+1-+2-+95", true, 1, 2, 1995},
    {"1-2-3", false, 0, 0, 0},
    {"12-31-79", false, 0, 0, 0},
    {"12-31-1979", false, 0, 0, 0},
    {"12-31-2100", false, 0, 0, 0},
    {"13-1-95", false, 0, 0, 0},
    {"0-1-95", false, 0, 0, 0},
    {"12-0-95", false, 0, 0, 0},
    {"12-32-95", false, 0, 0, 0},
    {"2-29-95", false, 0, 0, 0},
    {"2-30-96", false, 0, 0, 0},
    {"4-31-95", false, 0, 0, 0},
    {"123-1-95", false, 0, 0, 0},
    {"-1-1-95", false, 0, 0, 0},
    {"1--95", false, 0, 0, 0},
    {"12-31-19999", false, 0, 0, 0},
    {"12-31-", false, 0, 0, 0},
    {"1 -2-95", false, 0, 0, 0},
    {"1-2 -95", false, 0, 0, 0},
    {"1-2-95 ", false, 0, 0, 0},
    {"12/31/99", false, 0, 0, 0},
    {"12-31", false, 0, 0, 0},
    {"a-1-95", false, 0, 0, 0},
    {"-1-95", false, 0, 0, 0},
    {"12-31-1999-", false, 0, 0, 0},
    // -1 is 65535 in its 16-bit field and fails the range.
    {"1-1--1", false, 0, 0, 0},
    {"1-1-$7C1", true, 1, 1, 1985},  // a hexadecimal year of four characters
};

class DateLine : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateLine, ParsesByTheDateRules) {
  const DateCase& c = GetParam();
  // 77 can be no month or day, and a typed 77 is no valid year either, so a 77 found afterwards
  // shows that the output was not written.
  uint16_t month = 77, day = 77, year = 77;
  // The quotes in the message make a leading or trailing blank visible. ASSERT leaves the test
  // here, since with the wrong verdict the comparisons below would mean nothing.
  ASSERT_EQ(ParseDateLine(c.Line, month, day, year), c.Valid) << '"' << c.Line << '"';
  if (c.Valid) {
    EXPECT_EQ(month, c.Month);
    EXPECT_EQ(day, c.Day);
    EXPECT_EQ(year, c.Year);
  } else {
    EXPECT_EQ(month, 77);  // an invalid line changes nothing
    EXPECT_EQ(day, 77);
    EXPECT_EQ(year, 77);
  }
}

INSTANTIATE_TEST_SUITE_P(ParseDateLine, DateLine, ::testing::ValuesIn(DateCases));

// Parts that the line does not give are expected as 0, as in "7", which is 7:00:00,00.
struct TimeCase {
  const char* Line;
  bool Valid;
  uint16_t Hour, Minute, Second, Hundredths;
};

const TimeCase TimeCases[] = {
    {"12.5", true, 12, 5, 0, 0},
    {"7", true, 7, 0, 0, 0},
    {"007", true, 7, 0, 0, 0},
    {"00000000023", true, 23, 0, 0, 0},  // the last part has no length limit
    {"12.30.15,50", true, 12, 30, 15, 50},
    {"12.30.15,0099", true, 12, 30, 15, 99},
    {"$A.$F", true, 10, 15, 0, 0},
    {"0.0.0,0", true, 0, 0, 0, 0},
    {"23.59.59,99", true, 23, 59, 59, 99},
    {" 7.5", true, 7, 5, 0, 0},
    // A number is kept as its low 16 bits: 65559 is 23, 65536 is 0.
    {"65559", true, 23, 0, 0, 0},
    {"12.30.15,65536", true, 12, 30, 15, 0},
    {"$FFFF0017", true, 23, 0, 0, 0},
    {"24", false, 0, 0, 0, 0},
    {"12.60", false, 0, 0, 0, 0},
    {"12.30.60", false, 0, 0, 0, 0},
    {"12.30.15,100", false, 0, 0, 0, 0},
    {"-1", false, 0, 0, 0, 0},  // 65535
    {"12.", false, 0, 0, 0, 0},
    {"12.30.", false, 0, 0, 0, 0},
    {"12.30.15,", false, 0, 0, 0, 0},
    {"12,30", false, 0, 0, 0, 0},
    {"12.30,15", false, 0, 0, 0, 0},
    {"123.4", false, 0, 0, 0, 0},
    {".5", false, 0, 0, 0, 0},
    {"12.305.1", false, 0, 0, 0, 0},
    {"12.30.155,1", false, 0, 0, 0, 0},
    {"7 ", false, 0, 0, 0, 0},
    {"7:30", false, 0, 0, 0, 0},
    {"12.5.5.5", false, 0, 0, 0, 0},
    {"$", false, 0, 0, 0, 0},
    {"+", false, 0, 0, 0, 0},
};

class TimeLine : public ::testing::TestWithParam<TimeCase> {};

TEST_P(TimeLine, ParsesByTheTimeRules) {
  const TimeCase& c = GetParam();
  // 77 is out of range for the hour, minute and second. It would be a valid number of hundredths,
  // so a new row should not expect 77 there.
  uint16_t hour = 77, minute = 77, second = 77, hundredths = 77;
  ASSERT_EQ(ParseTimeLine(c.Line, hour, minute, second, hundredths), c.Valid) << '"' << c.Line << '"';
  if (c.Valid) {
    EXPECT_EQ(hour, c.Hour);
    EXPECT_EQ(minute, c.Minute);
    EXPECT_EQ(second, c.Second);
    EXPECT_EQ(hundredths, c.Hundredths);
  } else {
    EXPECT_EQ(hour, 77);
    EXPECT_EQ(minute, 77);
    EXPECT_EQ(second, 77);
    EXPECT_EQ(hundredths, 77);
  }
}

INSTANTIATE_TEST_SUITE_P(ParseTimeLine, TimeLine, ::testing::ValuesIn(TimeCases));

// --- the dialogue ---

const std::string Bell = "\x07";
// What one call of ClockIsConfirmed writes before it reads, with the clock that SetUp gives. The
// day stands before the month here, the other way round from the line typed in.
const std::string Question =
    "\r\n" + Bell + "Are you sure that the time is: 15:30:00 am 3.3.1995 ?\r\nPlease enter \"Y\" or \"N\" : ";
// AskDate writes all of this again after an invalid line. AskTime repeats only its prompt, because
// its empty line is written before the loop.
const std::string DateHeading = "\r\nPlease enter the current date and time.\r\nNew Date (MM-DD-JJ): ";
const std::string TimePrompt = "New time (HH.MM.SS): ";

// ConfirmClock works on the global Onoff.Clock and does not read the clock itself, so SetUp must
// fill it through ReadClock after the state is made fresh.
struct ClockCheck : ::testing::Test {
  void SetUp() override {
    ResetScript();
    Onoff = OnoffState{};
    SetScriptClock(1995, 3, 3, 15, 30, 0, 42);
    ReadClock(Onoff.Clock);
  }
  // Gives the exit code: 0 when ConfirmClock returns, 1 when it ends the program, 255 when the
  // input runs out.
  static int Run() { return RunScripted(ConfirmClock); }
};

TEST_F(ClockCheck, YesEndsWithCode1AndSetsNothing) {
  for (const char* answer : {"Y", "y", "yes"}) {
    // The framework calls SetUp once for the test, not for each answer; without this call the
    // second transcript would follow on the first.
    SetUp();
    QueueLine(answer);
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(Script.Transcript,
              Question + answer + "\r\n\r\n\r\n" + Bell +
                  "There must be an error in the \"HOURS.DAT\" file. Please use the tool FIX_DATA !" + Bell + "\r\n");
    EXPECT_EQ(Script.Delays, std::vector<int>{3000});
    EXPECT_TRUE(Script.DateSets.empty());
    EXPECT_TRUE(Script.TimeSets.empty());
  }
}

// "no" is the first line taken as an answer, and the two empty lines after it go to the date and
// the time. The question stands once in the transcript although four lines were read for it.
TEST_F(ClockCheck, LinesThatAreNoAnswerArePassedOverSilently) {
  QueueLine("");
  QueueLine(" y");
  QueueLine("x");
  QueueLine("no");
  QueueLine("");
  QueueLine("");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Script.Transcript, Question + "\r\n y\r\nx\r\nno\r\n" + DateHeading + "\r\n\r\n" + TimePrompt + "\r\n");
}

TEST_F(ClockCheck, EmptyLinesKeepTheClockAndCallNoSystemService) {
  QueueLine("N");
  QueueLine("");
  QueueLine("");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Onoff.Clock.Year, 1995);
  EXPECT_EQ(Onoff.Clock.Month, 3);
  EXPECT_EQ(Onoff.Clock.Day, 3);
  EXPECT_EQ(Onoff.Clock.Hour, 15);
  EXPECT_EQ(Onoff.Clock.Minute, 30);
  EXPECT_EQ(Onoff.Clock.Hundredths, 42);
  EXPECT_TRUE(Script.DateSets.empty());
  EXPECT_TRUE(Script.TimeSets.empty());
  EXPECT_TRUE(Script.Delays.empty());
}

// The date and the time have loops of their own: after "24" and "12." only the time is asked for
// again, and the accepted date stays.
TEST_F(ClockCheck, InvalidLinesAreToldAndAskedAgainThenTheClockIsSet) {
  QueueLine("n");
  QueueLine("13-1-95");
  QueueLine("12-31-99");
  QueueLine("24");
  QueueLine("12.");
  QueueLine("12.30.15,50");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Script.Transcript, Question + "n\r\n" + DateHeading + "13-1-95\r\n\r\nInvalid date !\r\n" + DateHeading +
                                   "12-31-99\r\n\r\n" + TimePrompt + "24\r\n\r\nInvalid time !\r\n" + TimePrompt +
                                   "12.\r\n\r\nInvalid time !\r\n" + TimePrompt + "12.30.15,50\r\n");
  ClockValues& c = Onoff.Clock;
  EXPECT_EQ((std::vector<int>{c.Year, c.Month, c.Day, c.DayOfWeek, c.Hour, c.Minute, c.Second, c.Hundredths}),
            (std::vector<int>{1999, 12, 31, 5, 12, 30, 15, 50}));  // the day of the week stays
  // Only a valid line reaches SetDate, so two date lines give one entry. The size is asserted
  // first because the next line takes element 0.
  ASSERT_EQ(Script.DateSets.size(), 1u);
  EXPECT_EQ((std::vector<int>{Script.DateSets[0].Year, Script.DateSets[0].Month, Script.DateSets[0].Day}),
            (std::vector<int>{1999, 12, 31}));
  ASSERT_EQ(Script.TimeSets.size(), 1u);
  const ClockValues& t = Script.TimeSets[0];
  EXPECT_EQ((std::vector<int>{t.Hour, t.Minute, t.Second, t.Hundredths}), (std::vector<int>{12, 30, 15, 50}));
}

// AskDate and AskTime pass the fields of the Clock itself as outputs, so the old values survive
// only because the parsers write nothing until the whole line is valid. "12.60" has a good hour,
// yet the hour stays 15.
TEST_F(ClockCheck, AnInvalidLineThenAnEmptyOneKeepsWhatWasBefore) {
  QueueLine("N");
  QueueLine("2-30-96");
  QueueLine("");
  QueueLine("12.60");
  QueueLine("");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Onoff.Clock.Month, 3);
  EXPECT_EQ(Onoff.Clock.Day, 3);
  EXPECT_EQ(Onoff.Clock.Year, 1995);
  EXPECT_EQ(Onoff.Clock.Hour, 15);
  EXPECT_EQ(Onoff.Clock.Minute, 30);
  EXPECT_TRUE(Script.DateSets.empty());
  EXPECT_TRUE(Script.TimeSets.empty());
}

TEST_F(ClockCheck, TheDateIsSetBeforeTheTimeIsAsked) {
  QueueLine("N");
  QueueLine("1-2-95");  // and then no key: the time prompt's read ends the run with 255
  EXPECT_EQ(Run(), 255);
  ASSERT_EQ(Script.DateSets.size(), 1u);
  EXPECT_EQ(Script.DateSets[0].Day, 2);
  EXPECT_TRUE(Script.TimeSets.empty());
  // The 2 is the length of the closing "\r\n": the prompt must be the last text written.
  EXPECT_EQ(Script.Transcript.substr(Script.Transcript.size() - TimePrompt.size() - 2), TimePrompt + "\r\n");
}

TEST_F(ClockCheck, ASecondCallShowsTheValuesOfTheFirst) {
  QueueLine("N");
  QueueLine("12-31-99");
  QueueLine("7.05.09");
  QueueLine("Y");
  // The "+" turns the lambda into a plain function pointer. Both calls share one run, so the
  // second question shows what was typed after the first.
  EXPECT_EQ(RunScripted(+[] {
              ConfirmClock();
              ConfirmClock();
            }),
            1);
  EXPECT_NE(Script.Transcript.find("Are you sure that the time is: 7:05:09 am 31.12.1999 ?"), std::string::npos)
      << PrintableTranscript();
}

TEST_F(ClockCheck, TheQuestionOnTheScreen) {
  // SetUp has already copied 15:30:00 into Onoff.Clock, so the new script clock must be read
  // again. With 7:05:09 the minute and second show their leading zero and the hour has none.
  SetScriptClock(1995, 3, 3, 7, 5, 9);
  ReadClock(Onoff.Clock);
  QueueLine("N");
  QueueLine("");
  QueueLine("");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(ScreenRow(1), "");
  EXPECT_EQ(ScreenRow(2), "Are you sure that the time is: 7:05:09 am 3.3.1995 ?");
  EXPECT_EQ(ScreenRow(3), "Please enter \"Y\" or \"N\" : N");
  EXPECT_EQ(ScreenRow(4), "");
  EXPECT_EQ(ScreenRow(5), "Please enter the current date and time.");
  EXPECT_EQ(ScreenRow(6), "New Date (MM-DD-JJ):");
  EXPECT_EQ(ScreenRow(7), "");
  EXPECT_EQ(ScreenRow(8), "New time (HH.MM.SS):");
}

// With no line queued, the first read ends the run instead of giving an empty line, which
// ReadYesOrNo would pass over forever. No delay is recorded, unlike the end with code 1.
TEST_F(ClockCheck, NoKeyboardEndsAsAtCtrlBreak) {
  EXPECT_EQ(Run(), 255);
  EXPECT_TRUE(Script.InputEnded);
  EXPECT_TRUE(Script.Delays.empty());
}

}  // namespace
