/*
 * Checks how the outcome of a run and its captured output become entries for the event log: the
 * cleaned output lines, the ID, the type, the full wording, and the exit that the service reports.
 * A RunReport carries the event, switch word, outcome, output, effect and cause; RunEventText
 * words it as one text, and RunEvents puts findings in the output ahead of it as entries of their
 * own. The heartbeat and the metrics file have their own functions, which also take the earlier
 * state so that a lasting failure is told once. The sample outputs below are shared constants that
 * no test changes, so the tests may run in any order.
 */
#include "event_texts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

namespace {

using End = RunOutcome::End;

// onoff's output into a pipe, byte for byte, as the Linux build writes it.
constexpr const char* TurnedOff =
    "\r\n\r\nThe computer has been turned off at 18:15.30 on 1-4-2026.\r\n\r\nSo far I had41.3 hours of work.\r\n\r\n";
// The numbers follow on from TurnedOff: 41.3 hours before plus the 9 hours of this session give
// the 50.3 shown here.
constexpr const char* WorkedNine =
    "\r\n\r\nThe computer has been working since 8:15.00.\r\n\r\nThat's actually 9 hours !\r\n\r\n\r\n"
    "So far I had50.3 hours of work.\r\n\r\n";
// The bell stands before the first blank, so the blank is still there once the bell is gone; the
// expected texts therefore begin this line with a space.
constexpr const char* NoPair =
    "\r\n\a Invalid path for HOURS.DAT !!!  ( correct would be e.g. \"C:\\TOOLS\\START\\\" )\a\r\n";
// The bell sits directly before the question, and the prompt follows after a single line end. The
// ^C at the end is two printable characters, not a control byte, so it must survive into the event
// text.
constexpr const char* ClockBehind =
    "\r\n\r\nThe computer has been working since 8:15.00.\r\n\r\n\aAre you sure that the time is: 7:15:00 am "
    "5.1.2026 ?\r\nPlease enter \"Y\" or \"N\" : ^C\r\n";
// Four line ends come before the message and bells stand on both sides of it; only the sentence
// between the bells may reach the log.
constexpr const char* NotRunning =
    "\r\n\r\n\r\n\r\n\aError in the \"HOURS.DAT\" file. Please use the tool FIX_DATA !\a\r\n";
// The number in this line matches exit code 101 in the row that uses it, and the advice under it
// repeats that number.
constexpr const char* Stopped = "\r\n\r\nRuntime error 101 at 0000:0163.\r\n";

// OutputLines takes bells out, breaks the text at any line end, drops the lines that hold nothing
// but blanks and joins the rest with CR LF. No line end follows the last line, so the caller can
// append its own advice after one.
TEST(EventTexts, OutputLines) {
  EXPECT_EQ(OutputLines(TurnedOff),
            "The computer has been turned off at 18:15.30 on 1-4-2026.\r\nSo far I had41.3 hours of work.");
  // Unlike the blank lines, a blank at the start of a line that holds text is kept.
  EXPECT_EQ(OutputLines(NoPair), " Invalid path for HOURS.DAT !!!  ( correct would be e.g. \"C:\\TOOLS\\START\\\" )");
  EXPECT_EQ(OutputLines(""), "");
  // A line with only a bell and a line with only three blanks both count as empty, so nothing is
  // left, not even a line end.
  EXPECT_EQ(OutputLines("\r\n\a\r\n   \r\n"), "");
  // A line feed alone, a carriage return alone, and no end after the last line.
  EXPECT_EQ(OutputLines("one\ntwo\rthree"), "one\r\ntwo\r\nthree");
  // Bells inside a line go, blanks stay.
  EXPECT_EQ(OutputLines("  a\ab  \r\n"), "  ab  ");
}

// Exit code 0 is information and 4 a warning; the other exit codes tried are errors. How the run
// ended counts before its code: a run past its limit carries code 0 and is an error all the same.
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
  // The message shows how the run ended and its code as numbers, since the loop alone would not
  // tell which row failed.
  for (const Case& c : cases)
    EXPECT_EQ(EventTypeOf(c.Outcome), c.Type) << static_cast<int>(c.Outcome.How) << " " << c.Outcome.Code;
}

