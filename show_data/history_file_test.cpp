// show_data --history on a folder in memory: HOURS.LOG read whole in its
// chunks, what cannot or may not be read told with its exit code, a missing
// log an empty history, and nothing written, whatever the log holds.

#include <gtest/gtest.h>

#include <string>

#include "console_script.h"
#include "pair_files_memory.h"
#include "show_data.h"
#include "stop_numbers.h"

namespace {

// Takes the text byte for byte, so a log given without a last line end stays without one.
MemoryBytes BytesOf(const std::string& text) { return MemoryBytes(text.begin(), text.end()); }

// The date is the same whatever the caller asks: 16:00 on 5 January 2026. Only the status and the
// total differ between tests.
MemoryBytes RecordOf(char status, double total) {
  HoursRecord r;
  SetStatus(r, status);
  r.Hour = 16, r.Day = 5, r.Month = 1, r.Year = 2026;
  // The total goes in as quarters of an hour: 18.5 becomes 74, and 74 / 4 is 18.5 again in the
  // record's own number type. The cast cuts off anything finer than a quarter, so give only totals
  // that are multiples of 0.25.
  r.TotalHours = Real6FromInt(static_cast<int32_t>(total * 4)) / Real6FromInt(4);
  HoursRecordBytes b = EncodeHoursRecord(r);
  return MemoryBytes(b.begin(), b.end());
}

// One session of 30600 seconds, 8.5 hours, takes the total from 10.0 to 18.5. Tests pair it with
// RecordOf('l', 18.5) so that the record agrees with the log's last line; change one and the other
// must follow.
const std::string Week =
    "utc,offset,event,seconds,total_hours\n"
    "2026-01-05T08:00:00Z,+00:00,on,0,10.0000\n"
    "2026-01-05T16:30:00Z,+00:00,off,30600,18.5000\n";

// Each test starts with an empty folder in memory and the clock at noon on 6 January 2026, the day
// after the session in Week.
struct HistoryRun : ::testing::Test {
  void SetUp() override {
    ResetScript();
    ResetMemoryPair();
    SetScriptClock(2026, 1, 6, 12, 0, 0);
  }
  // Two results are kept apart here: RunScripted's own, which must be 0 even for a refused command
  // line, and the program's exit code, which the caller checks.
  int Run(std::vector<std::string> words) {
    EXPECT_EQ(RunScripted(RunShowData, std::move(words)), 0);
    return ShowData.ExitCode;
  }
  // The record's forms and the history fill separate buffers. Joining them lets a test look in one
  // place, and an empty result proves that neither was written.
  static std::string Out() {
    return std::string(ShowData.Output.Chars, static_cast<size_t>(ShowData.Output.Length)) +
           std::string(ShowHistoryOutput.Chars, static_cast<size_t>(ShowHistoryOutput.Length));
  }
  static std::string Err() { return std::string(ShowData.Errors.Chars, static_cast<size_t>(ShowData.Errors.Length)); }
};

TEST_F(HistoryRun, WhatCannotOrMayNotBeReadIsToldAndNothingIsWritten) {
  struct Case {
    const char* Name;
    MemoryFileOnDisk Log;
    int FailingCall;  // from the start of the run; 0: none
    int Code;
    const char* Said;  // at the start of the output (code 0) or on standard error
  };
  // After the bytes come three flags: read-only, a plain file, another user's. This one is plain
  // but foreign; the fifo below is not plain, so OpenLog stops at its look and opens neither.
  MemoryFileOnDisk others{BytesOf(Week), false, true, true};
  MemoryFileOnDisk fifo{{}, false, false, false};
  const Case cases[] = {
      {"a log to read", MemoryFileOnDisk{BytesOf(Week)}, 0, 0,
       "d/HOURS.LOG holds 2 entries since Mon 2026-01-05 08:00;\n"},
      {"a read-only log", MemoryFileOnDisk{BytesOf(Week), true}, 0, 0, "d/HOURS.LOG holds 2 entries since"},
      {"another user's log, in a folder others may write to", others, 0, 2,
       "show_data: HOURS.LOG belongs to another user, in a folder others may write to: it is not read in \"d/\".\n"},
      {"what is no file", fifo, 0, 2, "show_data: HOURS.LOG is no file: it is not read in \"d/\".\n"},
      {"a read that fails", MemoryFileOnDisk{BytesOf(Week)}, 4, 2,
       "show_data: HOURS.LOG cannot be read (error 152) in \"d/\".\n"},
  };
  // The folder is emptied for each case, so that a log left by the one before cannot be read in
  // its place.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ResetMemoryPair();
    PutMemoryFile(PairName::Dat, RecordOf('l', 18.5));
    PutMemoryFile(PairName::Log, c.Log);
    ResetScript();
    SetScriptClock(2026, 1, 6, 12, 0, 0);
    // The calls: the folder, the look at the log, its open, the first read.
    if (c.FailingCall) FailMemoryCall(c.FailingCall, DriveNotReady);
    EXPECT_EQ(Run({"--history", "d/"}), c.Code);
    if (c.Code == 0) {
      // Found at 0 means the output starts with these words; what follows them is free.
      EXPECT_EQ(Out().find(c.Said), 0u) << Out();
      EXPECT_NE(Out().find("HOURS.DAT: 18.5 hours, as the log's last line."), std::string::npos) << Out();
    } else {
      // A failure is compared whole, and with no output beside it: a history broken off halfway
      // must not be shown as if it were complete.
      EXPECT_EQ(Err(), c.Said);
      EXPECT_EQ(Out(), "");
    }
    EXPECT_EQ(MemoryFile(PairName::Log), c.Log.Bytes);
    EXPECT_EQ(MemoryFile(PairName::Dat), RecordOf('l', 18.5));
    // No other file of the pair may appear, since showing a history neither saves nor mends.
    EXPECT_FALSE(MemoryFile(PairName::Bak) || MemoryFile(PairName::New) || MemoryFile(PairName::Run));
    EXPECT_TRUE(Script.Transcript.empty());
  }
}

