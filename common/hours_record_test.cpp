// The 20-byte record: field by field, little-endian, the Status length byte
// kept as it was read.

#include "hours_record.h"

#include <gtest/gtest.h>

namespace {

// The total comes in as a whole HoursRecordBytes only so that a row can write its bytes as a
// braced list; the first six are used, and entries left out are zero.
HoursRecord MakeRecord(uint8_t statusLength, char status, int16_t hour, int16_t minute, int16_t second, int16_t day,
                       int16_t month, int16_t year, HoursRecordBytes totalFrom) {
  HoursRecord r;
  r.StatusLength = statusLength;
  r.Status = status;
  r.Hour = hour;
  r.Minute = minute;
  r.Second = second;
  r.Day = day;
  r.Month = month;
  r.Year = year;
  for (int i = 0; i < 6; ++i) r.TotalHours.Bytes[i] = totalFrom[i];
  return r;
}

// Each row is used in both directions, so Record and Bytes must describe each other completely: a
// byte that no field holds would pass neither test.
struct EncodingCase {
  const char* What;
  HoursRecord Record;
  HoursRecordBytes Bytes;
};

// The year shows the byte order: 1993 is 0x07C9 and stands as C9 07. In the row of distinct bytes,
// two swapped fields or a wrong offset cannot cancel out.
const EncodingCase EncodingCases[] = {
    {"a running record, total 3600",
     MakeRecord(1, 'a', 8, 15, 30, 24, 12, 1993, {0x8C, 0, 0, 0, 0, 0x61}),
     {0x01, 'a', 8, 0, 15, 0, 30, 0, 24, 0, 12, 0, 0xC9, 0x07, 0x8C, 0, 0, 0, 0, 0x61}},
    {"every byte of every field distinct",
     MakeRecord(1, 'l', 0x0102, 0x0304, 0x0506, 0x0708, 0x090A, 0x0B0C, {0x81, 0x11, 0x22, 0x33, 0x44, 0x55}),
     {0x01, 'l',  0x02, 0x01, 0x04, 0x03, 0x06, 0x05, 0x08, 0x07,
      0x0A, 0x09, 0x0C, 0x0B, 0x81, 0x11, 0x22, 0x33, 0x44, 0x55}},
    {"negative values",
     MakeRecord(1, 'a', -1, -2, -32768, -256, 32767, -1993, {0x81, 0, 0, 0, 0, 0x80}),
     {0x01, 'a', 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x80, 0x00, 0xFF, 0xFF, 0x7F, 0x37, 0xF8, 0x81, 0, 0, 0, 0, 0x80}},
    {"an empty Status keeps its length byte 0",
     MakeRecord(0, 'a', 0, 0, 0, 0, 0, 0, {}),
     {0x00, 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"a damaged length byte is kept",
     MakeRecord(0xFF, 'A', 23, 59, 59, 31, 12, 2099, {0x00, 0xDE, 0xAD, 0xBE, 0xEF, 0x01}),
     {0xFF, 'A', 23, 0, 59, 0, 59, 0, 31, 0, 12, 0, 0x33, 0x08, 0x00, 0xDE, 0xAD, 0xBE, 0xEF, 0x01}},
};

// HoursRecord declares no comparison, so a new field must be added here too or the decoding test
// will not notice it. EXPECT lets the remaining fields be reported after a mismatch.
void ExpectSameRecord(const HoursRecord& a, const HoursRecord& b) {
  EXPECT_EQ(a.StatusLength, b.StatusLength);
  EXPECT_EQ(a.Status, b.Status);
  EXPECT_EQ(a.Hour, b.Hour);
  EXPECT_EQ(a.Minute, b.Minute);
  EXPECT_EQ(a.Second, b.Second);
  EXPECT_EQ(a.Day, b.Day);
  EXPECT_EQ(a.Month, b.Month);
  EXPECT_EQ(a.Year, b.Year);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(a.TotalHours.Bytes[i], b.TotalHours.Bytes[i]) << "TotalHours byte " << i;
}

TEST(HoursRecord, EncodesFieldByFieldLittleEndian) {
  for (const EncodingCase& c : EncodingCases) EXPECT_EQ(EncodeHoursRecord(c.Record), c.Bytes) << c.What;
}

TEST(HoursRecord, DecodesEveryField) {
  for (const EncodingCase& c : EncodingCases) {
    // A failure inside ExpectSameRecord points at that helper's line; the trace adds which row was
    // being decoded.
    SCOPED_TRACE(c.What);
    ExpectSameRecord(DecodeHoursRecord(c.Bytes), c.Record);
  }
}

TEST(HoursRecord, AnyTwentyBytesComeBackUnchanged) {
  // A rewrite must change no byte the user did not edit, whatever was stored.
  HoursRecordBytes bytes;
  // Falls by 13 from 240 and wraps once at the end: index 18 gives 6, index 19 gives -7, stored as
  // 249. The 20 bytes all differ, and the length byte 240 is not one that SetStatus would write.
  for (int i = 0; i < HoursRecordSize; ++i) bytes[i] = static_cast<uint8_t>(0xF0 - 13 * i);
  EXPECT_EQ(EncodeHoursRecord(DecodeHoursRecord(bytes)), bytes);
}

TEST(HoursRecord, StatusMatchesOnlyTheWholeText) {
  struct Case {
    uint8_t Length;
    char Status;
    bool IsA, IsL;
  };
  // The right letter with a length of 0, 2 or 255 must still fail, as must the right length with a
  // capital letter.
  const Case cases[] = {
      {1, 'a', true, false},  {1, 'l', false, true},  {1, 'A', false, false}, {1, 'L', false, false},
      {0, 'a', false, false}, {0, 'l', false, false}, {2, 'a', false, false}, {255, 'l', false, false},
  };
  for (const Case& c : cases) {
    HoursRecord r;
    r.StatusLength = c.Length;
    r.Status = c.Status;
    // Without the cast to int the length would print as a character, not as a number.
    EXPECT_EQ(StatusIs(r, 'a'), c.IsA) << int(c.Length) << " " << c.Status;
    EXPECT_EQ(StatusIs(r, 'l'), c.IsL) << int(c.Length) << " " << c.Status;
  }
}

TEST(HoursRecord, SetStatusMakesAOneCharacterText) {
  // Starting from lengths 0, 1 and 7 and from another letter shows that both fields are
  // overwritten, whatever they held. The encoded bytes are checked as well, since they are what
  // gets stored.
  for (uint8_t before : {uint8_t{0}, uint8_t{1}, uint8_t{7}}) {
    HoursRecord r;
    r.StatusLength = before;
    r.Status = 'A';
    SetStatus(r, 'l');
    EXPECT_EQ(r.StatusLength, 1);
    EXPECT_TRUE(StatusIs(r, 'l'));
    EXPECT_EQ(EncodeHoursRecord(r)[0], 1);
    EXPECT_EQ(EncodeHoursRecord(r)[1], 'l');
  }
}

}  // namespace