// Short names keep the rows of TextCases readable; they are the three effects a run can have in
// this table.
constexpr ServiceEffect GoesOn = ServiceEffect::GoesOn;
constexpr ServiceEffect Stops = ServiceEffect::Stops;
constexpr ServiceEffect Waits = ServiceEffect::WaitsForClock;

// One row of TextCases. The rows are filled by position, so the order of the fields must not
// change without the rows; Cause comes last with a default, so that only the rows where it matters
// need to name it.
struct TextCase {
  ServiceEvent Event;
  SwitchWord Word;
  RunOutcome Outcome;
  // The raw output as captured, with bells and empty lines, before OutputLines has cleaned it.
  const char* Output;
  // Decides the closing lines: Stops adds how to start the service again, Waits tells what brings
  // the next try, and GoesOn adds nothing.
  ServiceEffect Effect;
  // Ends with a backslash, as the commands in the expected texts repeat it unchanged when it holds
  // no blank.
  const char* DataPath;
  const char* Text;
  PairCause Cause = PairCause::Unknown;
};

const TextCase TextCases[] = {
    {ServiceEvent::Start,
     SwitchWord::On,
     {End::Exited, 0},
     TurnedOff,
     GoesOn,
     "C:\\ProgramData\\hours\\",
     "At the start of the service, onoff ON C:\\ProgramData\\hours\\ ended with exit code 0.\r\n"
     "The computer has been turned off at 18:15.30 on 1-4-2026.\r\n"
     "So far I had41.3 hours of work."},
    {ServiceEvent::ShutDown,
     SwitchWord::Off,
     {End::Exited, 0},
     WorkedNine,
     GoesOn,
     "C:\\ProgramData\\hours\\",
     "At the shut-down, onoff OFF C:\\ProgramData\\hours\\ ended with exit code 0.\r\n"
     "The computer has been working since 8:15.00.\r\n"
     "That's actually 9 hours !\r\n"
     "So far I had50.3 hours of work."},
    // The missing pair: the command that creates it, for the folder as it is.
    {ServiceEvent::Start,
     SwitchWord::On,
     {End::Exited, 2},
     NoPair,
     Stops,
     "C:\\ProgramData\\hours\\",
     "At the start of the service, onoff ON C:\\ProgramData\\hours\\ ended with exit code 2.\r\n"
     " Invalid path for HOURS.DAT !!!  ( correct would be e.g. \"C:\\TOOLS\\START\\\" )\r\n"
     "Neither HOURS.DAT nor HOURS.BAK is in C:\\ProgramData\\hours\\. To create the pair (the count starting from "
     "0) in a Command Prompt run as administrator:\r\n"
     "  \"C:\\Program Files\\hours\\new_data.exe\" C:\\ProgramData\\hours\\\r\n"
     "The service has stopped. Once this is set right, start it again: net start hours-onoff",
     PairCause::PairMissing},
    {ServiceEvent::Resume,
     SwitchWord::On,
     {End::Exited, 2},
     NoPair,
     Stops,
     "D:\\my hours\\",
     "At a wake-up, onoff ON \"D:\\my hours\\\\\" ended with exit code 2.\r\n"
     " Invalid path for HOURS.DAT !!!  ( correct would be e.g. \"C:\\TOOLS\\START\\\" )\r\n"
     "HOURS.DAT cannot be opened in D:\\my hours\\. What show_data finds there in a Command Prompt run as "
     "administrator:\r\n"
     "  \"C:\\Program Files\\hours\\show_data.exe\" \"D:\\my hours\\\\\"\r\n"
     "The service has stopped. Once this is set right, start it again: net start hours-onoff",
     PairCause::Unknown},
    // The clock behind at a start: the service waits for the clock.
    {ServiceEvent::Start,
     SwitchWord::On,
     {End::Exited, 255},
     ClockBehind,
     Waits,
     "C:\\ProgramData\\hours\\",
     "At the start of the service, onoff ON C:\\ProgramData\\hours\\ ended with exit code 255.\r\n"
     "The computer has been working since 8:15.00.\r\n"
     "Are you sure that the time is: 7:15:00 am 5.1.2026 ?\r\n"
     "Please enter \"Y\" or \"N\" : ^C\r\n"
     "The clock is behind the time last recorded, and the service has no keyboard to confirm it. Set the clock right: "
     "the service runs onoff ON again once the clock is set, and at the next wake-up. If the clock is right, the "
     "record "
     "is not: answer the question by hand in a Command Prompt run as administrator:\r\n"
     "  \"C:\\Program Files\\hours\\onoff.exe\" ON C:\\ProgramData\\hours\\\r\n"
     "and mend the record as onoff says; then the service tries again when told:\r\n"
     "  sc control hours-onoff 128\r\n"
     "The service goes on and records nothing until then; a stop meanwhile records nothing either."},
    // Refused at the start: why, and how to set it right.
    {ServiceEvent::Start,
     SwitchWord::On,
     {End::Refused, 0},
     "C:\\ProgramData\\hours\\ may be changed by BUILTIN\\Users (add files).",
     Stops,
     "C:\\ProgramData\\hours\\",
     "At the start of the service, the service refused to run onoff ON C:\\ProgramData\\hours\\.\r\n"
     "C:\\ProgramData\\hours\\ may be changed by BUILTIN\\Users (add files).\r\n"
     "The service runs as the system: only SYSTEM and the Administrators may change what it runs and reads. To set the "
     "programs' folder and the data folder so in a Command Prompt run as administrator:\r\n"
     "  \"C:\\Program Files\\hours\\hours_service.exe\" configure C:\\ProgramData\\hours\\\r\n"
     "A folder above them is yours to set right (README.txt tells how).\r\n"
     "The service has stopped. Once this is set right, start it again: net start hours-onoff"},
    // No keyboard for the clock check: the question as asked, and how to answer it.
    {ServiceEvent::Suspend,
     SwitchWord::Off,
     {End::Exited, 255},
     ClockBehind,
     GoesOn,
     "C:\\ProgramData\\hours\\",
     "Before a sleep, onoff OFF C:\\ProgramData\\hours\\ ended with exit code 255.\r\n"
     "The computer has been working since 8:15.00.\r\n"
     "Are you sure that the time is: 7:15:00 am 5.1.2026 ?\r\n"
     "Please enter \"Y\" or \"N\" : ^C\r\n"
     "The clock is behind the time last recorded, and the service has no keyboard to confirm it. Set the clock right, "
     "or answer the question by hand in a Command Prompt run as administrator:\r\n"
     "  \"C:\\Program Files\\hours\\onoff.exe\" OFF C:\\ProgramData\\hours\\"},
    {ServiceEvent::Stop,
     SwitchWord::Off,
     {End::Exited, 4},
     NotRunning,
     GoesOn,
     "C:\\ProgramData\\hours\\",
     "At the stop of the service, onoff OFF C:\\ProgramData\\hours\\ ended with exit code 4.\r\n"
     "Error in the \"HOURS.DAT\" file. Please use the tool FIX_DATA !\r\n"
     "Mend the record with fix_data in a Command Prompt run as administrator:\r\n"
     "  \"C:\\Program Files\\hours\\fix_data.exe\" C:\\ProgramData\\hours\\"},
    {ServiceEvent::Stop,
     SwitchWord::Off,
     {End::Exited, 6},
     "",
     GoesOn,
     "C:\\ProgramData\\hours\\",
     "At the stop of the service, onoff OFF C:\\ProgramData\\hours\\ ended with exit code 6.\r\n"
     "Another program kept HOURS.DAT and HOURS.BAK for 10 s: nothing was saved."},
    {ServiceEvent::Resume,
     SwitchWord::On,
     {End::Exited, 101},
     Stopped,
     Stops,
     "C:\\ProgramData\\hours\\",
     "At a wake-up, onoff ON C:\\ProgramData\\hours\\ ended with exit code 101.\r\n"
     "Runtime error 101 at 0000:0163.\r\n"
     "A file operation failed: run-time error 101 (README.txt lists the numbers).\r\n"
     "The service has stopped. Once this is set right, start it again: net start hours-onoff"},
    // Ended at the limit: what it wrote so far, and the command to try by hand.
    {ServiceEvent::ShutDown,
     SwitchWord::Off,
     {End::PassedLimit, 0},
     "\r\n\r\nThe computer has been",
     GoesOn,
     "C:\\ProgramData\\hours\\",
     "At the shut-down, onoff OFF C:\\ProgramData\\hours\\ did not end within 30 s and was ended.\r\n"
     "The computer has been\r\n"
     "The record is as its last save left it. To see where the run waits, run it by hand in a Command Prompt run as "
     "administrator:\r\n"
     "  \"C:\\Program Files\\hours\\onoff.exe\" OFF C:\\ProgramData\\hours\\"},
    {ServiceEvent::Start,
     SwitchWord::On,
     {End::NotStarted, 2},
     "",
     Stops,
     "C:\\ProgramData\\hours\\",
     "At the start of the service, C:\\Program Files\\hours\\onoff.exe could not be started (Windows error 2).\r\n"
     "onoff.exe belongs in the folder of hours_service.exe.\r\n"
     "The service has stopped. Once this is set right, start it again: net start hours-onoff"},
};