TEST_F(HistoryRun, AMissingLogIsAnEmptyHistoryAndAMissingFolderAnError) {
  PutMemoryFile(PairName::Dat, RecordOf('l', 18.5));
  EXPECT_EQ(Run({"--history", "d/"}), 0);
  EXPECT_EQ(Out().find("No d/HOURS.LOG yet: no switch has been logged.\n"), 0u) << Out();
  // Looking for the log must not create it.
  EXPECT_FALSE(MemoryFile(PairName::Log));
  EXPECT_EQ(Run({"--history", "--json", "d/"}), 0);
  EXPECT_NE(Out().find("\"log_found\": false"), std::string::npos) << Out();
  // A folder that cannot be opened is not taken for one without a log: that would give an empty
  // history and exit code 0.
  EXPECT_EQ(Run({"--history", "missing/"}), 2);
  EXPECT_EQ(Err(), "show_data: the folder of HOURS.LOG cannot be opened in \"missing/\".\n");
}

TEST_F(HistoryRun, ALogWithoutAPairIsToldAtOnce) {
  // No record to wait for as for a save under way: no pause at all.
  PutMemoryFile(PairName::Log, BytesOf(Week));
  EXPECT_EQ(Run({"--history", "d/"}), 0);
  // PairFilesPresent finds no HOURS.DAT, HOURS.BAK or HOURS.NEW here, which tells a log on its own
  // from a pair caught in the middle of a save.
  EXPECT_TRUE(Script.Delays.empty());
  EXPECT_NE(Out().find("HOURS.DAT holds no record to compare.\n"), std::string::npos) << Out();
}

