#include "run_state.h"

#include <cstring>

namespace {

void PutUnsigned(RunSlotBytes& bytes, int offset, uint64_t value, int size) {
  for (int i = 0; i < size; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t GetUnsigned(const uint8_t* bytes, int offset, int size) {
  uint64_t value = 0;
  for (int i = 0; i < size; ++i) value |= uint64_t{bytes[offset + i]} << (8 * i);
  return value;
}

constexpr uint8_t Magic[4] = {'H', 'R', 'U', 'N'};

}  // namespace

// The CRC-32 of zlib and Ethernet (reflected, polynomial 0xEDB88320), a bit
// at a time: a slot is 76 bytes.
uint32_t Crc32(const uint8_t* bytes, int size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (int i = 0; i < size; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

RunSlotBytes EncodeRunSlot(const RunState& run) {
  RunSlotBytes bytes{};
  std::memcpy(bytes.data(), Magic, 4);
  PutUnsigned(bytes, 4, run.Sequence, 4);
  std::memcpy(bytes.data() + 8, run.Boot.data(), 16);
  PutUnsigned(bytes, 24, static_cast<uint64_t>(run.LastSeenUtc), 8);
  for (int i = 0; i < 6; ++i) PutUnsigned(bytes, 32 + 2 * i, static_cast<uint16_t>(run.SessionStamp[i]), 2);
  PutUnsigned(bytes, 44, run.UnrecordedSwitchOffs, 4);
  PutUnsigned(bytes, 48, static_cast<uint64_t>(run.UnrecordedAtUtc), 8);
  PutUnsigned(bytes, 56, run.Mends, 4);
  PutUnsigned(bytes, 60, static_cast<uint64_t>(run.MendAtUtc), 8);
  PutUnsigned(bytes, 68, static_cast<uint64_t>(run.UnrecordedSeenUtc), 8);
  PutUnsigned(bytes, 76, Crc32(bytes.data(), 76), 4);
  return bytes;
}

namespace {

RunState DecodeRunSlot(const uint8_t* bytes, int slot) {
  RunState run;
  if (std::memcmp(bytes, Magic, 4) != 0) return run;
  if (GetUnsigned(bytes, 76, 4) != Crc32(bytes, 76)) return run;
  run.Valid = true;
  run.Slot = slot;
  run.Sequence = static_cast<uint32_t>(GetUnsigned(bytes, 4, 4));
  std::memcpy(run.Boot.data(), bytes + 8, 16);
  run.LastSeenUtc = static_cast<int64_t>(GetUnsigned(bytes, 24, 8));
  for (int i = 0; i < 6; ++i) run.SessionStamp[i] = static_cast<int16_t>(GetUnsigned(bytes, 32 + 2 * i, 2));
  run.UnrecordedSwitchOffs = static_cast<uint32_t>(GetUnsigned(bytes, 44, 4));
  run.UnrecordedAtUtc = static_cast<int64_t>(GetUnsigned(bytes, 48, 8));
  run.Mends = static_cast<uint32_t>(GetUnsigned(bytes, 56, 4));
  run.MendAtUtc = static_cast<int64_t>(GetUnsigned(bytes, 60, 8));
  run.UnrecordedSeenUtc = static_cast<int64_t>(GetUnsigned(bytes, 68, 8));
  return run;
}

}  // namespace

RunState DecodeRunFile(const uint8_t* bytes, int count) {
  RunState first = count >= RunSlotSize ? DecodeRunSlot(bytes, 0) : RunState{};
  RunState second = count >= RunFileSize ? DecodeRunSlot(bytes + RunSlotSize, 1) : RunState{};
  if (!second.Valid) return first;
  if (!first.Valid) return second;
  // The sequence wraps after 2^32 writes (some 8,000 years of one a minute):
  // the newer is the one the other is just behind.
  return static_cast<int32_t>(second.Sequence - first.Sequence) > 0 ? second : first;
}

bool RunNamesSession(const RunState& run, const HoursRecord& record) {
  const int16_t stamp[6] = {record.Hour, record.Minute, record.Second, record.Day, record.Month, record.Year};
  return run.Valid && std::memcmp(run.SessionStamp, stamp, sizeof stamp) == 0;
}

void SetRunSession(RunState& run, const HoursRecord& record) {
  const int16_t stamp[6] = {record.Hour, record.Minute, record.Second, record.Day, record.Month, record.Year};
  std::memcpy(run.SessionStamp, stamp, sizeof stamp);
}