// Compares whole texts, so a changed word or line end in the advice fails here and the row must be
// changed along with it.
TEST(EventTexts, Texts) {
  for (const TextCase& c : TextCases) {
    // The programs' folder has a blank, so the program in the suggested commands must be quoted
    // even where the data path needs no quotes.
    ServicePlaces places{"C:\\Program Files\\hours\\", c.DataPath};
    RunReport report{c.Event, c.Word, c.Outcome, c.Output, c.Effect, c.Cause};
    EXPECT_EQ(RunEventText(report, places), c.Text) << c.Text;
  }
}

// The outcome must survive the trip through the two numbers of a service exit and back, or the
// reader of a stopped service's status would see another failure than the one that happened.
TEST(EventTexts, ServiceExitsAndBack) {
  struct Case {
    RunOutcome Outcome;
    uint32_t Win32;
    uint32_t Specific;
  };
  // An exit code other than 0 travels as the specific code beside 1066,
  // ERROR_SERVICE_SPECIFIC_ERROR; exit code 2 thus becomes 1066 and 2. A run that was not started
  // passes its Windows error straight on, so the same 2 becomes 2 and 0. The limit is 1460,
  // ERROR_TIMEOUT, and a refusal 5, ERROR_ACCESS_DENIED.
  const Case cases[] = {
      {{End::Exited, 0}, 0, 0},         {{End::Exited, 2}, 1066, 2},  {{End::Exited, 255}, 1066, 255},
      {{End::PassedLimit, 0}, 1460, 0}, {{End::NotStarted, 2}, 2, 0}, {{End::NotStarted, 193}, 193, 0},
      {{End::Refused, 0}, 5, 0},
  };
  for (const Case& c : cases) {
    ServiceExit exit = ServiceExitOf(c.Outcome);
    EXPECT_EQ(exit.Win32, c.Win32) << c.Win32;
    EXPECT_EQ(exit.Specific, c.Specific) << c.Win32;
    // The way back starts from the computed exit, not from the table, so both directions are
    // checked as a pair.
    RunOutcome back = OutcomeOfServiceExit(exit);
    EXPECT_EQ(back.How, c.Outcome.How) << c.Win32;
    EXPECT_EQ(back.Code, c.Outcome.Code) << c.Win32;
  }
}

