// The lines of HOURS.LOG: written as the header comment says, read back,
// and what a reader makes of a line that a power cut ended or that is damaged.

#include "switch_log.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Every entry goes through FormatLogLine, is compared byte for byte, and comes back through
// ReadLogLine, so writer and reader cannot drift apart unnoticed. The moments agree with the
// sessions: 1767630729 - 1767600309 is 30420 s, or 8.45 hours, and 12.5 + 8.45 gives 20.95.
TEST(SwitchLog, EveryEventIsWrittenAndReadBack) {
  // An offset of -330 minutes must come out as -05:30: the sign is taken off first, then 330 / 60
  // gives 5 and 330 % 60 gives 30.
  struct {
    LogEntry Entry;
    const char* Line;
  } cases[] = {
      {{1767600309, 60, LogEvent::On, 0, 12.5}, "2026-01-05T08:05:09Z,+01:00,on,0,12.5000\n"},
      {{1767630729, 60, LogEvent::Off, 30420, 20.95}, "2026-01-05T16:32:09Z,+01:00,off,30420,20.9500\n"},
      {{1767630729, 120, LogEvent::Sleep, 1, 0.0003}, "2026-01-05T16:32:09Z,+02:00,sleep,1,0.0003\n"},
      {{0, -330, LogEvent::Wake, 0, 0}, "1970-01-01T00:00:00Z,-05:30,wake,0,0.0000\n"},
      {{4102444799, 0, LogEvent::MissedOff, 86399, 1e9},
       "2099-12-31T23:59:59Z,+00:00,missed-off,86399,1000000000.0000\n"},
      {{1767600309, 60, LogEvent::Mend, 0, 12.5}, "2026-01-05T08:05:09Z,+01:00,mend,0,12.5000\n"},
      {{1767600309, 60, LogEvent::Edit, -7200, -3.25}, "2026-01-05T08:05:09Z,+01:00,edit,-7200,-3.2500\n"},
      {{1767600309, 60, LogEvent::New, 0, 0}, "2026-01-05T08:05:09Z,+01:00,new,0,0.0000\n"},
  };
  for (const auto& c : cases) {
    Text line = FormatLogLine(c.Entry);
    EXPECT_EQ(line.View(), c.Line);
    // The bound that the header promises; Text holds 255 bytes and would not show a longer line.
    EXPECT_LE(line.Length, 80);
    LogEntry back;
    // ReadLogLine wants the line without its line end, so the last byte comes off.
    std::string_view bare = line.View().substr(0, line.Length - 1);
    // An assertion, since a line that is not read leaves back at its defaults and the comparisons
    // below would only add noise.
    ASSERT_EQ(ReadLogLine(bare, true, back), LogLine::Entry) << c.Line;
    EXPECT_EQ(back.Utc, c.Entry.Utc);
    EXPECT_EQ(back.OffsetMinutes, c.Entry.OffsetMinutes);
    EXPECT_EQ(back.Event, c.Entry.Event);
    EXPECT_EQ(back.Seconds, c.Entry.Seconds);
    // Compared in ten-thousandths, the precision that the line keeps, not as raw doubles.
    EXPECT_EQ(LogUnits(back.TotalHours), LogUnits(c.Entry.TotalHours)) << c.Line;
    // Whole but for its line end, as a power cut may leave the last line.
    EXPECT_EQ(ReadLogLine(bare, false, back), LogLine::Entry) << c.Line;
  }
}

