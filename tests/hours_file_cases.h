#pragma once
// What the tests of the four file operations share on every platform: the
// messages and stop lines they expect, three records told apart by name, and
// the operations as runs of a scripted program on one path and record.

#include <cstdint>
#include <cstdio>
#include <string>

#include "hours_file.h"
#include "hours_record.h"
#include "text.h"

namespace {

const std::string LongInvalidPath =
    "\r\n\x07 Invalid path for HOURS.DAT !!!  ( correct would be e.g. \"C:\\TOOLS\\START\\\" )\x07\r\n";
const std::string ShortInvalidPath = "\r\n\x07 Invalid path for HOURS.DAT !!!\x07\r\n";

inline std::string StopLine(int number, uint16_t place) {
  char line[48];
  std::snprintf(line, sizeof line, "Runtime error %03d at 0000:%04X.\r\n", number, place);
  return line;
}

inline HoursRecord MakeRecord(char status, int16_t hour, int16_t day, uint8_t totalByte) {
  HoursRecord r;
  SetStatus(r, status);
  r.Hour = hour;
  r.Minute = 15;
  r.Second = 30;
  r.Day = day;
  r.Month = 12;
  r.Year = 1993;
  r.TotalHours.Bytes[0] = 0x8C;
  r.TotalHours.Bytes[5] = totalByte;
  return r;
}

// Three records that a test tells apart by name: what HOURS.BAK holds at the
// start ("old"), what HOURS.DAT holds ("cur"), what an operation writes ("new").
const HoursRecord OldRecord = MakeRecord('l', 7, 22, 0x11);
const HoursRecord CurRecord = MakeRecord('a', 8, 23, 0x22);
const HoursRecord NewRecord = MakeRecord('l', 9, 24, 0x33);

// The operation a run performs, on the path and record below.
Text PathUnderTest;
HoursRecord RecordUnderTest;
inline void Load() { LoadHoursFile(PathUnderTest, RecordUnderTest); }
inline void Save() { SaveWithBackup(PathUnderTest, RecordUnderTest); }
inline void Rewrite() { RewriteHoursFile(PathUnderTest, RecordUnderTest); }
inline void Create() { CreateHoursFiles(PathUnderTest, RecordUnderTest); }

}  // namespace