// After exit code 2, the advice follows what the service found: new_data
// only where nothing of the pair is there, never where a file of it is.
TEST(EventTexts, AdviceAfterTheUnopenedPair) {
  struct Case {
    PairCause Cause;
    uint16_t Id;
    const char* Command;  // the command the advice gives, or empty
  };
  // The run ended with exit code 2 in all these rows; the cause alone picks the ID. It is 200
  // where the folder or the whole pair is missing or the path is no folder, and 202 for the other
  // causes, Unknown included.
  const Case cases[] = {
      {PairCause::FolderMissing, 200,
       "  \"C:\\Program Files\\hours\\hours_service.exe\" configure \"C:\\Hours data\\\\\""},
      {PairCause::NotAFolder, 200, ""},
      {PairCause::PairMissing, 200, "  \"C:\\Program Files\\hours\\new_data.exe\" \"C:\\Hours data\\\\\""},
      {PairCause::DatNotAFile, 202, "  copy /b \"C:\\Hours data\\HOURS.BAK\" \"C:\\Hours data\\HOURS.DAT\""},
      {PairCause::DatHeld, 202, ""},
      {PairCause::DatReadOnly, 202, "  attrib -r \"C:\\Hours data\\HOURS.DAT\""},
      {PairCause::DatDenied, 202, "  icacls \"C:\\Hours data\\HOURS.DAT\" /reset"},
      {PairCause::OpensNow, 202, ""},
      {PairCause::Unknown, 202, "  \"C:\\Program Files\\hours\\show_data.exe\" \"C:\\Hours data\\\\\""},
  };
  // The blank in the data path shows both forms of quoting: the folder itself ends in a doubled
  // backslash before the quote, while a file in it, such as "C:\Hours data\HOURS.DAT", needs no
  // doubling.
  ServicePlaces places{"C:\\Program Files\\hours\\", "C:\\Hours data\\"};
  for (const Case& c : cases) {
    RunReport report{ServiceEvent::Start, SwitchWord::On, {End::Exited, 2}, NoPair, Stops, c.Cause};
    std::string text = RunEventText(report, places);
    // A scoped enum cannot be streamed as it is, so the failure message names the cause by its
    // number.
    std::string name = std::to_string(static_cast<int>(c.Cause));
    EXPECT_EQ(EventIdOf(report), c.Id) << name;
    // Comparing the two truth values checks both directions: new_data must appear for PairMissing
    // and must not appear for any other row, where advice to create a pair could mislead the user
    // about existing files.
    EXPECT_EQ(text.find("new_data") != std::string::npos, c.Cause == PairCause::PairMissing) << name << text;
    // An empty command means that the row asks for no particular command; its ID and the check for
    // new_data still count.
    if (*c.Command) {
      // The line ends on both sides make sure that the command stands on a line of its own, ready
      // to copy. It is not the last line either, since the effect Stops puts its closing sentence
      // after it.
      EXPECT_NE(text.find(std::string("\r\n") + c.Command + "\r\n"), std::string::npos) << text;
    }
  }
}

