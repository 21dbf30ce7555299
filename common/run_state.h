#pragma once
// HOURS.RUN, the heartbeat beside the pair: which boot the running session
// belongs to, the last moment the computer was seen working, and what the
// runs found and mended. The 20-byte record has no room for any of it.
//
// The file is two slots of 80 bytes, written in turn, so that a write cut by
// a power failure spoils at most the slot it wrote, and the other still
// holds the one before; a reader takes the valid slot of the higher
// sequence. Integers little-endian:
//
//    0  4  "HRUN"
//    4  4  sequence, one more at every write (unsigned)
//    8 16  the boot of the session (BootIdentity, system_clock.h)
//   24  8  last seen working, seconds since 1970 UTC (signed)
//   32 12  the switch-on stamp of the session: Hour, Minute, Second, Day,
//          Month, Year as the record holds them (signed 16-bit each)
//   44  4  switch-offs found unrecorded since the pair was made
//   48  8  when the last of them was found, UTC seconds (0: never)
//   56  4  mends made
//   60  8  when the last was made, UTC seconds (0: never)
//   68  8  the last moment seen working of the session whose switch-off was
//          found unrecorded last, UTC seconds (0: never)
//   76  4  CRC-32 of bytes 0 to 75

#include <array>
#include <cstdint>

#include "hours_record.h"

constexpr int RunSlotSize = 80;
constexpr int RunFileSize = 2 * RunSlotSize;
using RunSlotBytes = std::array<uint8_t, RunSlotSize>;

struct RunState {
  bool Valid = false;  // a slot was read whole
  int Slot = 0;        // the slot it came from, 0 or 1
  uint32_t Sequence = 0;
  std::array<uint8_t, 16> Boot{};
  int64_t LastSeenUtc = 0;
  int16_t SessionStamp[6] = {};  // Hour, Minute, Second, Day, Month, Year
  uint32_t UnrecordedSwitchOffs = 0;
  int64_t UnrecordedAtUtc = 0;
  int64_t UnrecordedSeenUtc = 0;  // where that session was counted to
  uint32_t Mends = 0;
  int64_t MendAtUtc = 0;
};

uint32_t Crc32(const uint8_t* bytes, int size);

RunSlotBytes EncodeRunSlot(const RunState& run);
// The newest whole slot of what HOURS.RUN holds (count bytes of it); Valid
// false when neither is whole.
RunState DecodeRunFile(const uint8_t* bytes, int count);

// The session of the record: the switch-on stamp that the heartbeat names.
bool RunNamesSession(const RunState& run, const HoursRecord& record);
void SetRunSession(RunState& run, const HoursRecord& record);
