/*
 * Proves the event texts and exit statuses without a service, an event log or a run of onoff:
 * captured outputs and run ends are written down as constants and tables, and the results are
 * compared as whole strings and numbers. The constants are first used alone, to test OutputLines,
 * and then as the output of whole events in TextCases. A change of wording in event_texts.cpp
 * therefore needs the same change in the table. The last test sends outcomes to a service exit and
 * back.
 */
#include "event_texts.h"

#include <gtest/gtest.h>

namespace {

using End = RunOutcome::End;

// onoff's output into a pipe, byte for byte, as the Linux build writes it.
constexpr const char* TurnedOff =
    "\r\n\r\nThe computer has been turned off at 18:15.30 on 1-4-2026.\r\n\r\nSo far I had41.3 hours of work.\r\n\r\n";
// Here a text line is followed by three line ends in a row, which must leave a single CR LF in the
// event.
constexpr const char* WorkedNine =
    "\r\n\r\nThe computer has been working since 8:15.00.\r\n\r\nThat's actually 9 hours !\r\n\r\n\r\n"
    "So far I had50.3 hours of work.\r\n\r\n";
// The bell stands between the line end and a blank. The bell goes and the blank stays, so the
// expected line begins with a blank.
constexpr const char* NoPair =
    "\r\n\a Invalid path for HOURS.DAT !!!  ( correct would be e.g. \"C:\\TOOLS\\START\\\" )\a\r\n";
// The question has a bell in front and is followed by a prompt that ends in ^C; both lines must
// reach the event, as they tell the user what was asked.
constexpr const char* ClockBehind =
    "\r\n\r\nThe computer has been working since 8:15.00.\r\n\r\n\aAre you sure that the time is: 7:15:00 am "
    "5.1.2026 ?\r\nPlease enter \"Y\" or \"N\" : ^C\r\n";
// Four line ends and a bell come before the text, and a bell stands right before the last line
// end.
constexpr const char* NotRunning =
    "\r\n\r\n\r\n\r\n\aError in the \"HOURS.DAT\" file. Please use the tool FIX_DATA !\a\r\n";
constexpr const char* Stopped = "\r\n\r\nRuntime error 101 at 0000:0163.\r\n";

TEST(EventTexts, OutputLines) {
  // Seven line ends around two sentences shrink to the one between them.
  EXPECT_EQ(OutputLines(TurnedOff), "The computer has been turned off at 18:15.30 on 1-4-2026.\r\nSo far I had41.3 hours of work.");
  EXPECT_EQ(OutputLines(NoPair), " Invalid path for HOURS.DAT !!!  ( correct would be e.g. \"C:\\TOOLS\\START\\\" )");
  EXPECT_EQ(OutputLines(""), "");
  // The second line holds a lone bell, the third just blanks. The bell is dropped before the line
  // is judged, so both count as blank and nothing is left.
  EXPECT_EQ(OutputLines("\r\n\a\r\n   \r\n"), "");
  // A line feed alone, a carriage return alone, and no end after the last line.
  EXPECT_EQ(OutputLines("one\ntwo\rthree"), "one\r\ntwo\r\nthree");
  // Bells inside a line go, blanks stay.
  EXPECT_EQ(OutputLines("  a\ab  \r\n"), "  ab  ");
}

// Among the exit codes, 0 and 4 are the exceptions and the others must give Error. The row for the
// passed limit has code 0 and still expects Error, which holds just as long as How is looked at
// before the code.
TEST(EventTexts, Types) {
  struct Case {
    RunOutcome Outcome;
    EventType Type;
  };
  const Case cases[] = {
      {{End::Exited, 0}, EventType::Information}, {{End::Exited, 4}, EventType::Warning},
      {{End::Exited, 1}, EventType::Error},       {{End::Exited, 2}, EventType::Error},
      {{End::Exited, 3}, EventType::Error},       {{End::Exited, 6}, EventType::Error},
      {{End::Exited, 255}, EventType::Error},     {{End::Exited, 101}, EventType::Error},
      {{End::Exited, 162}, EventType::Error},     {{End::PassedLimit, 0}, EventType::Error},
      {{End::NotStarted, 2}, EventType::Error},
  };
  // An enum class has no stream output, so How is cast to a number for the message that names the
  // failing row.
  for (const Case& c : cases)
    EXPECT_EQ(EventTypeOf(c.Outcome), c.Type) << static_cast<int>(c.Outcome.How) << " " << c.Outcome.Code;
}

// One call of RunEventText and the whole text it must return. The fields up to DataPath are the
// input.
struct TextCase {
  ServiceEvent Event;
  SwitchWord Word;
  // Code goes with the end: {Exited, 2} asks for the new_data advice, {NotStarted, 2} for the
  // Windows error 2.
  RunOutcome Outcome;
  // Raw, with its bells and empty lines, since RunEventText does the cleaning. An empty output
  // must add no line to the text.
  const char* Output;
  // Given by the caller and not worked out from the outcome: true adds the closing line about net
  // start.
  bool ServiceStops;
  const char* DataPath;
  // Compared to the last byte, so a line end too many or a missing blank before a command fails
  // the row.
  const char* Text;
};

// The rows cover the three ends of a run and each branch of Advice. Codes 1 and 3 share the branch
// of code 4, which stands for them here; 101 stands for the run-time errors.
const TextCase TextCases[] = {
    {ServiceEvent::Start, SwitchWord::On, {End::Exited, 0}, TurnedOff, false, "C:\\ProgramData\\hours\\",
     "At the start of the service, onoff ON C:\\ProgramData\\hours\\ ended with exit code 0.\r\n"
     "The computer has been turned off at 18:15.30 on 1-4-2026.\r\n"
     "So far I had41.3 hours of work."},
    {ServiceEvent::ShutDown, SwitchWord::Off, {End::Exited, 0}, WorkedNine, false, "C:\\ProgramData\\hours\\",
     "At the shut-down, onoff OFF C:\\ProgramData\\hours\\ ended with exit code 0.\r\n"
     "The computer has been working since 8:15.00.\r\n"
     "That's actually 9 hours !\r\n"
     "So far I had50.3 hours of work."},
    // The missing pair: the command that creates it, for the folder as it is.
    {ServiceEvent::Start, SwitchWord::On, {End::Exited, 2}, NoPair, true, "C:\\ProgramData\\hours\\",
     "At the start of the service, onoff ON C:\\ProgramData\\hours\\ ended with exit code 2.\r\n"
     " Invalid path for HOURS.DAT !!!  ( correct would be e.g. \"C:\\TOOLS\\START\\\" )\r\n"
     "HOURS.DAT cannot be opened in C:\\ProgramData\\hours\\ (the folder or the pair may be missing). To create the "
     "pair in a Command Prompt run as administrator:\r\n"
     "  \"C:\\Program Files\\hours\\new_data.exe\" C:\\ProgramData\\hours\\\r\n"
     "The service has stopped. Once this is set right, start it again: net start hours-onoff"},
    {ServiceEvent::Resume, SwitchWord::On, {End::Exited, 2}, NoPair, true, "D:\\my hours\\",
     "At a wake-up, onoff ON \"D:\\my hours\\\\\" ended with exit code 2.\r\n"
     " Invalid path for HOURS.DAT !!!  ( correct would be e.g. \"C:\\TOOLS\\START\\\" )\r\n"
     "HOURS.DAT cannot be opened in D:\\my hours\\ (the folder or the pair may be missing). To create the pair in a "
     "Command Prompt run as administrator:\r\n"
     "  \"C:\\Program Files\\hours\\new_data.exe\" \"D:\\my hours\\\\\"\r\n"
     "The service has stopped. Once this is set right, start it again: net start hours-onoff"},
    // No keyboard for the clock check: the question as asked, and how to answer it.
    {ServiceEvent::Suspend, SwitchWord::Off, {End::Exited, 255}, ClockBehind, false, "C:\\ProgramData\\hours\\",
     "Before a sleep, onoff OFF C:\\ProgramData\\hours\\ ended with exit code 255.\r\n"
     "The computer has been working since 8:15.00.\r\n"
     "Are you sure that the time is: 7:15:00 am 5.1.2026 ?\r\n"
     "Please enter \"Y\" or \"N\" : ^C\r\n"
     "The clock is behind the time last recorded, and the service has no keyboard to confirm it. Set the clock right, "
     "or answer the question by hand in a Command Prompt run as administrator:\r\n"
     "  \"C:\\Program Files\\hours\\onoff.exe\" OFF C:\\ProgramData\\hours\\"},
    {ServiceEvent::Stop, SwitchWord::Off, {End::Exited, 4}, NotRunning, false, "C:\\ProgramData\\hours\\",
     "At the stop of the service, onoff OFF C:\\ProgramData\\hours\\ ended with exit code 4.\r\n"
     "Error in the \"HOURS.DAT\" file. Please use the tool FIX_DATA !\r\n"
     "Mend the record with fix_data in a Command Prompt run as administrator:\r\n"
     "  \"C:\\Program Files\\hours\\fix_data.exe\" C:\\ProgramData\\hours\\"},
    {ServiceEvent::Stop, SwitchWord::Off, {End::Exited, 6}, "", false, "C:\\ProgramData\\hours\\",
     "At the stop of the service, onoff OFF C:\\ProgramData\\hours\\ ended with exit code 6.\r\n"
     "Another program kept HOURS.DAT and HOURS.BAK for 10 s: nothing was saved."},
    {ServiceEvent::Resume, SwitchWord::On, {End::Exited, 101}, Stopped, true, "C:\\ProgramData\\hours\\",
     "At a wake-up, onoff ON C:\\ProgramData\\hours\\ ended with exit code 101.\r\n"
     "Runtime error 101 at 0000:0163.\r\n"
     "A file operation failed: run-time error 101 (README.txt lists the numbers).\r\n"
     "The service has stopped. Once this is set right, start it again: net start hours-onoff"},
    // Ended at the limit: what it wrote so far, and the command to try by hand.
    {ServiceEvent::ShutDown, SwitchWord::Off, {End::PassedLimit, 0}, "\r\n\r\nThe computer has been", false,
     "C:\\ProgramData\\hours\\",
     "At the shut-down, onoff OFF C:\\ProgramData\\hours\\ did not end within 30 s and was ended.\r\n"
     "The computer has been\r\n"
     "The record is as its last save left it. To see where the run waits, run it by hand in a Command Prompt run as "
     "administrator:\r\n"
     "  \"C:\\Program Files\\hours\\onoff.exe\" OFF C:\\ProgramData\\hours\\"},
    {ServiceEvent::Start, SwitchWord::On, {End::NotStarted, 2}, "", true, "C:\\ProgramData\\hours\\",
     "At the start of the service, C:\\Program Files\\hours\\onoff.exe could not be started (Windows error 2).\r\n"
     "onoff.exe belongs in the folder of hours_service.exe.\r\n"
     "The service has stopped. Once this is set right, start it again: net start hours-onoff"},
};

TEST(EventTexts, Texts) {
  for (const TextCase& c : TextCases) {
    // The program folder has a blank in its name, so each command to type must show its program in
    // quotes, while the summary of a run that could not start shows the path without them.
    // ServicePlaces holds views, which is fine here because the literals outlive the call.
    ServicePlaces places{"C:\\Program Files\\hours\\", c.DataPath};
    EXPECT_EQ(RunEventText(c.Event, c.Word, c.Outcome, c.Output, c.ServiceStops, places), c.Text) << c.Text;
  }
}

// Checks the status by its numbers first and the way back second; a round trip alone would also
// pass if both functions used the same wrong number.
TEST(EventTexts, ServiceExitsAndBack) {
  struct Case {
    RunOutcome Outcome;
    uint32_t Win32;
    uint32_t Specific;
  };
  // The 2 appears twice on purpose: as an exit code it becomes {1066, 2}, as a system error {2,
  // 0}. Were the two mixed up, a missing program would be read back as a missing pair. The passed
  // limit carries code 0, because its status has no room for another.
  const Case cases[] = {
      {{End::Exited, 0}, 0, 0},
      {{End::Exited, 2}, 1066, 2},
      {{End::Exited, 255}, 1066, 255},
      {{End::PassedLimit, 0}, 1460, 0},
      {{End::NotStarted, 2}, 2, 0},
      {{End::NotStarted, 5}, 5, 0},
  };
  for (const Case& c : cases) {
    ServiceExit exit = ServiceExitOf(c.Outcome);
    EXPECT_EQ(exit.Win32, c.Win32) << c.Win32;
    EXPECT_EQ(exit.Specific, c.Specific) << c.Win32;
    // Both fields must return, since Advice and RunSummary choose by How and then by Code.
    RunOutcome back = OutcomeOfServiceExit(exit);
    EXPECT_EQ(back.How, c.Outcome.How) << c.Win32;
    EXPECT_EQ(back.Code, c.Outcome.Code) << c.Win32;
  }
}

}  // namespace