// After a success the event picks the ID, so a retry or a time change that leads to an ON counts
// as a start, 100. After a failure the outcome picks it. Exit code 2 has no row here because its
// ID depends on the cause, which AdviceAfterTheUnopenedPair covers.
TEST(EventTexts, Ids) {
  struct Case {
    ServiceEvent Event;
    SwitchWord Word;
    RunOutcome Outcome;
    uint16_t Id;
    EventType Type;
  };
  // Exit code 101 and ID 101 are unrelated: a stop that succeeds logs ID 101, while a stop whose
  // run ends with exit code 101 logs 206.
  const Case cases[] = {
      {ServiceEvent::Start, SwitchWord::On, {End::Exited, 0}, 100, EventType::Information},
      {ServiceEvent::TimeChange, SwitchWord::On, {End::Exited, 0}, 100, EventType::Information},
      {ServiceEvent::Retry, SwitchWord::On, {End::Exited, 0}, 100, EventType::Information},
      {ServiceEvent::Stop, SwitchWord::Off, {End::Exited, 0}, 101, EventType::Information},
      {ServiceEvent::ShutDown, SwitchWord::Off, {End::Exited, 0}, 101, EventType::Information},
      {ServiceEvent::Suspend, SwitchWord::Off, {End::Exited, 0}, 102, EventType::Information},
      {ServiceEvent::Resume, SwitchWord::On, {End::Exited, 0}, 103, EventType::Information},
      {ServiceEvent::Stop, SwitchWord::Off, {End::Exited, 4}, 120, EventType::Warning},
      {ServiceEvent::Start, SwitchWord::On, {End::Exited, 1}, 203, EventType::Error},
      {ServiceEvent::Start, SwitchWord::On, {End::Exited, 3}, 203, EventType::Error},
      {ServiceEvent::Resume, SwitchWord::On, {End::Exited, 255}, 204, EventType::Error},
      {ServiceEvent::Stop, SwitchWord::Off, {End::Exited, 6}, 205, EventType::Error},
      {ServiceEvent::Stop, SwitchWord::Off, {End::Exited, 101}, 206, EventType::Error},
      {ServiceEvent::ShutDown, SwitchWord::Off, {End::PassedLimit, 0}, 207, EventType::Error},
      {ServiceEvent::Start, SwitchWord::On, {End::NotStarted, 2}, 208, EventType::Error},
      {ServiceEvent::Start, SwitchWord::On, {End::Refused, 0}, 209, EventType::Error},
  };
  for (const Case& c : cases) {
    // Output, effect and cause are the same in all rows, so the differences in the IDs come from
    // the event, the word and the outcome alone.
    RunReport report{c.Event, c.Word, c.Outcome, "", GoesOn, PairCause::Unknown};
    EXPECT_EQ(EventIdOf(report), c.Id) << c.Id;
    // The type can be reached from the outcome or from the ID. Both must agree, or one entry could
    // be an error by one way and a warning by the other; a new ID needs both functions to know it.
    EXPECT_EQ(EventTypeOf(c.Outcome), c.Type) << c.Id;
    EXPECT_EQ(EventTypeOfId(c.Id), c.Type) << c.Id;
  }
}