TEST(SwitchLog, AReaderTellsCutAndDamagedLinesApart) {
  // Two damaged lines parse in full and fail only on the limits: 4000000000000000 s is above
  // MostSeconds, and 1000000000000 hours is not below MostHours. Nineteen nines already fail in
  // Integer, which takes 18 digits. An event followed by a comma must be a whole name, so "of," is
  // damaged although "of" alone could be a cut "off".
  struct {
    const char* Line;
    bool Ended;
    LogLine Kind;
  } cases[] = {
      {"utc,offset,event,seconds,total_hours", true, LogLine::Header},
      {"", true, LogLine::Blank},
      {"2026-01-05T08:05:09Z,+01:00,on,0,12.5000\r", true, LogLine::Entry},  // a spreadsheet's line end
      {"2026-01-05T08:05:09Z,+01:00,on,0,12.5", true, LogLine::Entry},       // fewer places, written back
      // The start of a line, where a power cut ended its append.
      {"utc,off", true, LogLine::Cut},
      {"2026-01-0", true, LogLine::Cut},
      {"2026-01-05T08:05:09Z,+01", true, LogLine::Cut},
      {"2026-01-05T08:05:09Z,+01:00,missed", true, LogLine::Cut},
      {"2026-01-05T08:05:09Z,+01:00,off,304", true, LogLine::Cut},
      {"2026-01-05T08:05:09Z,+01:00,off,30420,20.9", false, LogLine::Cut},  // at the end: its places cut
      {"2026-01-05T08:05:09Z,+01:00,off,30420,", false, LogLine::Cut},
      // Anything else.
      {"2026-13-05T08:05:09Z,+01:00,on,0,12.5000", true, LogLine::Damaged},
      {"2026-02-29T08:05:09Z,+01:00,on,0,12.5000", true, LogLine::Damaged},
      {"2026-13-05T08:05:09Z,+01", true, LogLine::Damaged},
      {"2026-01-05T08:05:09Z,+24:00,on,0,12.5000", true, LogLine::Damaged},
      {"2026-01-05T08:05:09Z,+01:00,of,0,12.5000", true, LogLine::Damaged},
      {"2026-01-05T08:05:09Z,+01:00,on,0,12.5000,x", true, LogLine::Damaged},
      {"2026-01-05T08:05:09Z,+01:00,on,0,1e3", true, LogLine::Damaged},
      {"2026-01-05T08:05:09Z,+01:00,on,0,12.50001", true, LogLine::Damaged},  // more places than a line has
      {"2026-01-05T08:05:09Z,+01:00,on,x,12.5000", true, LogLine::Damaged},
      {"2026-01-05 08:05:09,+01:00,on,0,12.5000", true, LogLine::Damaged},
      {"2026-01-05T08:05:09Z,+01:00,off,9999999999999999999,12.5000", true, LogLine::Damaged},
      {"2026-01-05T08:05:09Z,+01:00,off,4000000000000000,12.5000", true, LogLine::Damaged},
      {"2026-01-05T08:05:09Z,+01:00,on,0,1000000000000.0000", true, LogLine::Damaged},
      {"hello", true, LogLine::Damaged},
  };
  for (const auto& c : cases) {
    LogEntry entry;
    // A marker that no entry in the table has, so that a write to the entry shows.
    entry.Seconds = 77;
    EXPECT_EQ(ReadLogLine(c.Line, c.Ended, entry), c.Kind) << c.Line;
    if (c.Kind != LogLine::Entry) {
      EXPECT_EQ(entry.Seconds, 77) << c.Line;  // untouched
    }
  }
}

// LogUnitsOfSeconds computes (seconds * 50 + 9) / 18 on the magnitude and puts the sign back: 1 s
// gives 59 / 18 = 3, 2 s give 109 / 18 = 6, and -1 s gives -3.
TEST(SwitchLog, UnitsAreTenThousandthsOfAnHour) {
  struct {
    int64_t Seconds, Units;
  } cases[] = {{0, 0}, {1, 3}, {3600, 10000}, {30420, 84500}, {-7200, -20000}, {2, 6}, {-1, -3}, {18, 50}};
  for (const auto& c : cases) EXPECT_EQ(LogUnitsOfSeconds(c.Seconds), c.Units) << c.Seconds;
  // A decimal such as 20.95 has no exact double, so LogUnits rounds the product; cutting it off
  // could lose a unit.
  EXPECT_EQ(LogUnits(20.95), 209500);
  EXPECT_EQ(LogUnits(-3.25), -32500);
}

}  // namespace