TEST_F(HistoryRun, ALongLogIsReadWholeAcrossItsChunks) {
  // Some 70 kB: more than one read, lines across its end; the last cut.
  std::string log = "utc,offset,event,seconds,total_hours\n";
  double total = 0;
  // Starts at 1 for the heading, which is a line but no entry.
  int lines = 1;
  // ReadLines takes 65536 bytes at a time, so 70000 need a second read and use its carried buffer.
  for (int day = 0; log.size() < 70000; ++day) {
    int64_t midnight = 1735689600 + int64_t{day} * 86400;  // from 2025-01-01
    // Two sessions a day, 8 to 12 and 13 to 17, each of 14400 seconds or 4 hours: the first day
    // ends with a total of 8 and 5 lines.
    for (int hour : {8, 13}) {
      LogEntry on{midnight + hour * 3600, 0, LogEvent::On, 0, total};
      total += 4;
      LogEntry off{midnight + (hour + 4) * 3600, 0, LogEvent::Off, 14400, total};
      log += std::string(FormatLogLine(on).View()) + std::string(FormatLogLine(off).View());
      lines += 2;
    }
  }
  log += "2026-12-31T10:00:00Z,+00:00,o";  // a power cut in the append
  PutMemoryFile(PairName::Dat, RecordOf('l', total));
  PutMemoryFile(PairName::Log, BytesOf(log));
  // The clock stands after the last session, so the span from 2025-01-01 up to today holds them
  // all.
  SetScriptClock(2026, 12, 31, 12, 0, 0);
  EXPECT_EQ(Run({"--history", "--json", "--since=2025-01-01", "d/"}), 0);
  // The cut line counts as a line but not as an entry. After one day's sessions that would be 6
  // lines, 4 entries and 1 skipped.
  EXPECT_NE(Out().find("\"lines\": " + std::to_string(lines + 1) + ",\n  \"entries\": " + std::to_string(lines - 1) +
                       ",\n  \"skipped\": 1"),
            std::string::npos)
      << Out().substr(0, 600);
  char expected[64];
  std::snprintf(expected, sizeof expected, "\"worked_hours\": %.4f", total);
  // The log begins at 0 and grows only by sessions, so the hours worked must equal the last total.
  EXPECT_NE(Out().find(expected), std::string::npos) << Out().substr(0, 600);
  EXPECT_NE(Out().find("{\"line\": " + std::to_string(lines + 1) + ", \"problem\": \"cut\"}"), std::string::npos);
}

TEST_F(HistoryRun, TheRecordsFormsNameTheLog) {
  PutMemoryFile(PairName::Dat, RecordOf('l', 18.5));
  PutMemoryFile(PairName::Log, BytesOf(Week));
  EXPECT_EQ(Run({"d/"}), 0);
  EXPECT_EQ(Out(),
            "Status:        shut off\n"
            "Switched off:  16:00.00 on 1-5-2026\n"
            "Total:         18.5 hours (exactly 18.5)\n"
            "Log:           d/HOURS.LOG, switches since 8:00.00 on 1-5-2026\n");
  // A line wider than a console goes on below the label's column.
  EXPECT_EQ(Run({"C:\\ProgramData\\hours\\"}), 0);
  EXPECT_NE(Out().find("Log:           C:\\ProgramData\\hours\\HOURS.LOG,\n"
                       "               switches since 8:00.00 on 1-5-2026\n"),
            std::string::npos)
      << Out();
  EXPECT_EQ(Run({"--json", "d/"}), 0);
  // 1767600000 is 2026-01-05 08:00 UTC, the first entry of Week.
  EXPECT_NE(Out().find("  \"mended\": null,\n  \"log\": {\"path\": \"d/HOURS.LOG\", \"state\": \"read\", \"since\": "
                       "1767600000}\n}\n"),
            std::string::npos)
      << Out();
  // The metrics stay as they were.
  EXPECT_EQ(Run({"--openmetrics", "d/"}), 0);
  EXPECT_EQ(Out().find("HOURS.LOG"), std::string::npos);
  // The first log has only its heading: it is read, but ReadLogStart finds no entry, so since is
  // null just as for the two logs that are not read.
  struct {
    MemoryFileOnDisk Log;
    const char* Line;
    const char* State;
  } cases[] = {
      {MemoryFileOnDisk{BytesOf("utc,offset,event,seconds,total_hours\n")},
       "Log:           d/HOURS.LOG, no switch yet\n", "\"state\": \"read\", \"since\": null"},
      {MemoryFileOnDisk{BytesOf(Week), false, true, true}, "Log:           d/HOURS.LOG is another user's: not read\n",
       "\"state\": \"foreign\", \"since\": null"},
      {MemoryFileOnDisk{{}, false, false, false}, "Log:           d/HOURS.LOG is no file: not read\n",
       "\"state\": \"no file\", \"since\": null"},
  };
  for (const auto& c : cases) {
    ResetMemoryPair();
    PutMemoryFile(PairName::Dat, RecordOf('l', 18.5));
    PutMemoryFile(PairName::Log, c.Log);
    // A log that cannot be used does not fail the record's forms: the code stays 0, where
    // --history ends with 2 for the same log.
    EXPECT_EQ(Run({"d/"}), 0);
    EXPECT_NE(Out().find(c.Line), std::string::npos) << Out();
    EXPECT_EQ(Run({"--json", "d/"}), 0);
    EXPECT_NE(Out().find(c.State), std::string::npos) << Out();
  }
  // Without a log, the forms are as they were before there was one.
  ResetMemoryPair();
  PutMemoryFile(PairName::Dat, RecordOf('l', 18.5));
  EXPECT_EQ(Run({"d/"}), 0);
  EXPECT_EQ(Out().find("Log:"), std::string::npos);
  EXPECT_EQ(Run({"--json", "d/"}), 0);
  EXPECT_EQ(Out().find("\"log\""), std::string::npos);
}