// A mend and a switch-off found unrecorded are events of their own, before
// the run's.
TEST(EventTexts, Findings) {
  // One output holds both findings. The times fit together: from 9:12.40 to the last moment seen,
  // 11:17.40, are the 2 hours and 5 minutes that are reported as worked.
  const char* missed =
      "Mended: an interrupted save was completed.\r\n\r\n\r\n"
      "The computer has been working since 1-2-2027, 9:12.40.\r\n\r\n"
      "That's actually 2 hours and 5 minutes !\r\n\r\n"
      "The switch-off was not recorded; last seen working at 11:17.40 on 1-2-2027.\r\n\r\n"
      "So far I had12.3 hours of work.\r\n\r\n";
  ServicePlaces places{"C:\\Program Files\\hours\\", "C:\\ProgramData\\hours\\"};
  RunReport report{ServiceEvent::Start, SwitchWord::On, {End::Exited, 0}, missed, GoesOn, PairCause::Unknown};
  std::vector<EventLogEntry> events = RunEvents(report, places);
  // Stops the test here if the count is wrong, since the lines below index the entries and would
  // read past the end.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].Id, 110);
  EXPECT_EQ(events[0].Type, EventType::Warning);
  // The finding quotes only its own line of the output, under a head line that says which run
  // found it.
  EXPECT_EQ(events[0].Text,
            "At the start of the service, onoff ON C:\\ProgramData\\hours\\ mended the pair first:\r\n"
            "Mended: an interrupted save was completed.");
  EXPECT_EQ(events[1].Id, 111);
  EXPECT_EQ(events[1].Type, EventType::Warning);
  EXPECT_EQ(events[1].Text,
            "At the start of the service, onoff ON C:\\ProgramData\\hours\\ found the last session still running, and "
            "recorded its switch-off at the last moment the computer was seen working (a crash, a power cut, a flat "
            "battery):\r\n"
            "The switch-off was not recorded; last seen working at 11:17.40 on 1-2-2027.");
  // The findings are warnings, but the run itself ended with exit code 0 and keeps its usual ID
  // and type.
  EXPECT_EQ(events[2].Id, 100);
  EXPECT_EQ(events[2].Type, EventType::Information);
  // Searching backwards from position 0 can match only at the very start, so this is a test for
  // the beginning of the text. The line about the mend shows up again here, because the run's own
  // event carries the full cleaned output.
  EXPECT_EQ(
      events[2].Text.rfind("At the start of the service, onoff ON C:\\ProgramData\\hours\\ ended with exit code 0.\r\n"
                           "Mended: an interrupted save was completed.\r\n",
                           0),
      0u);
  // A plain run: its own event alone; a mend alone: two.
  report.Output = TurnedOff;
  // The same report is used again with another output, so the event, word and outcome stay those
  // of a start that succeeded.
  EXPECT_EQ(RunEvents(report, places).size(), 1u);
  report.Output = "Mended: HOURS.DAT was put back from HOURS.BAK.\r\n\r\n\r\nSo far I had1.0 hours of work.\r\n";
  // The wording after "Mended:" differs from the first sample, and the finding must be recognised
  // all the same.
  events = RunEvents(report, places);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].Id, 110);
  EXPECT_EQ(events[1].Id, 100);
}

