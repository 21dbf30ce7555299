/*
 * Converts a record between its struct and its 20 stored bytes, and sets its status and time
 * stamp. Both directions spell out the same offsets, so a change to one must be mirrored in the
 * other. Neither judges the values it copies: a damaged status passes through, and a caller finds
 * it with StatusIs.
 */
#include "hours_record.h"

#include <cstring>

namespace {

void PutInt16(HoursRecordBytes& bytes, int offset, int16_t value) {
  // The unsigned copy keeps the bit pattern, so a negative value splits into plain bytes: -2
  // becomes 0xFFFE and is stored as FE FF.
  uint16_t u = static_cast<uint16_t>(value);
  bytes[offset] = static_cast<uint8_t>(u & 0xFF);
  bytes[offset + 1] = static_cast<uint8_t>(u >> 8);
}

int16_t GetInt16(const HoursRecordBytes& bytes, int offset) {
  // Both bytes widen to int before the shift, and the last cast brings the sign back: 37 F8 gives
  // 0xF837, which reads as -1993.
  return static_cast<int16_t>(static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8)));
}

}  // namespace

HoursRecordBytes EncodeHoursRecord(const HoursRecord& record) {
  HoursRecordBytes bytes{};
  bytes[0] = record.StatusLength;
  bytes[1] = static_cast<uint8_t>(record.Status);
  PutInt16(bytes, 2, record.Hour);
  PutInt16(bytes, 4, record.Minute);
  PutInt16(bytes, 6, record.Second);
  PutInt16(bytes, 8, record.Day);
  PutInt16(bytes, 10, record.Month);
  PutInt16(bytes, 12, record.Year);
  std::memcpy(&bytes[14], record.TotalHours.Bytes, 6);
  return bytes;
}

HoursRecord DecodeHoursRecord(const HoursRecordBytes& bytes) {
  HoursRecord record;
  record.StatusLength = bytes[0];
  record.Status = static_cast<char>(bytes[1]);
  record.Hour = GetInt16(bytes, 2);
  record.Minute = GetInt16(bytes, 4);
  record.Second = GetInt16(bytes, 6);
  record.Day = GetInt16(bytes, 8);
  record.Month = GetInt16(bytes, 10);
  record.Year = GetInt16(bytes, 12);
  std::memcpy(record.TotalHours.Bytes, &bytes[14], 6);
  return record;
}

bool StatusIs(const HoursRecord& record, char c) { return record.StatusLength == 1 && record.Status == c; }

void SetStatus(HoursRecord& record, char c) {
  record.StatusLength = 1;
  record.Status = c;
}

void StampRecord(HoursRecord& record, const ClockValues& clock) {
  record.Hour = static_cast<int16_t>(clock.Hour);
  record.Minute = static_cast<int16_t>(clock.Minute);
  record.Second = static_cast<int16_t>(clock.Second);
  record.Day = static_cast<int16_t>(clock.Day);
  record.Month = static_cast<int16_t>(clock.Month);
  record.Year = static_cast<int16_t>(clock.Year);
}

HoursRecord FreshRecord(const ClockValues& clock) {
  HoursRecord record;
  SetStatus(record, 'a');
  StampRecord(record, clock);
  record.TotalHours = Real6{};
  return record;
}
