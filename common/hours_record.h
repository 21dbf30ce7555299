#pragma once
// The one record of HOURS.DAT and HOURS.BAK: 20 bytes, fields in this order
// with no gaps, integers little-endian. It is read and written field by field,
// never by casting this struct.
//
//   0  1  length of Status (1 in every record the programs write)
//   1  1  Status: "a" running, "l" shut off; anything else is a damaged record
//   2  2  Hour      4  2  Minute    6  2  Second    (signed 16-bit)
//   8  2  Day      10  2  Month    12  2  Year      (signed 16-bit, full year)
//  14  6  TotalHours, a Real6

#include <array>
#include <cstdint>

#include "clock_values.h"
#include "real6.h"

constexpr int HoursRecordSize = 20;
using HoursRecordBytes = std::array<uint8_t, HoursRecordSize>;

struct HoursRecord {
  uint8_t StatusLength = 0;  // kept as read, so a rewrite changes no byte the user did not edit
  char Status = 0;
  int16_t Hour = 0, Minute = 0, Second = 0;
  int16_t Day = 0, Month = 0, Year = 0;
  Real6 TotalHours;
};

HoursRecordBytes EncodeHoursRecord(const HoursRecord& record);
HoursRecord DecodeHoursRecord(const HoursRecordBytes& bytes);

// Status compares as a whole text: only a length of 1 and that very character match.
bool StatusIs(const HoursRecord& record, char c);
void SetStatus(HoursRecord& record, char c);  // length 1, the character c

// The stamp takes the clock's date and time; Hundredths and DayOfWeek are not
// stored. Every clock value (the largest is the year 2099) fits its field.
void StampRecord(HoursRecord& record, const ClockValues& clock);

// The record of a fresh pair: the computer running since the clock, no hours.
HoursRecord FreshRecord(const ClockValues& clock);