TEST(EventTexts, Heartbeat) {
  // onoff before --seen: its parameters error, quietly; the real failures tell.
  const char* unknownWord =
      "\r\n\a Invalid path for HOURS.DAT !!!  ( correct would be e.g. \"C:\\TOOLS\\START\\\" )\a\r\n";
  // Exit code 2 again, as with unknownWord; only the output tells a missing pair from an onoff
  // that does not know the word.
  const char* noPair = "onoff --seen: no HOURS.DAT in C:\\ProgramData\\hours\\\r\n";
  struct Case {
    RunOutcome Outcome;
    const char* Output;
    Heartbeat Result;
  };
  // Three rows share exit code 2. With no output or with the parameters error the result is
  // NotKnown, which is not treated as a failure; with a message of --seen itself it is Fails. A
  // run past its limit or one that was not started fails whatever its code.
  const Case cases[] = {
      {{End::Exited, 0}, "", Heartbeat::Works},
      {{End::Exited, 2}, unknownWord, Heartbeat::NotKnown},
      {{End::Exited, 2}, "", Heartbeat::NotKnown},
      {{End::Exited, 2}, noPair, Heartbeat::Fails},
      {{End::Exited, 101}, "onoff --seen: Runtime error 101\r\n", Heartbeat::Fails},
      {{End::Exited, 5}, "", Heartbeat::Fails},
      {{End::PassedLimit, 0}, "", Heartbeat::Fails},
      {{End::NotStarted, 2}, "", Heartbeat::Fails},
  };
  for (const Case& c : cases) EXPECT_EQ(HeartbeatOf(c.Outcome, c.Output), c.Result) << c.Output;

  ServicePlaces places{"C:\\Program Files\\hours\\", "C:\\ProgramData\\hours\\"};
  // A failure is told once, when it begins; the first run that works after it too.
  EventLogEntry failed = HeartbeatEvent(false, Heartbeat::Fails, {End::Exited, 2}, noPair, places);
  // The first argument says whether the heartbeat was failing before this run. Going from working
  // to failing gives 210, an error.
  EXPECT_EQ(failed.Id, 210);
  EXPECT_EQ(failed.Type, EventType::Error);
  EXPECT_EQ(failed.Text.rfind("Every minute, onoff --seen C:\\ProgramData\\hours\\ ended with exit code 2.\r\n"
                              "onoff --seen: no HOURS.DAT in C:\\ProgramData\\hours\\\r\n",
                              0),
            0u);
  // ID 0 means that there is nothing to log. Without it a failure that lasts would add an entry
  // every minute.
  EXPECT_EQ(HeartbeatEvent(true, Heartbeat::Fails, {End::Exited, 2}, noPair, places).Id, 0);
  EventLogEntry again = HeartbeatEvent(true, Heartbeat::Works, {End::Exited, 0}, "", places);
  // Going from failing to working gives 104, so the log shows both ends of the failure.
  EXPECT_EQ(again.Id, 104);
  EXPECT_EQ(again.Text, "Every minute, onoff --seen C:\\ProgramData\\hours\\ works again.");
  EXPECT_EQ(HeartbeatEvent(false, Heartbeat::Works, {End::Exited, 0}, "", places).Id, 0);
  // An onoff that does not know --seen must stay silent from the first run on, not just after one
  // entry.
  EXPECT_EQ(HeartbeatEvent(false, Heartbeat::NotKnown, {End::Exited, 2}, unknownWord, places).Id, 0);
}

