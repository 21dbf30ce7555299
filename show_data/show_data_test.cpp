// Whole runs of SHOW_DATA through the scripted console, on real files: the
// three forms, the problems it tells, and that it changes nothing.

#include "show_data.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console_script.h"
#include "run_state.h"
#include "test_support.h"

namespace {

// Running since 8:05:09 on 1-5-2026, 12.5 hours so far.
HoursRecord Running() {
  // Other tests start from this record and change one field, so its values feed many expected
  // texts. 8:05:09 with no zone offset is 1767600309 in seconds since 1970, the stamp the metrics
  // test expects.
  HoursRecord r;
  SetStatus(r, 'a');
  r.Hour = 8, r.Minute = 5, r.Second = 9, r.Day = 5, r.Month = 1, r.Year = 2026;
  // 12.5 is made as 25 / 2 because Real6FromInt takes whole numbers. A half is exact in binary, so
  // the reports can say "exactly 12.5" and the metrics 45000.000 seconds.
  r.TotalHours = Real6FromInt(25) / Real6FromInt(2);
  return r;
}

// Each test has its own temporary folder and a fresh script. A run leaves its exit code and both
// outputs in ShowData, and the next run replaces them, so Out() and Err() have to be looked at
// before another Run().
struct ShowDataRun : ::testing::Test {
  TempFolder Folder;
  void SetUp() override {
    ResetScript();
    // 4 hours 27 minutes is 4.45 hours, or 16020 seconds. With the 12.5 of the record it makes
    // 16.95, a sum chosen at the edge of the rounding to tenths.
    SetScriptClock(2026, 1, 5, 12, 32, 9);  // 4 hours 27 minutes after the stamp
  }
  std::filesystem::path Dat() const { return Folder / "HOURS.DAT"; }
  int Run(std::vector<std::string> words) {
    // The 0 only says that the scripted run itself ended normally. The program's own result is
    // ShowData.ExitCode, which the caller compares.
    EXPECT_EQ(RunScripted(RunShowData, std::move(words)), 0);
    return ShowData.ExitCode;
  }
  // Built from the stored length, so the text needs no closing zero and a zero byte within it
  // would be kept.
  std::string Out() const { return std::string(ShowData.Output.Chars, ShowData.Output.Length); }
  // The text form is read in a console of 80 columns: no line takes the last.
  void ExpectConsoleLines() const {
    std::string out = Out();
    // end is set in the body before the loop's step reads it. A last line without a newline ends
    // at out.size(), which makes at larger than the size and stops the loop.
    for (size_t at = 0, end; at < out.size(); at = end + 1) {
      end = out.find('\n', at);
      if (end == std::string::npos) end = out.size();
      EXPECT_LE(end - at, 79u) << out.substr(at, end - at);
    }
  }
  std::string Err() const { return std::string(ShowData.Errors.Chars, ShowData.Errors.Length); }
};

TEST_F(ShowDataRun, TextOfARunningRecordCountsTheSessionAsOnoffWould) {
  WriteFileBytes(Dat(), RecordBytes(Running()));
  EXPECT_EQ(Run({Folder.DataPath()}), 0);
  // The session of 4.45 hours shows as 4.5. The sum 16.95 shows as 16.10: its tenths, 9.5, round
  // to 10 and stand behind the 16 without a carry into the whole hours.
  EXPECT_EQ(Out(),
            "Status:        running\n"
            "Switched on:   8:05.09 on 1-5-2026\n"
            "Total:         12.5 hours (exactly 12.5)\n"
            "This session:  4.5 hours so far\n"
            "With it:       16.10 hours\n");
  EXPECT_EQ(Err(), "");
  EXPECT_TRUE(Script.Transcript.empty());  // nothing on the PC's screen, no bell, no pause
  EXPECT_TRUE(Script.Delays.empty());
  EXPECT_EQ(ReadFileBytes(Dat()), RecordBytes(Running()));
}

TEST_F(ShowDataRun, TextOfAShutOffRecordHasNoSession) {
  HoursRecord r = Running();
  SetStatus(r, 'l');
  r.Minute = -5;  // an edited record: shown signed, as the reports do
  WriteFileBytes(Dat(), RecordBytes(r));
  EXPECT_EQ(Run({Folder.DataPath()}), 0);
  // The clock of SetUp is later than this stamp, so there is no line about the clock either; the
  // test of a clock behind a shut off record covers that one.
  EXPECT_EQ(Out(),
            "Status:        shut off\n"
            "Switched off:  8:-5.09 on 1-5-2026\n"
            "Total:         12.5 hours (exactly 12.5)\n");
}

TEST_F(ShowDataRun, AClockBehindTheStampIsToldNotAsked) {
  WriteFileBytes(Dat(), RecordBytes(Running()));
  // The first clock is a day earlier but at a later hour, the second on the same day but at an
  // earlier hour. A comparison of the date alone or of the time alone would miss one of them.
  for (auto clock : {std::array<int, 6>{2026, 1, 4, 20, 0, 0}, std::array<int, 6>{2026, 1, 5, 7, 0, 0}}) {
    ResetScript();
    SetScriptClock(clock[0], clock[1], clock[2], clock[3], clock[4], clock[5]);
    EXPECT_EQ(Run({Folder.DataPath()}), 0);
    // The text is compared only up to the bracket, since the clock's values after it differ
    // between the two cases.
    EXPECT_NE(Out().find("This session:  not counted: the clock ("), std::string::npos) << Out();
    ExpectConsoleLines();
    // No key is waited for and neither date nor time is set: a reader reports the clock and leaves
    // it alone.
    EXPECT_EQ(Script.KeyWaits, 0);
    EXPECT_TRUE(Script.DateSets.empty() && Script.TimeSets.empty());
  }
}

TEST_F(ShowDataRun, ProblemsAreToldWithTheirCodes) {
  struct {
    const char* What;
    Bytes File;  // empty: no HOURS.DAT
    // 2 stands for a file that cannot be opened, 3 for one that is there but holds no usable
    // record.
    int Code;
    const char* Text;  // in the output (damaged) or on standard error
  } cases[] = {
      {"no HOURS.DAT", {}, 2, "show_data: HOURS.DAT cannot be opened in \""},
      {"a short file", Bytes{1, 'a', 8, 0, 5, 0, 9}, 3, "HOURS.DAT holds only 7 of the 20 bytes of a record"},
      {"an upper-case Status",
       [] {
         HoursRecord r = Running();
         SetStatus(r, 'A');
         return RecordBytes(r);
       }(),
       3, "Status:        damaged: the Status is \"A\", neither \"a\" (running) nor \"l\" (shut off)\n"},
      {"an empty Status",
       [] {
         HoursRecord r = Running();
         // Only the length changes. The character 'a' stays behind it, which is why the message
         // names the code 97 beside the length 0.
         r.StatusLength = 0;
         return RecordBytes(r);
       }(),
       3, "the Status has the length 0 and the character code 97"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    // The file of the case before would otherwise still be there for a case that needs none.
    std::filesystem::remove(Dat());
    if (!c.File.empty()) WriteFileBytes(Dat(), c.File);
    ResetScript();
    EXPECT_EQ(Run({Folder.DataPath()}), c.Code);
    // Both outputs are joined because the table does not say which of them carries the text: a
    // damaged Status is told in the report, a missing file on standard error.
    EXPECT_NE((Out() + Err()).find(c.Text), std::string::npos) << Out() << Err();
    EXPECT_TRUE(Script.Transcript.empty());
    if (!c.File.empty()) {
      EXPECT_EQ(ReadFileBytes(Dat()), c.File);
    }
  }
}

TEST_F(ShowDataRun, JsonGivesTheSameFacts) {
  WriteFileBytes(Dat(), RecordBytes(Running()));
  EXPECT_EQ(Run({"--json", Folder.DataPath()}), 0);
  std::string path = Folder.DataPath();
  // The whole text is compared, so a change in the order of the keys, the spacing or a null fails
  // here. The long fractions are the exact decimal value of the binary result nearest to hand:
  // 4.45 and 16.95 have no finite binary form, while 12.5 has.
  EXPECT_EQ(Out(),
            "{\n"
            "  \"data_path\": \"" +
                path +
                "\",\n"
                "  \"status\": \"running\",\n"
                "  \"problem\": null,\n"
                "  \"stamp\": {\"year\": 2026, \"month\": 1, \"day\": 5, \"hour\": 8, \"minute\": 5, \"second\": 9},\n"
                "  \"total_hours\": 12.5,\n"
                "  \"total_shown\": \"12.5\",\n"
                "  \"clock_behind_stamp\": false,\n"
                "  \"session_hours\": 4.4500000000116415321826934814453125,\n"
                "  \"hours_so_far\": 16.9500000000116415321826934814453125,\n"
                "  \"hours_so_far_shown\": \"16.10\",\n"
                "  \"problem_reason\": null,\n"
                "  \"mend_pending\": null,\n"
                "  \"last_seen\": null,\n"
                "  \"unrecorded_switch_offs\": 0,\n"
                "  \"unrecorded_switch_off_found\": null,\n"
                "  \"unrecorded_switch_off_last_seen\": null,\n"
                "  \"mends\": 0,\n"
                "  \"mended\": null\n"
                "}\n");
}

TEST_F(ShowDataRun, JsonOfAMissingFileSaysSoAndEscapesThePath) {
  // Characters 1 to 31 separate words: a path never holds them.
  EXPECT_EQ(Run({"--json", Folder.DataPath() + "A\"B\\\xff/"}), 2);
  EXPECT_NE(Out().find("A\\\"B\\\\\\ufffd/\""), std::string::npos) << Out();
  EXPECT_NE(Out().find("\"status\": \"unreadable\",\n  \"problem\": \"HOURS.DAT cannot be opened\",\n"
                       "  \"problem_reason\": \"missing\",\n"),
            std::string::npos)
      << Out();
  // Even on a failure standard output gets its JSON with the problem in it; standard error has the
  // short message besides, here without the path.
  EXPECT_EQ(Err(), "show_data: HOURS.DAT cannot be opened\n");
}

TEST_F(ShowDataRun, MetricsAreGaugesInSeconds) {
  WriteFileBytes(Dat(), RecordBytes(Running()));
  EXPECT_EQ(Run({Folder.DataPath(), "--openmetrics"}), 0);
  std::string out = Out();
  std::string path = Folder.DataPath();
  // The label ends with the space that parts it from the value, so a sample is name, label and
  // number put together.
  std::string label = "{path=\"" + path + "\"} ";
  // Each sample is looked for between two newlines, so a longer name or a number with more digits
  // cannot pass. The values follow from the fixture: 12.5 hours are 45000 seconds, 4.45 hours are
  // 16020.
  for (std::string line :
       {"onoff_record_valid" + label + "1", "onoff_running" + label + "1", "onoff_worked_seconds" + label + "45000.000",
        "onoff_stamp_timestamp_seconds" + label + "1767600309", "onoff_clock_behind_stamp" + label + "0",
        "onoff_session_seconds" + label + "16020.000", std::string("# TYPE onoff_worked_seconds gauge"),
        std::string("# UNIT onoff_worked_seconds seconds")})
    EXPECT_NE(out.find("\n" + line + "\n"), std::string::npos) << line << "\n" << out;
  // OpenMetrics demands this closing line; a reader takes a text without it as cut off.
  EXPECT_EQ(out.substr(out.size() - 6), "# EOF\n");
  // The ending _total belongs to counters in OpenMetrics, and these values are gauges.
  EXPECT_EQ(out.find("_total"), std::string::npos);
  EXPECT_EQ(out.find('\r'), std::string::npos);
}

// What HOURS.RUN tells, and a mend still due, in the three forms.
TEST_F(ShowDataRun, TheHeartbeatAndAMendDueAreShownInEveryForm) {
  WriteFileBytes(Dat(), RecordBytes(Running()));
  HoursRecord saved = Running();
  // One hour later than the stamp in HOURS.DAT, so the output shows which of the two records was
  // read.
  saved.Hour = 9;
  WriteFileBytes(Folder / "HOURS.NEW", RecordBytes(saved));  // a save cut before it was in place
  RunState run;
  run.Valid = true;
  // The four moments all differ, at 3600, 7200, -7200 and 60 seconds from the stamp, so two fields
  // that changed places would show in every form.
  run.LastSeenUtc = 1767600309 + 3600;  // 9:05.09
  run.UnrecordedSwitchOffs = 2;
  run.UnrecordedAtUtc = 1767600309 + 7200;
  run.UnrecordedSeenUtc = 1767600309 - 7200;
  run.Mends = 1;
  run.MendAtUtc = 1767600309 + 60;
  RunSlotBytes slot = EncodeRunSlot(run);
  WriteFileBytes(Folder / "HOURS.RUN", Bytes(slot.begin(), slot.end()));

  EXPECT_EQ(Run({Folder.DataPath()}), 0);
  // The session counts from 9:05:09 of HOURS.NEW: to 12:32:09 it is 3.45 hours, shown as 3.5, and
  // with 12.5 it is 15.95, shown as 15.10.
  EXPECT_EQ(Out(),
            "Status:        running\n"
            "Switched on:   9:05.09 on 1-5-2026\n"  // the record that the next run puts in place
            "Total:         12.5 hours (exactly 12.5)\n"
            "To be mended:  an interrupted save, which the next run completes\n"
            "Last seen:     9:05.09 on 1-5-2026\n"
            "Unrecorded:    2 switch-offs not recorded,\n"
            "               the last found at 10:05.09 on 1-5-2026,\n"
            "               counted to 6:05.09 on 1-5-2026\n"
            "Mended:        1 time, at 8:06.09 on 1-5-2026\n"
            "This session:  3.5 hours so far\n"
            "With it:       15.10 hours\n");
  ExpectConsoleLines();
  EXPECT_EQ(Run({"--json", Folder.DataPath()}), 0);
  // The piece runs to the closing brace, which also fixes "mended" as the last key.
  EXPECT_NE(Out().find("  \"mend_pending\": \"completed\",\n  \"last_seen\": 1767603909,\n"
                       "  \"unrecorded_switch_offs\": 2,\n  \"unrecorded_switch_off_found\": 1767607509,\n"
                       "  \"unrecorded_switch_off_last_seen\": 1767593109,\n"
                       "  \"mends\": 1,\n  \"mended\": 1767600369\n}\n"),
            std::string::npos)
      << Out();
  EXPECT_EQ(Run({"--openmetrics", Folder.DataPath()}), 0);
  std::string label = "{path=\"" + Folder.DataPath() + "\"} ";
  for (std::string line :
       {"onoff_mend_pending" + label + "1", "onoff_last_seen_timestamp_seconds" + label + "1767603909",
        "onoff_unrecorded_switch_offs" + label + "2",
        "onoff_unrecorded_switch_off_timestamp_seconds" + label + "1767607509",
        "onoff_unrecorded_switch_off_last_seen_timestamp_seconds" + label + "1767593109", "onoff_mends" + label + "1",
        "onoff_mend_timestamp_seconds" + label + "1767600369"})
    EXPECT_NE(Out().find("\n" + line + "\n"), std::string::npos) << line << "\n" << Out();
  // A reader mends nothing.
  EXPECT_EQ(ReadFileBytes(Folder / "HOURS.NEW"), RecordBytes(saved));
  // The report showed 9:05.09, yet HOURS.DAT still holds 8:05.09: the pending save was applied to
  // the output only.
  EXPECT_EQ(ReadFileBytes(Dat()), RecordBytes(Running()));
}

TEST_F(ShowDataRun, AnInvalidRecordsMetricCarriesItsReason) {
  struct Case {
    const char* What;
    std::function<void(const TempFolder&)> Make;
    const char* Reason;
  };
  const Case cases[] = {
      {"no HOURS.DAT", [](const TempFolder&) {}, "missing"},
      {"a short HOURS.DAT", [](const TempFolder& f) { WriteFileBytes(f / "HOURS.DAT", Bytes(7, 1)); }, "short"},
      {"a damaged Status",
       [](const TempFolder& f) {
         HoursRecord r = Running();
         SetStatus(r, 'x');
         WriteFileBytes(f / "HOURS.DAT", RecordBytes(r));
       },
       "status"},
      {"a folder anyone may change",
       [](const TempFolder& f) {
         WriteFileBytes(f / "HOURS.DAT", RecordBytes(Running()));
         // The record itself is good here. The run refuses it for the mode of its folder, which
         // lets every user write there.
         chmod(f.Path.c_str(), 0777);
       },
       "folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // A folder for each case, so that neither a file nor the opened mode of one reaches the next.
    TempFolder folder;
    c.Make(folder);
    ResetScript();
    // The exit code is left unchecked, since this table is about the reason in the label.
    Run({"--openmetrics", folder.DataPath()});
    EXPECT_NE(Out().find("onoff_record_valid{path=\"" + folder.DataPath() + "\",reason=\"" + c.Reason + "\"} 0\n"),
              std::string::npos)
        << Out();
  }
}

TEST_F(ShowDataRun, TheClockBehindAShutOffRecordIsExportedToo) {
  HoursRecord r = Running();
  SetStatus(r, 'l');
  WriteFileBytes(Dat(), RecordBytes(r));
  // Takes the place of the clock from SetUp: 7:00 is before the switch-off at 8:05:09.
  SetScriptClock(2026, 1, 5, 7, 0, 0);
  EXPECT_EQ(Run({"--openmetrics", Folder.DataPath()}), 0);
  EXPECT_NE(Out().find("\nonoff_clock_behind_stamp{path=\"" + Folder.DataPath() + "\"} 1\n"), std::string::npos)
      << Out();
  EXPECT_EQ(Run({Folder.DataPath()}), 0);
  // With no session to leave uncounted, a shut off record gets a line of its own for the clock.
  EXPECT_NE(Out().find("Clock:         7:00.00 on 1-5-2026 is behind the switch-off:\n"
                       "               the next switch-on asks about it\n"),
            std::string::npos)
      << Out();
}

TEST_F(ShowDataRun, MetricsLabelOfAFolderNameThatIsNoUtf8IsUtf8) {
  // A scraper refuses the whole file for a label that is not UTF-8.
  std::filesystem::path folder = Folder / "a\xff\"b";
  std::filesystem::create_directory(folder);
  WriteFileBytes(folder / "HOURS.DAT", RecordBytes(Running()));
  // The closing slash is part of a DataPath, as in the paths that Folder.DataPath() gives.
  EXPECT_EQ(Run({"--openmetrics", folder.string() + "/"}), 0);
  std::string path = Folder.DataPath();
  // EF BF BD is U+FFFD in UTF-8. The label holds these bytes themselves, where the JSON form
  // writes an escape; the quote gets its backslash in both.
  EXPECT_NE(Out().find("onoff_running{path=\"" + path + "a\xEF\xBF\xBD\\\"b/\"} 1\n"), std::string::npos) << Out();
  EXPECT_EQ(Out().find('\xff'), std::string::npos);
}

TEST_F(ShowDataRun, MetricsOfADamagedRecordSayOnlyThat) {
  EXPECT_EQ(Run({"--openmetrics", Folder.DataPath()}), 2);
  std::string out = Out();
  EXPECT_NE(out.find("\nonoff_record_valid{path="), std::string::npos) << out;
  // The 0 is followed at once by the end mark, so no other sample comes after it. A made-up 0 for
  // the running state would look like a real reading.
  EXPECT_NE(out.find("\"} 0\n# EOF\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("onoff_running"), std::string::npos);
}

TEST_F(ShowDataRun, SummerTimeCountsTheMomentsBetween) {
  // Europe's autumn change on 10-25-2026: 3:00 summer time is 2:00 winter
  // time. From 1:30 summer time to 3:30 winter time is three hours.
  HoursRecord r = Running();
  r.Hour = 1, r.Minute = 30, r.Second = 0, r.Day = 25, r.Month = 10, r.Year = 2026;
  WriteFileBytes(Dat(), RecordBytes(r));
  // Each entry is a start in UTC seconds and the offset in minutes from then on. 1:30 at 120
  // minutes is 23:30 UTC, 3:30 at 60 minutes is 2:30 UTC: three hours, though the clock faces
  // differ by two.
  Script.Zone = {{0, 60}, {1792890000 - 3600, 120}, {1792890000, 60}};  // the change at 1:00 UTC
  SetScriptClock(2026, 10, 25, 3, 30, 0);
  EXPECT_EQ(Run({Folder.DataPath()}), 0);
  EXPECT_NE(Out().find("This session:  3.0 hours so far"), std::string::npos) << Out();
}

TEST_F(ShowDataRun, AReadOnlyFileIsReadAndALockedPairToo) {
  WriteFileBytes(Dat(), RecordBytes(Running()));
  chmod(Dat().c_str(), 0444);
  EXPECT_EQ(Run({Folder.DataPath()}), 0);
  EXPECT_NE(Out().find("Status:        running"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(Folder / "HOURS.LCK"));  // a reader makes no lock file

  // A reader takes no lock, so another program that keeps it holds no reader up.
  int other = open((Folder / "HOURS.LCK").c_str(), O_RDWR | O_CREAT, 0600);
  // A flock belongs to the open file, not to the process, so this descriptor stands for another
  // program even within the same test.
  ASSERT_EQ(flock(other, LOCK_EX), 0);
  ResetScript();
  EXPECT_EQ(Run({Folder.DataPath(), "--json"}), 0);
  // No delay at all means that the run did not wait and try again for the lock.
  EXPECT_TRUE(Script.Delays.empty());
  close(other);
}

TEST_F(ShowDataRun, AMissingOrShortHoursDatIsLookedAtAgainForHalfASecond) {
  // What a save in progress shows for a moment; believed after 25 looks.
  EXPECT_EQ(Run({Folder.DataPath()}), 2);
  // 25 looks have 24 waits of 20 milliseconds between them, 480 in all.
  EXPECT_EQ(Script.Delays, std::vector<int>(24, 20));
  // One byte less than a record of 20, the longest file that is still too short.
  WriteFileBytes(Dat(), Bytes(19, 0));
  // The delays are counted for each run alone.
  ResetScript();
  EXPECT_EQ(Run({Folder.DataPath()}), 3);
  EXPECT_EQ(Script.Delays, std::vector<int>(24, 20));
  // No folder at all is told at once.
  ResetScript();
  EXPECT_EQ(Run({Folder.DataPath() + "none/"}), 2);
  EXPECT_TRUE(Script.Delays.empty());
}

TEST_F(ShowDataRun, OptionsHelpVersionAndUnknownWords) {
  EXPECT_EQ(Run({"--help"}), 0);
  EXPECT_EQ(Out().find("Usage: show_data [--json | --openmetrics] [DataPath]\n"), 0u);
  ExpectConsoleLines();
  EXPECT_EQ(Run({"--version"}), 0);
  EXPECT_EQ(Out().substr(0, 18), "show_data (hours) ");
  EXPECT_NE(Out().find("MIT"), std::string::npos);
  EXPECT_EQ(Run({"--jsn", Folder.DataPath()}), 2);
  EXPECT_EQ(Err(), "show_data: unknown option --jsn\nTry 'show_data --help'.\n");
  // A wrong option prints nothing on standard output, so a program that reads it gets no
  // half-valid text.
  EXPECT_EQ(Out(), "");
  // "--" ends the options: a folder named like one can be read.
  std::filesystem::create_directory(Folder / "--JSON");
  WriteFileBytes(Folder / "--JSON" / "HOURS.DAT", RecordBytes(Running()));
  auto before = std::filesystem::current_path();
  // The word must begin with "--" to look like an option, which only a relative path can do. The
  // directory belongs to the whole process, so it is put back before the next check.
  std::filesystem::current_path(Folder.Path);
  // The folder is --JSON on disk and --json/ in the command: it is found in spite of the case.
  EXPECT_EQ(Run({"--", "--json/"}), 0);
  std::filesystem::current_path(before);
  // The text form, not JSON, proves that the word was taken as a folder.
  EXPECT_EQ(Out().substr(0, 8), "Status: ");
}

TEST_F(ShowDataRun, OutputThatCannotBeWrittenIsAFailure) {
  WriteFileBytes(Dat(), RecordBytes(Running()));
  EXPECT_EQ(Run({"--openmetrics", Folder.DataPath()}), 0);
  // Linux lets /dev/full be opened but fails each write to it with "No space left on device".
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  std::FILE* err = std::tmpfile();
  // The run before ended with 0; the failed write turns that into 1. So short a text may sit in
  // the stream's buffer, and the failure then appears only when it is flushed.
  EXPECT_EQ(WriteShowOutput(full, err), 1);
  std::rewind(err);
  // All zeros and read one byte short, so the text is closed for the comparison.
  char said[200] = {};
  std::fread(said, 1, sizeof said - 1, err);
  std::fclose(err);
  EXPECT_STREQ(said, "show_data: the output could not be written: No space left on device\n");
  // Written whole, the run's own code stands.
  std::FILE* file = std::tmpfile();
  err = std::tmpfile();
  EXPECT_EQ(Run({"--openmetrics", Folder.DataPath() + "x/"}), 2);
  // The 2 of the missing folder comes through a successful write unchanged.
  EXPECT_EQ(WriteShowOutput(file, err), 2);
  std::fclose(err);
}

}  // namespace