TEST_F(HistoryRun, OptionsOfTheHistoryAndTheirRefusals) {
  PutMemoryFile(PairName::Dat, RecordOf('l', 18.5));
  PutMemoryFile(PairName::Log, BytesOf(Week));
  // In the row for a single day, the hours are the log's growth, 18.5 - 10.0 = 8.5, with no change
  // beside them. The refusals cover bad values, a value left out, an empty span and options that
  // do not go together.
  struct {
    std::vector<std::string> Words;
    int Code;
    const char* Said;  // the start of the output, or standard error
  } cases[] = {
      {{"--history", "--by", "week", "d/"}, 0, "d/HOURS.LOG holds 2 entries"},
      {{"d/", "--by=month", "--history", "--csv"}, 0, "from,to,length_hours,"},
      {{"--history", "--since", "2026-01-05", "--until", "2026-01-05", "--csv", "d/"},
       0,
       "from,to,length_hours,logged,hours,changes,total_hours,running_hours,sessions,sleeps,not_recorded\n"
       "2026-01-05,2026-01-05,24.0000,1,8.5000,0.0000,18.5000,0.0000,1,0,0\n"},
      {{"--history", "--by", "year", "d/"}, 2, "show_data: --by takes day, week or month, not \"year\"\n"},
      {{"--history", "--by"}, 2, "show_data: --by takes day, week or month\n"},
      {{"--history", "--since", "5.1.2026", "d/"},
       2,
       "show_data: --since takes a date as YYYY-MM-DD, not \"5.1.2026\"\n"},
      {{"--history", "--until=2026-02-30", "d/"},
       2,
       "show_data: --until takes a date as YYYY-MM-DD, not \"2026-02-30\"\n"},
      {{"--history", "--since", "2026-02-01", "d/"},
       2,
       "show_data: --since 2026-02-01 is after today, 2026-01-06: no day to show.\n"},
      {{"--csv", "d/"}, 2, "show_data: --by, --since, --until and --csv go with --history\n"},
      {{"--history", "--openmetrics", "d/"},
       2,
       "show_data: --history is shown as text, --json or --csv, not --openmetrics\n"},
  };
  for (const auto& c : cases) {
    // Names the case by its first two words, so every row needs at least two.
    SCOPED_TRACE(c.Words[0] + " " + c.Words[1]);
    EXPECT_EQ(Run(c.Words), c.Code);
    if (c.Code == 0) {
      EXPECT_EQ(Out().find(c.Said), 0u) << Out();
    } else {
      EXPECT_EQ(Err().find(c.Said), 0u) << Err();
      EXPECT_EQ(Out(), "");
    }
  }
}

}  // namespace