// The metrics file is replaced only by a whole text, with line feeds alone.
TEST(EventTexts, Metrics) {
  const char* whole = "# TYPE onoff_running gauge\r\nonoff_running{path=\"C:\\\\hours\\\\\"} 1\r\n# EOF\r\n";
  EXPECT_EQ(WithLineFeeds(whole), "# TYPE onoff_running gauge\nonoff_running{path=\"C:\\\\hours\\\\\"} 1\n# EOF\n");
  // Only the pair CR LF becomes a line feed; a carriage return alone stays, at the end of the text
  // too. OutputLines differs here, as it breaks the line at such a character.
  EXPECT_EQ(WithLineFeeds("a\rb\r\n\r"), "a\rb\n\r");
  struct Case {
    RunOutcome Outcome;
    const char* Text;
    const char* Problem;
  };
  // An empty problem means that the text may replace the file. Neither sign is enough alone: exit
  // code 1 is a problem even with the last line "# EOF" present, and exit code 0 is one without
  // it. An empty text falls under the missing last line.
  const Case cases[] = {
      {{End::Exited, 0}, "onoff_running 1\n# EOF\n", ""},
      // A missing or damaged record is told in the text itself.
      {{End::Exited, 2}, "onoff_record_valid{path=\"\",reason=\"missing\"} 0\n# EOF\n", ""},
      {{End::Exited, 3}, "onoff_record_valid 0\n# EOF\n", ""},
      {{End::Exited, 1},
       "onoff_running 1\n# EOF\n",
       "show_data --openmetrics could not write its text whole (exit code 1)."},
      {{End::Exited, 0},
       "onoff_running 1\n",
       "show_data --openmetrics ended with exit code 0, its text without its last line \"# EOF\"."},
      {{End::Exited, 0},
       "",
       "show_data --openmetrics ended with exit code 0, its text without its last line \"# EOF\"."},
      {{End::PassedLimit, 0}, "", "show_data --openmetrics did not end within 30 s and was ended."},
      {{End::NotStarted, 2}, "", "show_data.exe could not be started (Windows error 2)."},
  };
  for (const Case& c : cases) EXPECT_EQ(MetricsProblem(c.Outcome, c.Text), c.Problem) << c.Text;
  // These four calls cover each pairing of the earlier state with a problem or none. A new problem
  // gives 211, a lasting one 0, the first good write after a failure tells that the file is
  // written again, and a good write after a good one gives 0.
  EXPECT_EQ(MetricsEvent(false, "x", "C:\\m\\hours.prom").Id, 211);
  EXPECT_EQ(MetricsEvent(true, "x", "C:\\m\\hours.prom").Id, 0);
  EXPECT_EQ(MetricsEvent(true, "", "C:\\m\\hours.prom").Text, "The metrics file C:\\m\\hours.prom is written again.");
  EXPECT_EQ(MetricsEvent(false, "", "C:\\m\\hours.prom").Id, 0);
}

// The message table holds a message for every ID, and no other but the one
// of the versions before the IDs.
TEST(EventTexts, MessageTable) {
  std::ifstream mc(HOURS_MESSAGES_MC);
  // Without this stop a file that did not open would look like an empty table and the comparison
  // below would blame the IDs.
  ASSERT_TRUE(mc) << HOURS_MESSAGES_MC;
  // Starts with 1, the one message that the table keeps although EventIds is not asked for it.
  std::set<int> inTable, expected{1};
  // "MessageId=" has 10 characters, so the number begins at position 10: "MessageId=100" yields
  // 100. The search from position 0 accepts the word only at the start of a line, and reading the
  // number ends at the first character that is no digit, such as a carriage return.
  for (std::string line; std::getline(mc, line);)
    if (line.rfind("MessageId=", 0) == 0) inTable.insert(std::stoi(line.substr(10)));
  for (uint16_t id : EventIds) expected.insert(id);
  // Comparing the sets as a whole catches both an ID without a message and a message without an
  // ID, so a new event has to be added to EventIds and to the table together.
  EXPECT_EQ(inTable, expected);
}

}  // namespace
