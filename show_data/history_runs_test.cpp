// A week of the real programs' runs through the scripted console, on a real
// pair: new_data, onoff's switches (a sleep, a crash's missed switch-off),
// fix_data's edit and a mend each append their line to HOURS.LOG, and
// show_data --history tells that week from it, changing nothing.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "console_script.h"
#include "fix_data.h"
#include "local_time.h"
#include "new_data.h"
#include "onoff.h"
#include "show_data.h"
#include "test_support.h"

namespace {

// Central Europe in 2026: winter time all week.
const std::vector<ZoneChange> Europe = {{0, 60}, {1774746000, 120}, {1792890000, 60}};

struct HistoryWeek : ::testing::Test {
  TempFolder Folder;
  uint8_t BootId = 1;
  int64_t BootStart = 0;

  // A fresh console at a local moment of the boot last begun.
  void At(int day, int hour, int minute) {
    ResetScript();
    Script.Zone = Europe;
    SetScriptClock(2026, 1, day, hour, minute, 0);
    Script.Boot.Id.fill(BootId);
    Script.Boot.StartUtc = BootStart;
  }
  void Boot(int day, int hour, int minute) {
    ++BootId;
    BootStart = LocalMomentUtc(2026, 1, day, hour, minute, 0);
  }
  int Run(void (*program)(), std::vector<std::string> words) {
    int code = RunScripted(program, std::move(words));
    EXPECT_EQ(code, 0) << PrintableTranscript();
    return code;
  }
  std::string Log() const {
    std::optional<Bytes> bytes = ReadFileBytes(Folder / "HOURS.LOG");
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("(none)");
  }
  std::map<std::string, Bytes> Files() const {
    std::map<std::string, Bytes> files;
    for (const auto& entry : std::filesystem::directory_iterator(Folder.Path))
      files[entry.path().filename().string()] = ReadFileBytes(entry.path()).value_or(Bytes{});
    return files;
  }
  std::string Shown() const {
    return std::string(ShowData.Output.Chars, static_cast<size_t>(ShowData.Output.Length)) +
           std::string(ShowHistoryOutput.Chars, static_cast<size_t>(ShowHistoryOutput.Length));
  }
};

TEST_F(HistoryWeek, EverySwitchLogsItsLineAndTheHistoryTellsThem) {
  std::string d = Folder.DataPath();
  Boot(5, 7, 55);
  At(5, 8, 0);
  QueueKeys("Y");
  Run(RunNewData, {d});
  At(5, 16, 30);
  Run(RunOnoff, {"OFF", d});
  Boot(6, 7, 55);
  At(6, 8, 0);
  Run(RunOnoff, {"ON", d});
  At(6, 12, 0);
  Run(RunOnoff, {"OFF", d, "sleep"});
  At(6, 13, 0);
  Run(RunOnoff, {"ON", d, "wake"});
  At(6, 15, 15);
  Run(RunOnoff, {"--seen", d});
  // The boot crashes; the next finds the session it never saw switched off.
  Boot(7, 8, 55);
  At(7, 9, 0);
  Run(RunOnoff, {"ON", d});
  // fix_data adds two hours: the access key, Enter at the seven fields, +2,
  // Enter at the question.
  At(7, 10, 0);
  QueueKeys(std::string(1, AccessCharacter));
  for (int field = 0; field < 7; ++field) QueueLine("");
  QueueLine("+2");
  QueueKeys("\r");
  Run(RunFixData, {d});
  // A save whose HOURS.NEW was whole when it was cut: the next run completes it.
  WriteFileBytes(Folder / "HOURS.NEW", ReadFileBytes(Folder / "HOURS.DAT").value());
  At(7, 18, 0);
  Run(RunOnoff, {"OFF", d});
  EXPECT_EQ(Log(),
            "utc,offset,event,seconds,total_hours\n"
            "2026-01-05T07:00:00Z,+01:00,new,0,0.0000\n"
            "2026-01-05T15:30:00Z,+01:00,off,30600,8.5000\n"
            "2026-01-06T07:00:00Z,+01:00,on,0,8.5000\n"
            "2026-01-06T11:00:00Z,+01:00,sleep,14400,12.5000\n"
            "2026-01-06T12:00:00Z,+01:00,wake,0,12.5000\n"
            "2026-01-06T14:15:00Z,+01:00,missed-off,8100,14.7500\n"
            "2026-01-07T08:00:00Z,+01:00,on,0,14.7500\n"
            "2026-01-07T09:00:00Z,+01:00,edit,7200,16.7500\n"
            "2026-01-07T17:00:00Z,+01:00,mend,0,16.7500\n"
            "2026-01-07T17:00:00Z,+01:00,off,32400,25.7500\n");

  std::map<std::string, Bytes> before = Files();
  At(8, 10, 0);
  EXPECT_EQ(RunScripted(RunShowData, {"--history", "--since", "2026-01-05", "--until", "2026-01-08", d}), 0);
  EXPECT_EQ(ShowData.ExitCode, 0);
  std::string shown = Shown();
  std::string path = Folder.DataPath();
  EXPECT_EQ(shown, path + "HOURS.LOG holds 10 entries since Mon 2026-01-05 08:00,\n" +
                       "when the pair was made.\n"
                       "\n"
                       "Mon 2026-01-05 08:00 a new pair by new_data, with 0.0 hours\n"
                       "               08:00 - 16:30         8 h 30 min  new pair, off\n"
                       "Tue 2026-01-06 08:00 - 12:00         4 h 00 min  on, sleep\n"
                       "               13:00 - 15:15         2 h 15 min  wake, not recorded\n"
                       "Wed 2026-01-07 09:00 - 18:00         9 h 00 min  on, off\n"
                       "               10:00 total edited by fix_data: +2.0 hours, to 16.8\n"
                       "               18:00 the pair mended after an interrupted save\n"
                       "\n"
                       "Days Mon 2026-01-05 to Thu 2026-01-08, local time: # an hour, + half an hour\n"
                       "Mon 2026-01-05    8.5 ########+                  new pair, the log begins\n"
                       "Tue 2026-01-06    6.3 ######+                    1 not recorded, 1 sleep\n"
                       "Wed 2026-01-07    9.0 #########                  2 changes +2.0\n"
                       "Thu 2026-01-08    0.0\n"
                       "\n"
                       "Total: 0.0 hours as the log begins, 25.8 at the end: 25.8 more,\n"
                       "       23.8 worked on these days and +2.0 changed without a session.\n"
                       "Not recorded: 1 switch-off on these days, 1 in the whole log.\n"
                       "HOURS.DAT: 25.8 hours, as the log's last line.\n");
  // A reader: nothing written, nothing mended, no lock file made.
  EXPECT_EQ(Files(), before);
  EXPECT_TRUE(Script.Transcript.empty());
}

}  // namespace
