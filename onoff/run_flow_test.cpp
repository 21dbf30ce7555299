// Whole runs of ONOFF through the scripted console, on a real file pair:
// keys in; the transcript, the exit code and the bytes of both files out.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "calendar.h"
#include "console_script.h"
#include "onoff.h"
#include "run_state.h"
#include "test_support.h"

namespace {

// The expected texts below are spelled out to the byte, because most checks compare whole
// transcripts. A bell stands before and after each of the three failure messages.
const std::string Bell = "\x07";
// Four line ends come before the bell: two that RunOnoff writes once the record is loaded, one
// from FailDamaged and one from FailWith. BadParameters has only the last of them, since it is
// told before anything else is written.
const std::string Damaged =
    "\r\n\r\n\r\n\r\n" + Bell + "Error in the \"HOURS.DAT\" file. Please use the tool FIX_DATA !" + Bell + "\r\n";
const std::string BadParameters =
    "\r\n" + Bell + " Invalid parameters !!!   ( \"ON\" or \"OFF\"  &  maybe path to HOURS.DAT )" + Bell + "\r\n";
// This is compared with the end of a transcript only, because the report, the question about the
// clock and its answer are printed before it.
const std::string Confirmed = "\r\n\r\n" + Bell +
                              "There must be an error in the \"HOURS.DAT\" file. Please use the tool FIX_DATA !" +
                              Bell + "\r\n";

// The figure follows "had" with no blank, as RunOnoff writes it. It is passed as text and not as a
// number, so that a test can state forms such as "12.10" that no usual formatting would give.
std::string Closing(const std::string& figure) { return "\r\nSo far I had" + figure + " hours of work.\r\n\r\n"; }

// The date goes in as month, day, year, the order in which ONOFF prints it. The total passes
// through Real6FromDouble, so an expected record gets the same rounding as a stored one. A
// statusLength of 0 or 2 builds a Status that StatusIs must reject although its first character is
// a valid letter.
HoursRecord Record(char status, int month, int day, int year, int hour, int minute, int second, double total,
                   uint8_t statusLength = 1) {
  HoursRecord r;
  r.StatusLength = statusLength;
  r.Status = status;
  r.Hour = static_cast<int16_t>(hour);
  r.Minute = static_cast<int16_t>(minute);
  r.Second = static_cast<int16_t>(second);
  r.Day = static_cast<int16_t>(day);
  r.Month = static_cast<int16_t>(month);
  r.Year = static_cast<int16_t>(year);
  r.TotalHours = Real6FromDouble(total);
  return r;
}

// The clock of every run: 12-24-1993 17:30:00.
const HoursRecord RunningSince8 = Record('a', 12, 24, 1993, 8, 0, 0, 100);
// It differs from RunningSince8 in the Status alone, so a different result for the two can only
// come from that letter.
const HoursRecord OffSince8 = Record('l', 12, 24, 1993, 8, 0, 0, 100);
const HoursRecord OlderRecord = Record('l', 12, 23, 1993, 7, 0, 0, 90);  // what HOURS.BAK holds

// Each test gets its own folder, but SetUp runs only once per test. A test that makes several runs
// calls Fresh between them: that resets the script and the clock and leaves the files in the
// folder, so a later run starts from what the earlier one left unless the test writes them again.
struct OnoffRun : ::testing::Test {
  TempFolder Folder;
  void SetUp() override { Fresh(); }
  static void Fresh() {
    ResetScript();
    SetScriptClock(1993, 12, 24, 17, 30, 0, 55);
  }
  // Passing std::nullopt for bak writes no HOURS.BAK, but it does not remove one that is in the
  // folder already.
  void WritePair(const HoursRecord& dat, const std::optional<HoursRecord>& bak = OlderRecord) {
    WriteFileBytes(Folder / "HOURS.DAT", RecordBytes(dat));
    if (bak) WriteFileBytes(Folder / "HOURS.BAK", RecordBytes(*bak));
  }
  // The result stays an optional on purpose: an empty one is unequal to any bytes, so comparing it
  // with RecordBytes fails the check and nothing empty is dereferenced.
  std::optional<Bytes> Dat() const { return ReadFileBytes(Folder / "HOURS.DAT"); }
  std::optional<Bytes> Bak() const { return ReadFileBytes(Folder / "HOURS.BAK"); }
  // The folder goes in as the second word, which both RunOnoff and RunSeen take as the data path.
  // Tests that need other words or another path call RunScripted themselves.
  int Run(const std::string& param) { return RunScripted(RunOnoff, {param, Folder.DataPath()}); }
};

// --- the dispatch on the parameter and the stored Status ---

struct DispatchCase {
  const char* Name;
  const char* Param;
  HoursRecord Stored;
  int Code;
  // The whole transcript, so a case also fixes the order of the lines and the number of line ends
  // between them.
  std::string Printed;
  std::optional<HoursRecord> Written;  // the new HOURS.DAT; HOURS.BAK then holds the old one
};

// From 8:00 to the clock's 17:30 is 9.5 hours, so a total of 100 is shown as 109.5 by ON and by
// OFF while running, but only OFF saves it. A Status of "A", an empty one or one of two characters
// matches neither "a" nor "l" and ends with 3 at ON and 4 at OFF. "OffWhileOffIsCode4" gets its 4
// because the stored switch-off is hours old; one of a few seconds ago would be taken as recorded
// already.
const DispatchCase DispatchCases[] = {
    {"OnWhileRunningReportsAndWritesNothing", "ON", RunningSince8, 0,
     "\r\n\r\nThis computer has been working since 8:00.00 already.\r\n\r\nThat's actually 9 hours and 30 minutes "
     "!\r\n\r\n" +
         Closing("109.5"),
     std::nullopt},
    {"OnWhileOffMarksRunning", "ON", OffSince8, 0,
     "\r\n\r\nThe computer has been turned off at 8:00.00.\r\n" + Closing("100.0"),
     Record('a', 12, 24, 1993, 17, 30, 0, 100)},
    {"OnWithUpperCaseStatusIsDamaged", "ON", Record('A', 12, 24, 1993, 8, 0, 0, 100), 3, Damaged, std::nullopt},
    {"OnWithEmptyStatusIsDamaged", "ON", Record('a', 12, 24, 1993, 8, 0, 0, 100, 0), 3, Damaged, std::nullopt},
    {"OnWithStatusOfTwoCharactersIsDamaged", "ON", Record('l', 12, 24, 1993, 8, 0, 0, 100, 2), 3, Damaged,
     std::nullopt},
    {"OnWithOtherStatusIsDamaged", "ON", Record('x', 12, 24, 1993, 8, 0, 0, 100), 3, Damaged, std::nullopt},
    {"OffWhileRunningAddsTheHours", "OFF", RunningSince8, 0,
     "\r\n\r\nThe computer has been working since 8:00.00.\r\n\r\nThat's actually 9 hours and 30 minutes !\r\n\r\n" +
         Closing("109.5"),
     Record('l', 12, 24, 1993, 17, 30, 0, 109.5)},
    {"OffWhileOffIsCode4", "OFF", OffSince8, 4, Damaged, std::nullopt},
    {"OffWithUpperCaseStatusIsCode4", "OFF", Record('A', 12, 24, 1993, 8, 0, 0, 100), 4, Damaged, std::nullopt},
    {"OffWithEmptyStatusIsCode4", "OFF", Record('a', 12, 24, 1993, 8, 0, 0, 100, 0), 4, Damaged, std::nullopt},
};

class Dispatch : public OnoffRun, public ::testing::WithParamInterface<DispatchCase> {};

TEST_P(Dispatch, ReportsWritesAndEnds) {
  const DispatchCase& c = GetParam();
  WritePair(c.Stored);
  EXPECT_EQ(Run(c.Param), c.Code);
  EXPECT_EQ(Script.Transcript, c.Printed) << PrintableTranscript();
  if (c.Written) {
    EXPECT_EQ(Dat(), RecordBytes(*c.Written));
    // After a save the backup is the record as it was before the run, so the pair moves on by one
    // step. Without a save OlderRecord must still be there, which shows that the backup is not
    // touched before the decision is made.
    EXPECT_EQ(Bak(), RecordBytes(c.Stored));
  } else {
    EXPECT_EQ(Dat(), RecordBytes(c.Stored));
    EXPECT_EQ(Bak(), RecordBytes(OlderRecord));
  }
  // The failures in this table are told through FailWith, which pauses once with a delay of 3000.
  // A successful run must not pause at all.
  EXPECT_EQ(Script.Delays, c.Code == 0 ? std::vector<int>{} : std::vector<int>{3000});
  EXPECT_TRUE(Script.DateSets.empty());
  // No stamp in the table lies after the clock, so the question about the time must not come up.
  EXPECT_EQ(Script.KeyWaits, 0);
}

// The Name becomes part of the test's name. GoogleTest wants such names unique and made of
// letters, digits and underscores, so a new case needs a Name of that form.
INSTANTIATE_TEST_SUITE_P(RunOnoff, Dispatch, ::testing::ValuesIn(DispatchCases),
                         [](const auto& test) { return std::string(test.param.Name); });

// --- the parameters ---

struct ParamCase {
  std::vector<std::string> Words;  // "<dir>" stands for the test's folder
  // 2 means that the first word was refused, 0 that the run went through to its closing line.
  int Code;
};

// The first word must be ON or OFF exactly, apart from its case: "ON." and "OFFX" are refused, and
// so is the right word in second place. "ON\t<dir>" is one argument that must come apart into two
// words, while "O\rN" comes apart into "O" and "N" and is refused for its "O". The "\r" in front
// of "\rON" must not count as an empty first word.
const ParamCase ParamCases[] = {
    {{}, 2},
    {{""}, 2},
    {{"O", "<dir>"}, 2},
    {{"ON.", "<dir>"}, 2},
    {{"OFFX", "<dir>"}, 2},
    {{"ONOFF", "<dir>"}, 2},
    {{"<dir>", "ON"}, 2},
    {{"on", "<dir>"}, 0},
    {{"On", "<dir>", "third", "fourth"}, 0},
    {{"oFf", "<dir>"}, 0},
    // A boot script with CR LF line ends: characters 1 to 31 separate words.
    {{"ON\r", "<dir>\r"}, 0},
    {{"OFF", "<dir>\r\n"}, 0},
    {{"ON\t<dir>"}, 0},
    {{"\rON", "<dir>"}, 0},
    {{"O\rN", "<dir>"}, 2},
};

class Parameters : public OnoffRun, public ::testing::WithParamInterface<ParamCase> {};

TEST_P(Parameters, AnyCaseOfOnOrOffAndNothingElse) {
  std::vector<std::string> words = GetParam().Words;
  // The mark is searched for inside the word, not compared with all of it, because some words
  // carry it next to control characters, as "ON\t<dir>" does. The 5 is the length of "<dir>".
  for (std::string& w : words)
    if (size_t at = w.find("<dir>"); at != std::string::npos) w.replace(at, 5, Folder.DataPath());
  // A running record lets both words end with 0: ON reports it and OFF closes it. With an "l"
  // record the OFF cases would end with 4.
  WritePair(RunningSince8);
  EXPECT_EQ(RunScripted(RunOnoff, words), GetParam().Code);
  if (GetParam().Code == 2) {
    // Nothing but the message: the files and the clock are not touched.
    EXPECT_EQ(Script.Transcript, BadParameters);
    EXPECT_EQ(Script.Delays, std::vector<int>{3000});
    EXPECT_EQ(Dat(), RecordBytes(RunningSince8));
  } else {
    // The accepted cases mix ON and OFF, whose reports differ. The closing line is what both have
    // in common.
    EXPECT_NE(Script.Transcript.find("So far I had"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(RunOnoff, Parameters, ::testing::ValuesIn(ParamCases));

// The folder on disk is "data" and the path says "DATA/", so the search must ignore case, while
// the path kept in the state stays as typed. The check of HOURS.BAK shows that the save, and not
// only the load, reached the real folder.
TEST_F(OnoffRun, ThePathIsTakenAsGivenAndFindsTheFilesInAnyCase) {
  std::filesystem::create_directory(Folder / "data");
  WriteFileBytes(Folder / "data" / "HOURS.DAT", RecordBytes(OffSince8));
  WriteFileBytes(Folder / "data" / "HOURS.BAK", RecordBytes(OlderRecord));
  EXPECT_EQ(RunScripted(RunOnoff, {"ON", Folder.DataPath() + "DATA/"}), 0);
  // RunOnoff clears the global state when it starts and not when it ends, so the test can still
  // read what the run used.
  EXPECT_EQ(std::string(Onoff.DataPath.View()), Folder.DataPath() + "DATA/");
  EXPECT_EQ(ReadFileBytes(Folder / "data" / "HOURS.BAK"), RecordBytes(OffSince8));
}

// --- the exit codes that are no dispatch ---

TEST_F(OnoffRun, NoHoursDatIsThePathMessageCode2) {
  EXPECT_EQ(RunScripted(RunOnoff, {"ON", Folder.DataPath() + "missing/"}), 2);
  // Only one line end precedes the bell, because the load fails before RunOnoff writes its two.
  // The exit code is the same as for wrong parameters, so the message is what tells the two
  // failures apart.
  EXPECT_EQ(Script.Transcript, "\r\n" + Bell +
                                   " Invalid path for HOURS.DAT !!!  ( correct would be e.g. \"C:\\TOOLS\\START\\\" )" +
                                   Bell + "\r\n");
  EXPECT_EQ(Script.Delays, std::vector<int>{3000});
}

// The stamp of 18:00 lies half an hour after the clock. Confirming the clock with "y" means the
// record must be wrong, so both words end with 1 and leave the pair alone, even OFF, which would
// otherwise save.
TEST_F(OnoffRun, ClockConfirmedBehindTheStampIsCode1AndWritesNothing) {
  for (const char* param : {"ON", "OFF"}) {
    Fresh();
    HoursRecord later = Record('a', 12, 24, 1993, 18, 0, 0, 100);
    WritePair(later);
    QueueLine("y");
    EXPECT_EQ(Run(param), 1);
    EXPECT_EQ(Dat(), RecordBytes(later));
    EXPECT_EQ(Bak(), RecordBytes(OlderRecord));
    std::string t = Script.Transcript;
    // Without this check a transcript shorter than the expected end would make the unsigned
    // subtraction in the next line wrap round, and substr would throw.
    ASSERT_GE(t.size(), Confirmed.size());
    EXPECT_EQ(t.substr(t.size() - Confirmed.size()), Confirmed);
    EXPECT_EQ(t.find("So far"), std::string::npos);
    EXPECT_TRUE(Script.DateSets.empty());
  }
}

TEST_F(OnoffRun, NoHoursBakIsNothingToEraseAndTheSwitchIsRecorded) {
  for (const char* param : {"ON", "OFF"}) {
    Fresh();
    // Each word gets the Status at which it saves: ON replaces an "l" record and OFF an "a"
    // record.
    HoursRecord stored = std::string(param) == "ON" ? OffSince8 : RunningSince8;
    WritePair(stored, std::nullopt);
    EXPECT_EQ(Run(param), 0);
    EXPECT_NE(Script.Transcript.find("So far"), std::string::npos) << PrintableTranscript();
    EXPECT_EQ(Bak(), RecordBytes(stored));
  }
}

TEST_F(OnoffRun, AShortHoursDatIsError100UnlessHoursBakHoldsARecordToPutBack) {
  Bytes bytes = RecordBytes(RunningSince8);
  // One byte is cut off the record's twenty, so the file exists and can be opened but does not
  // hold a whole record.
  bytes.pop_back();
  WriteFileBytes(Folder / "HOURS.DAT", bytes);
  EXPECT_EQ(Run("OFF"), 100);
  EXPECT_EQ(Script.Transcript.rfind("Runtime error 100 at ", 0), 0u) << PrintableTranscript();
  // With no backup to put back, the short file must stay as found, so that nothing of it is lost
  // to a later repair.
  EXPECT_EQ(Dat(), bytes);
  // Beside a whole HOURS.BAK the run puts it back, says so, and goes on
  // from that record, a running one: OFF records its switch-off.
  WriteFileBytes(Folder / "HOURS.BAK", RecordBytes(RunningSince8));
  ResetScript();
  EXPECT_EQ(Run("OFF"), 0);
  // LoadRecord prints the line about the mending before RunOnoff writes its two line ends, hence
  // this order. The search from position 0 makes it the very start of the transcript.
  EXPECT_EQ(Script.Transcript.rfind("Mended: HOURS.DAT was put back from HOURS.BAK.\r\n\r\n\r\n"
                                    "The computer has been working since 8:00.00.\r\n",
                                    0),
            0u)
      << PrintableTranscript();
  // The record put back is the one that OFF then replaces, so the new backup has the same bytes as
  // the old.
  EXPECT_EQ(Bak(), RecordBytes(RunningSince8));
}

// No line is queued, so the input ends at the question. That is not a failure told through
// FailWith: there is no message and no pause, only the exit code 255 after the prompt's line end.
TEST_F(OnoffRun, NoKeyboardAtTheClockQuestionEndsWith255AndWritesNothing) {
  HoursRecord later = Record('a', 12, 25, 1993, 8, 0, 0, 100);
  WritePair(later);
  EXPECT_EQ(Run("OFF"), 255);
  EXPECT_TRUE(Script.InputEnded);
  EXPECT_TRUE(Script.Delays.empty());
  EXPECT_EQ(Dat(), RecordBytes(later));
  EXPECT_EQ(Bak(), RecordBytes(OlderRecord));
  const std::string end = "Please enter \"Y\" or \"N\" : \r\n";  // nobody pressed Ctrl-C
  EXPECT_EQ(Script.Transcript.substr(Script.Transcript.size() - end.size()), end);
}

// --- whole days ---

TEST_F(OnoffRun, OnThenOffRotatesThePair) {
  // The totals are chosen to be exact in binary: 41.25 plus the 8.75 hours from 8:15 to 17:00
  // gives 50 to the last bit. ON shows 41.3 but must save 41.25; if it saved the rounded figure,
  // the check after OFF would fail.
  HoursRecord evening = Record('l', 12, 23, 1993, 18, 15, 30, 41.25);
  WritePair(evening);
  SetScriptClock(1993, 12, 24, 8, 15, 0);
  EXPECT_EQ(Run("ON"), 0);
  EXPECT_EQ(Script.Transcript,
            "\r\n\r\nThe computer has been turned off at 18:15.30 on 12-23-1993.\r\n" + Closing("41.3"));
  HoursRecord morning = Record('a', 12, 24, 1993, 8, 15, 0, 41.25);
  EXPECT_EQ(Dat(), RecordBytes(morning));
  EXPECT_EQ(Bak(), RecordBytes(evening));

  Fresh();
  SetScriptClock(1993, 12, 24, 17, 0, 0);
  EXPECT_EQ(Run("OFF"), 0);
  EXPECT_EQ(
      Script.Transcript,
      "\r\n\r\nThe computer has been working since 8:15.00.\r\n\r\nThat's actually 8 hours and 45 minutes !\r\n\r\n" +
          Closing("50.0"));
  EXPECT_EQ(Dat(), RecordBytes(Record('l', 12, 24, 1993, 17, 0, 0, 50)));
  EXPECT_EQ(Bak(), RecordBytes(morning));

  // OFF given twice: code 4, the pair as the first OFF left it.
  Fresh();
  // Fresh has put the clock back to 17:30, half an hour after the switch-off saved at 17:00. That
  // is too long ago to count as the same switch-off, so this OFF is refused.
  EXPECT_EQ(Run("OFF"), 4);
  EXPECT_EQ(Dat(), RecordBytes(Record('l', 12, 24, 1993, 17, 0, 0, 50)));
  EXPECT_EQ(Bak(), RecordBytes(morning));
}

// Both figures are worked out from the stored stamp of 8:00: one hour at 9:00 gives 101.0, four
// hours at 12:00 give 104.0. If the first ON saved its figure or its time, the second would come
// out differently.
TEST_F(OnoffRun, OnTwiceShowsMoreTheSecondTimeAndNeverSaves) {
  WritePair(RunningSince8);
  SetScriptClock(1993, 12, 24, 9, 0, 0);
  EXPECT_EQ(Run("ON"), 0);
  EXPECT_NE(Script.Transcript.find(Closing("101.0")), std::string::npos) << PrintableTranscript();
  Fresh();
  SetScriptClock(1993, 12, 24, 12, 0, 0);
  EXPECT_EQ(Run("ON"), 0);
  EXPECT_NE(Script.Transcript.find(Closing("104.0")), std::string::npos) << PrintableTranscript();
  EXPECT_EQ(Dat(), RecordBytes(RunningSince8));
  EXPECT_EQ(Bak(), RecordBytes(OlderRecord));
}

// A clock behind the switch-off at ON (a flat clock battery, a clock reset
// at boot) is asked about: stamped unasked, the next OFF would count the gap.
const std::string AskedAtOn =
    "\r\n\r\nThe computer has been turned off at 8:00.00 on 12-25-1993.\r\n"
    "\r\n" +
    Bell + "Are you sure that the time is: 17:30:00 am 24.12.1993 ?\r\n";

// A "y" here lets the run go on, unlike at a running record, where it ends with code 1: no hours
// are to be counted from a switch-off, so the clock can be taken as it is. The new stamp of 12-24
// is then earlier than the one in the backup.
TEST_F(OnoffRun, OnWhileOffWithTheClockBehindTheSwitchOffAsksAndAConfirmedClockGoesOn) {
  HoursRecord tomorrow = Record('l', 12, 25, 1993, 8, 0, 0, 100);
  WritePair(tomorrow);
  QueueLine("y");
  EXPECT_EQ(Run("ON"), 0);
  EXPECT_EQ(Script.Transcript, AskedAtOn + "Please enter \"Y\" or \"N\" : y\r\n" + Closing("100.0"));
  EXPECT_EQ(Dat(), RecordBytes(Record('a', 12, 24, 1993, 17, 30, 0, 100)));
  EXPECT_EQ(Bak(), RecordBytes(tomorrow));
  EXPECT_TRUE(Script.DateSets.empty());
}

TEST_F(OnoffRun, OnWhileOffWithTheClockBehindTakesTheClockTypedIn) {
  HoursRecord tomorrow = Record('l', 12, 25, 1993, 8, 0, 0, 100);
  WritePair(tomorrow);
  QueueLine("n");
  QueueLine("12-24-93");  // still behind: asked again
  // An empty line keeps the time as it is, so the first answer gives 12-24, 17:30, still before
  // the stamp of 12-25, 8:00. The second gives 12-25, 9:15, which is after it.
  QueueLine("");
  QueueLine("N");
  QueueLine("12-25-93");
  QueueLine("9.15");
  EXPECT_EQ(Run("ON"), 0);
  EXPECT_EQ(Script.Transcript.find(AskedAtOn), 0u) << PrintableTranscript();
  // The date was typed twice and the time once. An empty answer must not set the system clock, so
  // the counts differ.
  EXPECT_EQ(Script.DateSets.size(), 2u);
  EXPECT_EQ(Script.TimeSets.size(), 1u);
  EXPECT_EQ(Dat(), RecordBytes(Record('a', 12, 25, 1993, 9, 15, 0, 100)));
  EXPECT_EQ(Script.Transcript.find("could not be set"), std::string::npos);
}

TEST_F(OnoffRun, OnWhileOffWithTheClockBehindAndNoKeyboardEndsWith255AndWritesNothing) {
  HoursRecord tomorrow = Record('l', 12, 25, 1993, 8, 0, 0, 100);
  WritePair(tomorrow);
  EXPECT_EQ(Run("ON"), 255);
  EXPECT_TRUE(Script.InputEnded);
  EXPECT_EQ(Dat(), RecordBytes(tomorrow));
  EXPECT_EQ(Bak(), RecordBytes(OlderRecord));
  // The question has to come before the save begins. A save that was begun and then given up would
  // leave the files the same but would show in this count.
  EXPECT_EQ(Script.Saves, 0);
}

TEST_F(OnoffRun, OnWhileOffAtTheSameMomentOrAfterAsksNothing) {
  // With the clock at 17:30:01 the stamps are one second before it and equal to it. Only a stamp
  // strictly after the clock may lead to the question.
  for (int second : {0, 1}) {
    Fresh();
    WritePair(Record('l', 12, 24, 1993, 17, 30, second, 100));
    SetScriptClock(1993, 12, 24, 17, 30, 1, 0);
    EXPECT_EQ(Run("ON"), 0);
    EXPECT_EQ(Script.KeyWaits, 0);
  }
}

// The run counts with the typed clock even when the system refuses to take it: 10:00 to 18:00 is 8
// hours, which makes 108. The refusal is told once, after the time was entered, and does not end
// the run.
TEST_F(OnoffRun, AClockThatCannotBeSetIsSaidSoAndTheTypedTimeStillCounts) {
  HoursRecord stored = Record('a', 12, 15, 1993, 10, 0, 0, 100);
  WritePair(stored);
  SetScriptClock(1993, 12, 10, 8, 0, 0);
  Script.ClockSetsRefused = true;
  QueueLine("N");
  QueueLine("12-15-93");
  QueueLine("18.00");
  EXPECT_EQ(Run("OFF"), 0);
  EXPECT_NE(Script.Transcript.find("\r\nNew time (HH.MM.SS): 18.00\r\nThe system clock could not be set !\r\n"
                                   "\r\nThat's actually 8 hours !\r\n"),
            std::string::npos)
      << PrintableTranscript();
  EXPECT_EQ(Dat(), RecordBytes(Record('l', 12, 15, 1993, 18, 0, 0, 108)));
  // Nothing typed, nothing set, and nothing said.
  Fresh();
  // The first OFF has closed the record, so the running one has to be written again.
  WritePair(stored);
  SetScriptClock(1993, 12, 15, 8, 0, 0);
  Script.ClockSetsRefused = true;
  QueueLine("N");
  QueueLine("");
  QueueLine("");
  EXPECT_EQ(Run("OFF"), 255);  // asked again, and no keyboard left
  EXPECT_EQ(Script.Transcript.find("could not be set"), std::string::npos);
}

// The stamp is 12-15, 10:00 and the typed clock 12-15, 18:00, so 8 hours are added to 100. The
// hours, the new stamp and the closing line must all use the typed clock; the old one of 12-10
// would give negative hours.
TEST_F(OnoffRun, OffAfterAClockCorrectionUsesAndStampsTheEnteredClock) {
  HoursRecord stored = Record('a', 12, 15, 1993, 10, 0, 0, 100);
  WritePair(stored);
  SetScriptClock(1993, 12, 10, 8, 0, 0);
  QueueLine("N");
  QueueLine("12-15-93");
  QueueLine("18.00.00,25");  // the hundredths go to the system clock, not into the hours
  EXPECT_EQ(Run("OFF"), 0);
  EXPECT_EQ(Script.Transcript,
            "\r\n\r\nThe computer has been working since 12-15-1993, 10:00.00.\r\n"
            "\r\n" +
                Bell +
                "Are you sure that the time is: 8:00:00 am 10.12.1993 ?\r\n"
                "Please enter \"Y\" or \"N\" : N\r\n"
                "\r\nPlease enter the current date and time.\r\nNew Date (MM-DD-JJ): 12-15-93\r\n"
                "\r\nNew time (HH.MM.SS): 18.00.00,25\r\n"
                "\r\nThat's actually 8 hours !\r\n\r\n" +
                Closing("108.0"));
  HoursRecord written = Record('l', 12, 15, 1993, 18, 0, 0, 108);
  EXPECT_EQ(Dat(), RecordBytes(written));
  EXPECT_EQ(Bak(), RecordBytes(stored));
  ASSERT_EQ(Script.DateSets.size(), 1u);
  EXPECT_EQ(Script.DateSets[0].Year, 1993);
  ASSERT_EQ(Script.TimeSets.size(), 1u);
  EXPECT_EQ(Script.TimeSets[0].Hundredths, 25);
}

TEST_F(OnoffRun, OnWhileRunningWithTheClockBehindAsksAndStillSavesNothing) {
  HoursRecord later = Record('a', 12, 24, 1993, 18, 0, 0, 100);
  WritePair(later);
  QueueLine("n");
  QueueLine("");
  // Keeping the date and typing only the hour gives 12-24, 19:00, one hour after the stamp. The
  // total of 101 is shown but not saved, because ON on a running record only reports.
  QueueLine("19");
  EXPECT_EQ(Run("ON"), 0);
  EXPECT_NE(Script.Transcript.find("That is only 1 hour !"), std::string::npos) << PrintableTranscript();
  EXPECT_NE(Script.Transcript.find(Closing("101.0")), std::string::npos);
  EXPECT_EQ(Dat(), RecordBytes(later));
  EXPECT_EQ(Bak(), RecordBytes(OlderRecord));
  EXPECT_TRUE(Script.DateSets.empty());
  EXPECT_EQ(Script.TimeSets.size(), 1u);
}

// Two records stand one behind the other in HOURS.DAT. The backup must keep all forty bytes, not
// just the record that was read, while the new HOURS.DAT is a single record of twenty bytes again.
TEST_F(OnoffRun, AFortyByteHoursDatLeavesItsBytesInTheBackup) {
  Bytes forty = RecordBytes(OffSince8);
  Bytes tail = RecordBytes(OlderRecord);
  forty.insert(forty.end(), tail.begin(), tail.end());
  WriteFileBytes(Folder / "HOURS.DAT", forty);
  WriteFileBytes(Folder / "HOURS.BAK", tail);
  EXPECT_EQ(Run("ON"), 0);
  EXPECT_EQ(Bak(), forty);
  EXPECT_EQ(Dat()->size(), 20u);
}

// The four years hold one leap day, so they are 1461 days, and 1461 times 24 is 35064. That is
// more than a signed 16-bit number can hold, so the sum must not be made in one.
TEST_F(OnoffRun, YearsOfRunningAreAddedWhole) {
  HoursRecord stored = Record('a', 12, 24, 1989, 17, 30, 0, 0.5);
  WritePair(stored);
  EXPECT_EQ(Run("OFF"), 0);
  EXPECT_NE(Script.Transcript.find("since 12-24-1989, 17:30.00.\r\n\r\nThat's actually 35064 hours !\r\n"),
            std::string::npos)
      << PrintableTranscript();
  EXPECT_EQ(Dat(), RecordBytes(Record('l', 12, 24, 1993, 17, 30, 0, 35064.5)));
}

// --- the closing line ---

struct ClosingCase {
  double Total;
  const char* Line;
};

// The whole hours and the tenths are printed as two separate numbers. In 12.96 the tenths round to
// 10 without a carry into the hours, which gives "12.10". For a negative total each part has its
// own sign: -3.25 gives -3 and, with -2.5 rounded away from zero, another -3.
const ClosingCase ClosingCases[] = {
    {12.96, "So far I had12.10 hours of work."},
    {12.94, "So far I had12.9 hours of work."},
    {12.25, "So far I had12.3 hours of work."},
    {0, "So far I had0.0 hours of work."},
    {-0.5, "So far I had0.-5 hours of work."},
    {-3.25, "So far I had-3.-3 hours of work."},
    {123.56, "So far I had123.6 hours of work."},
    {1099511627776.0, "So far I had1099511627776.0 hours of work."},  // beyond 32 bits: still the true figure
};

class ClosingLine : public OnoffRun, public ::testing::WithParamInterface<ClosingCase> {};

TEST_P(ClosingLine, ShowsTheTotalThenAnEmptyLine) {
  // ON on an "l" record adds no hours, so the figure shown is the stored total and nothing else.
  HoursRecord stored = OffSince8;
  stored.TotalHours = Real6FromDouble(GetParam().Total);
  WritePair(stored);
  EXPECT_EQ(Run("ON"), 0);
  std::string t = Script.Transcript;
  std::string expected = "\r\n" + std::string(GetParam().Line) + "\r\n\r\n";
  ASSERT_GE(t.size(), expected.size());
  EXPECT_EQ(t.substr(t.size() - expected.size()), expected);
  // The record is saved with its total as stored.
  HoursRecord written = Record('a', 12, 24, 1993, 17, 30, 0, 0);
  written.TotalHours = stored.TotalHours;
  EXPECT_EQ(Dat(), RecordBytes(written));
}

INSTANTIATE_TEST_SUITE_P(RunOnoff, ClosingLine, ::testing::ValuesIn(ClosingCases));

TEST_F(OnoffRun, DamagedStatusShowsFourLineEndsBeforeTheBellOnScreen) {
  WritePair(Record('A', 12, 24, 1993, 8, 0, 0, 100));
  EXPECT_EQ(Run("ON"), 3);
  // The bells take up no place on the screen, so the four line ends in Damaged leave rows 1 to 4
  // empty and put the message on row 5.
  for (int row = 1; row <= 4; ++row) EXPECT_EQ(ScreenRow(row), "") << row;
  EXPECT_EQ(ScreenRow(5), "Error in the \"HOURS.DAT\" file. Please use the tool FIX_DATA !");
}

// --- names, and saves that Ctrl-Break cannot break ---

TEST_F(OnoffRun, AFolderNameWithABlankIsOneWord) {
  std::filesystem::create_directory(Folder / "MY HOURS");
  WriteFileBytes(Folder / "MY HOURS" / "HOURS.DAT", RecordBytes(OffSince8));
  WriteFileBytes(Folder / "MY HOURS" / "HOURS.BAK", RecordBytes(OlderRecord));
  // A blank inside an argument must not separate words, whereas a tab or a line end does. If it
  // did, the path would be cut to "my" and the folder would not be found.
  EXPECT_EQ(RunScripted(RunOnoff, {"ON", Folder.DataPath() + "my hours/"}), 0);
  EXPECT_EQ(ReadFileBytes(Folder / "MY HOURS" / "HOURS.BAK"), RecordBytes(OffSince8));
}

TEST_F(OnoffRun, AFolderNameOfMoreThan255BytesIsAnInvalidPath) {
  // Nested folders that exist, so that a cut name would land in one of them.
  std::string path = Folder.DataPath();
  // Each step adds four characters, so a path that starts below 250 ends at 250 to 253. The
  // thirteen of "subdirectory/" then carry it past 255, while all the folders before that one
  // exist and hold a pair.
  while (path.size() < 250) {
    path += "sub/";
    std::filesystem::create_directory(path);
    WriteFileBytes(path + "HOURS.DAT", RecordBytes(OffSince8));
    WriteFileBytes(path + "HOURS.BAK", RecordBytes(OlderRecord));
  }
  path += "subdirectory/";
  ASSERT_GT(path.size(), 255u);
  EXPECT_EQ(RunScripted(RunOnoff, {"ON", path}), 2);
  EXPECT_EQ(Script.Transcript, "\r\n" + Bell +
                                   " Invalid path for HOURS.DAT !!!  ( correct would be e.g. \"C:\\TOOLS\\START\\\" )" +
                                   Bell + "\r\n");
  // Looking only at the exit code would not show a run that changed a pair in one of the folders
  // above, so each file in the tree is compared with what was written there.
  for (auto& entry : std::filesystem::recursive_directory_iterator(Folder.Path)) {
    if (!entry.is_regular_file()) continue;
    EXPECT_EQ(ReadFileBytes(entry.path()),
              RecordBytes(entry.path().filename() == "HOURS.DAT" ? OffSince8 : OlderRecord))
        << entry.path();
  }
}

TEST_F(OnoffRun, ACtrlBreakDuringTheSaveIsHeldAndTheRunEndsAsItWould) {
  for (const char* param : {"ON", "OFF"}) {
    SCOPED_TRACE(param);
    Fresh();
    Script.InterruptAtSave = true;
    WritePair(std::string(param) == "ON" ? OffSince8 : RunningSince8);
    EXPECT_EQ(Run(param), 0);
    EXPECT_NE(Script.Transcript.find("So far I had"), std::string::npos);
    EXPECT_EQ(Script.Transcript.find("^C"), std::string::npos);
    // The two counts together show that the save was begun once and also finished, so a break is
    // held back only for that time.
    EXPECT_EQ(Script.Saves, 1);
    EXPECT_EQ(Script.SavesEnded, 1);
    EXPECT_EQ(Bak(), RecordBytes(std::string(param) == "ON" ? OffSince8 : RunningSince8));
  }
  // A Ctrl-Break before the save is the break, as always: nothing written.
  Fresh();
  WritePair(RunningSince8);
  Script.InterruptPending = true;
  EXPECT_EQ(Run("OFF"), 255);
  EXPECT_EQ(Dat(), RecordBytes(RunningSince8));
  EXPECT_EQ(Script.Saves, 0);
}

}  // namespace

// --- a switch-off that nobody recorded, and the heartbeat ---

namespace {

// The heartbeat as a switch-on of this boot, or of another, leaves it.
RunState Heartbeat(const HoursRecord& switchOn, bool thisBoot, int64_t lastSeenUtc) {
  RunState run;
  run.Valid = true;
  run.Boot = Script.Boot.Id;
  // Inverting one byte makes the identity another boot's and leaves the rest of the heartbeat as
  // it was, so only the comparison of boots can tell the two apart.
  if (!thisBoot) run.Boot[0] ^= 0xFF;
  // The heartbeat belongs to the session that this record began. A test that passes a different
  // record from the one it stores gets a heartbeat that says nothing about the stored session.
  SetRunSession(run, switchOn);
  run.LastSeenUtc = lastSeenUtc;
  return run;
}

void WriteHeartbeat(const TempFolder& folder, const RunState& run) {
  RunSlotBytes slot = EncodeRunSlot(run);
  WriteFileBytes(folder / "HOURS.RUN", Bytes(slot.begin(), slot.end()));
}

// A missing file gives an empty RunState and not a failure, so a caller that needs the file to
// exist must check a field that only a written heartbeat has.
RunState ReadHeartbeat(const TempFolder& folder) {
  std::optional<Bytes> bytes = ReadFileBytes(folder / "HOURS.RUN");
  if (!bytes) return RunState{};
  return DecodeRunFile(bytes->data(), static_cast<int>(bytes->size()));
}

// The order is that of Record, month, day, year, so that a stamp and its moment read alike in the
// tests; SecondsAsIfUtc takes the year first.
int64_t Utc(int month, int day, int year, int hour, int minute, int second) {
  return SecondsAsIfUtc(year, month, day, hour, minute, second);  // the script's zone is UTC
}

}  // namespace

TEST_F(OnoffRun, TheBootAfterAPowerCutCountsTheSessionUpToTheLastMomentSeen) {
  // Switched on at 8:00 in an earlier boot, last seen at 10:05; this boot
  // began at 7:00 on 12-24 (the script's), hours after the cut.
  const HoursRecord switchOn = Record('a', 12, 23, 1993, 8, 0, 0, 100);
  WritePair(switchOn);
  WriteHeartbeat(Folder, Heartbeat(switchOn, false, Utc(12, 23, 1993, 10, 5, 0)));
  EXPECT_EQ(Run("ON"), 0);
  EXPECT_EQ(Script.Transcript,
            "\r\n\r\n"
            "The computer has been working since 12-23-1993, 8:00.00.\r\n"
            "\r\n"
            "That's actually 2 hours and 5 minutes !\r\n"
            "\r\n"
            "The switch-off was not recorded; last seen working at 10:05.00 on 12-23-1993.\r\n" +
                Closing("102.1"))
      << PrintableTranscript();
  // HOURS.BAK holds the switch-off at the last moment seen, HOURS.DAT this
  // boot's switch-on at the clock; the hours without power are not there.
  HoursRecord off = Record('l', 12, 23, 1993, 10, 5, 0, 0);
  // The total is built with the same Real6 steps, 125 minutes divided by 60 and added to 100. The
  // quotient has no exact binary form, so a conversion from a double could differ in the last bit
  // and fail the comparison of bytes.
  off.TotalHours = Real6FromInt(100) + (Real6FromInt(125) / Real6FromInt(60));
  EXPECT_EQ(Bak(), RecordBytes(off));
  HoursRecord on = off;
  SetStatus(on, 'a');
  on.Hour = 17, on.Minute = 30, on.Second = 0, on.Day = 24;
  EXPECT_EQ(Dat(), RecordBytes(on));
  RunState run = ReadHeartbeat(Folder);
  EXPECT_EQ(run.UnrecordedSwitchOffs, 1u);
  // The two moments differ: the first is when this switch-on found the gap, the second the moment
  // at which the lost switch-off was recorded.
  EXPECT_EQ(run.UnrecordedAtUtc, Utc(12, 24, 1993, 17, 30, 0));
  EXPECT_EQ(run.UnrecordedSeenUtc, Utc(12, 23, 1993, 10, 5, 0));
  // The heartbeat must pass to the new session and this boot in the same run. Otherwise the next
  // ON would again see a session of another boot and record a second switch-off.
  EXPECT_TRUE(RunNamesSession(run, on));
  EXPECT_TRUE(IsThisBoot(run.Boot, Script.Boot));
  // A second ON of this boot only reports.
  ResetScript();
  SetScriptClock(1993, 12, 24, 17, 40, 0);
  EXPECT_EQ(Run("ON"), 0);
  EXPECT_NE(Script.Transcript.find("This computer has been working since 17:30.00 already."), std::string::npos)
      << PrintableTranscript();
  EXPECT_EQ(Dat(), RecordBytes(on));
}

TEST_F(OnoffRun, AMissedSwitchOffWithTheClockBehindTheSwitchOnAsksBeforeAnythingIsSaved) {
  // Switched on at 8:00 on 12-25 in another boot; this boot's clock says
  // 12-24, 17:30: neither the cut nor this boot can be placed by it.
  const HoursRecord switchOn = Record('a', 12, 25, 1993, 8, 0, 0, 100);
  WritePair(switchOn);
  const RunState heartbeat = Heartbeat(switchOn, false, Utc(12, 25, 1993, 9, 0, 0));
  WriteHeartbeat(Folder, heartbeat);
  EXPECT_EQ(Run("ON"), 255);  // no keyboard to answer
  EXPECT_TRUE(Script.InputEnded);
  EXPECT_NE(Script.Transcript.find("Are you sure that the time is: 17:30:00 am 24.12.1993 ?"), std::string::npos)
      << PrintableTranscript();
  EXPECT_EQ(Script.Saves, 0);
  EXPECT_EQ(Dat(), RecordBytes(switchOn));
  EXPECT_EQ(Bak(), RecordBytes(OlderRecord));
  // The count in the heartbeat is part of what must not change, since the switch-off has not been
  // recorded yet.
  EXPECT_EQ(ReadHeartbeat(Folder).UnrecordedSwitchOffs, 0u);

  // A clock confirmed as right makes the switch-on one of the future: an
  // error in the file, as at any OFF, and still nothing is saved.
  Fresh();
  QueueLine("y");
  EXPECT_EQ(Run("ON"), 1);
  EXPECT_NE(Script.Transcript.find("There must be an error in the \"HOURS.DAT\" file."), std::string::npos)
      << PrintableTranscript();
  EXPECT_EQ(Script.Saves, 0);
  EXPECT_EQ(Dat(), RecordBytes(switchOn));
}

// The typed clock is 40.5 hours ahead of the old one, which moves the start of this boot from 7:00
// on 12-24 to 23:30 on 12-25. Left where it was, that start would lie before the switch-on and the
// heartbeat of 9:00 could not be used as the end. One hour is counted, so 100 becomes 101.
TEST_F(OnoffRun, AMissedSwitchOffAfterTheClockWasTypedInIsCountedToTheLastMomentSeen) {
  // A crash, then a boot with the clock a day behind: the person types the
  // right clock, and this boot began by it long after the last heartbeat.
  const HoursRecord switchOn = Record('a', 12, 25, 1993, 8, 0, 0, 100);
  WritePair(switchOn);
  WriteHeartbeat(Folder, Heartbeat(switchOn, false, Utc(12, 25, 1993, 9, 0, 0)));
  QueueLine("n");
  QueueLine("12-26-93");
  QueueLine("10.00");
  EXPECT_EQ(Run("ON"), 0);
  EXPECT_NE(Script.Transcript.find("last seen working at 9:00.00 on 12-25-1993."), std::string::npos)
      << PrintableTranscript();
  EXPECT_EQ(Bak(), RecordBytes(Record('l', 12, 25, 1993, 9, 0, 0, 101)));
  EXPECT_EQ(Dat(), RecordBytes(Record('a', 12, 26, 1993, 10, 0, 0, 101)));
  EXPECT_EQ(ReadHeartbeat(Folder).UnrecordedAtUtc, Utc(12, 26, 1993, 10, 0, 0));
}

TEST_F(OnoffRun, TheLastMomentSeenIsNeverBeforeTheSwitchOnNorAfterThisBootBegan) {
  struct Case {
    const char* What;
    int64_t LastSeen;
    const char* SeenLine;  // the moment the switch-off is recorded at
  };
  // The moment is kept between the switch-on and the start of this boot. 6:00 and the missing
  // heartbeat are raised to the switch-on at 8:00, so no hours are added; 9:00 on 12-24 is lowered
  // to 7:00, when this boot began, since the earlier boot cannot have been working after that.
  const Case cases[] = {
      {"a heartbeat older than the switch-on", Utc(12, 23, 1993, 6, 0, 0), "8:00.00 on 12-23-1993"},
      {"no heartbeat since the switch-on", 0, "8:00.00 on 12-23-1993"},
      {"a heartbeat after this boot began", Utc(12, 24, 1993, 9, 0, 0), "7:00.00 on 12-24-1993"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Fresh();
    const HoursRecord switchOn = Record('a', 12, 23, 1993, 8, 0, 0, 100);
    WritePair(switchOn);
    WriteHeartbeat(Folder, Heartbeat(switchOn, false, c.LastSeen));
    EXPECT_EQ(Run("ON"), 0);
    EXPECT_NE(Script.Transcript.find(std::string("last seen working at ") + c.SeenLine + "."), std::string::npos)
        << PrintableTranscript();
  }
}

TEST_F(OnoffRun, ARunningRecordThatNoHeartbeatTiesToAnotherBootIsStillRunning) {
  const HoursRecord switchOn = Record('a', 12, 23, 1993, 8, 0, 0, 100);
  struct Case {
    const char* What;
    std::optional<RunState> Run;
  };
  const Case cases[] = {
      {"no HOURS.RUN: a pair of an older version", std::nullopt},
      {"a heartbeat of this boot", Heartbeat(switchOn, true, Utc(12, 24, 1993, 10, 0, 0))},
      {"a heartbeat of another session", Heartbeat(OlderRecord, false, Utc(12, 23, 1993, 10, 0, 0))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Fresh();
    // Fresh does not empty the folder, so the heartbeat of the case before has to go, or the first
    // kind of case would not be tested wherever it stood in the table. Removing a file that is not
    // there is no error.
    std::filesystem::remove(Folder / "HOURS.RUN");
    WritePair(switchOn);
    if (c.Run) WriteHeartbeat(Folder, *c.Run);
    EXPECT_EQ(Run("ON"), 0);
    EXPECT_EQ(Script.Transcript.rfind("\r\n\r\nThis computer has been working since 12-23-1993, 8:00.00 already.", 0),
              0u)
        << PrintableTranscript();
    EXPECT_EQ(Dat(), RecordBytes(switchOn));
  }
}

TEST_F(OnoffRun, AHeartbeatThatAnotherRunWroteMeanwhileIsOfThisBoot) {
  // Two runs started together: the other read the boot a moment later (on
  // Windows a second more since the boot), took the lock first and wrote
  // its heartbeat; this one's decisions take the boot as read after its
  // load, not the older look from before it.
  const HoursRecord switchOn = Record('a', 12, 24, 1993, 8, 0, 0, 100);
  for (const char* word : {"ON", "--seen"}) {
    SCOPED_TRACE(word);
    Fresh();
    Script.LaterBoot = Script.Boot;
    // One changed bit makes the later look differ from the first. The heartbeat below carries the
    // later one, so a run that still decided by its first look could take the session for another
    // boot's.
    Script.LaterBoot.Id[8] ^= 0x01;
    WritePair(switchOn);
    RunState run = Heartbeat(switchOn, true, Utc(12, 24, 1993, 8, 0, 0));
    run.Boot = Script.LaterBoot.Id;
    WriteHeartbeat(Folder, run);
    EXPECT_EQ(Run(word), 0);
    // The two words show it in different ways: ON must report the session as still running, and
    // --seen must move its last moment to 17:30. A run that took the heartbeat for another boot's
    // would record a switch-off at ON and write nothing at --seen.
    if (std::string_view(word) == "ON")
      EXPECT_EQ(Script.Transcript.rfind("\r\n\r\nThis computer has been working since 8:00.00 already.", 0), 0u)
          << PrintableTranscript();
    else
      EXPECT_EQ(ReadHeartbeat(Folder).LastSeenUtc, Utc(12, 24, 1993, 17, 30, 0)) << "the heartbeat was not written";
    EXPECT_EQ(Dat(), RecordBytes(switchOn));
    EXPECT_EQ(ReadHeartbeat(Folder).UnrecordedSwitchOffs, 0);
  }
}

// There is no HOURS.RUN beforehand, so the switch-on has to create it. Its first last-seen moment
// is the switch-on itself, which gives a power cut before the first --seen a moment to count to.
TEST_F(OnoffRun, EverySwitchOnTiesTheHeartbeatToItsSessionAndThisBoot) {
  WritePair(OffSince8);
  EXPECT_EQ(Run("ON"), 0);
  RunState run = ReadHeartbeat(Folder);
  HoursRecord on = OffSince8;
  SetStatus(on, 'a');
  on.Hour = 17, on.Minute = 30;
  EXPECT_TRUE(RunNamesSession(run, on));
  EXPECT_TRUE(IsThisBoot(run.Boot, Script.Boot));
  EXPECT_EQ(run.LastSeenUtc, Utc(12, 24, 1993, 17, 30, 0));
}

TEST_F(OnoffRun, SeenWritesTheHeartbeatOnlyForARunningSessionOfThisBoot) {
  const HoursRecord thisBoots = Record('a', 12, 24, 1993, 8, 0, 0, 100);  // after the boot began at 7:00
  const HoursRecord earlier = Record('a', 12, 24, 1993, 6, 0, 0, 100);    // before it
  struct Case {
    const char* What;
    HoursRecord Stored;
    std::optional<RunState> Before;
    bool Written;
  };
  // A heartbeat that names the session decides by its boot alone. Without one the stamp decides:
  // 8:00 is after the boot's start at 7:00 and the session is taken over, 6:00 is before it and is
  // left. A record that is shut off ends the run before either is looked at.
  const Case cases[] = {
      {"the heartbeat of this boot's session", thisBoots, Heartbeat(thisBoots, true, Utc(12, 24, 1993, 8, 0, 0)), true},
      {"a session of another boot", thisBoots, Heartbeat(thisBoots, false, Utc(12, 24, 1993, 8, 0, 0)), false},
      {"no heartbeat, switched on since the boot began", thisBoots, std::nullopt, true},
      {"no heartbeat, switched on before the boot began", earlier, std::nullopt, false},
      {"shut off", OffSince8, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Fresh();
    std::filesystem::remove(Folder / "HOURS.RUN");
    WritePair(c.Stored);
    if (c.Before) WriteHeartbeat(Folder, *c.Before);
    // This is empty when there is no file. Comparing it again after the run then also shows that
    // no HOURS.RUN was created.
    std::optional<Bytes> before = ReadFileBytes(Folder / "HOURS.RUN");
    EXPECT_EQ(RunScripted(RunOnoff, {"--seen", Folder.DataPath()}), 0);
    // A --seen that succeeds must print nothing, whether it wrote the heartbeat or not, or each
    // call would leave a line in the journal.
    EXPECT_EQ(Script.Transcript, "");
    EXPECT_TRUE(Script.Delays.empty());
    EXPECT_EQ(Dat(), RecordBytes(c.Stored));
    EXPECT_EQ(Bak(), RecordBytes(OlderRecord));
    RunState run = ReadHeartbeat(Folder);
    if (c.Written) {
      EXPECT_EQ(run.LastSeenUtc, Utc(12, 24, 1993, 17, 30, 0));
      EXPECT_TRUE(RunNamesSession(run, c.Stored));
      EXPECT_TRUE(IsThisBoot(run.Boot, Script.Boot));
    } else {
      EXPECT_EQ(ReadFileBytes(Folder / "HOURS.RUN"), before);
    }
  }
  // No pair: one line for the journal, no bell and no pause.
  Fresh();
  EXPECT_EQ(RunScripted(RunOnoff, {"--seen", Folder.DataPath() + "none/"}), 2);
  EXPECT_EQ(Script.Transcript,
            "onoff --seen: Invalid path for HOURS.DAT !!!  ( correct would be e.g. \"C:\\TOOLS\\START\\\" )\r\n");
  EXPECT_TRUE(Script.Delays.empty());
}

TEST_F(OnoffRun, AnOffJustAfterAnotherOffSaysTheSwitchOffIsRecordedAlready) {
  struct Case {
    const char* What;
    int Second;  // of the stored switch-off at 17:29, the clock at 17:30:00
    int Code;
  };
  // The limit of 10 seconds is included: 17:29:50 is still the same switch-off, 17:29:49 is not.
  // In both outcomes the pair stays as it was, so the first stamp is the one that remains.
  const Case cases[] = {
      {"10 seconds before", 50, 0},
      {"at the same second", 60, 0},  // 17:30:00
      {"11 seconds before", 49, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Fresh();
    HoursRecord off = Record('l', 12, 24, 1993, 17, 29, 0, 100);
    // 60 is only a mark in the table for 17:30:00, because the stamp would need another minute; it
    // is never stored as a second.
    if (c.Second == 60) {
      off.Minute = 30;
    } else {
      off.Second = static_cast<int16_t>(c.Second);
    }
    WritePair(off);
    EXPECT_EQ(Run("OFF"), c.Code);
    if (c.Code == 0) {
      EXPECT_EQ(Script.Transcript, "\r\n\r\nThe switch-off has been recorded already, at " +
                                       std::string(c.Second == 60 ? "17:30.00" : "17:29.50") + ".\r\n" +
                                       Closing("100.0"));
    } else {
      EXPECT_EQ(Script.Transcript, Damaged);
    }
    EXPECT_EQ(Dat(), RecordBytes(off));
    EXPECT_EQ(Bak(), RecordBytes(OlderRecord));
  }
}

TEST_F(OnoffRun, ARecordChangedWhileTheRunWaitedIsLoadedAgainAndTheSwitchRecordedOnIt) {
  // OFF asks about a clock behind the stamp; while the person answers (and
  // corrects the clock to 18:30), fix_data adds 5 hours and moves the stamp
  // back. Nothing of the person's answer is lost, and neither are the 5 hours.
  WritePair(Record('a', 12, 24, 1993, 18, 0, 0, 100));
  HoursRecord edited = Record('a', 12, 24, 1993, 9, 0, 0, 105);
  // The write happens while the question waits for a key, so it falls between the run's load and
  // its save. That is the gap in which the save must notice that HOURS.DAT is no longer the file
  // it read.
  Script.DuringKeyRead = [&] { WriteFileBytes(Folder / "HOURS.DAT", RecordBytes(edited)); };
  QueueLine("N");
  QueueLine("");  // the date as it is
  QueueLine("18.30.00");
  EXPECT_EQ(Run("OFF"), 0);
  const std::string changed = "HOURS.DAT changed meanwhile: the switch is recorded on the new record.\r\n";
  size_t at = Script.Transcript.find(changed);
  ASSERT_NE(at, std::string::npos) << PrintableTranscript();
  // The new report starts right after the line about the change, with no second question: loading
  // again does not read the clock anew, so the typed 18:30 still holds and is after the new stamp.
  // From 9:00 it makes 9.5 hours, and 105 plus 9.5 is 114.5.
  EXPECT_EQ(Script.Transcript.substr(at + changed.size()),
            "The computer has been working since 9:00.00.\r\n\r\nThat's actually 9 hours and 30 minutes !\r\n\r\n" +
                Closing("114.5"))
      << PrintableTranscript();
  // The backup must hold the edited record, the one really replaced, and not the one loaded first;
  // otherwise the edit would survive in neither file as it was made.
  EXPECT_EQ(Bak(), RecordBytes(edited));
}
