// HOURS.RUN's two slots: what a reader takes from what a writer, a cut
// write or a planted file left.

#include "run_state.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

RunState Beat(uint32_t sequence, int64_t lastSeen) {
  RunState run;
  run.Valid = true;
  run.Sequence = sequence;
  run.Boot.fill(0x42);
  run.LastSeenUtc = lastSeen;
  run.UnrecordedSwitchOffs = 2;
  run.UnrecordedAtUtc = 1767600000;
  run.Mends = 3;
  run.MendAtUtc = -5;
  run.UnrecordedSeenUtc = 1767590000;
  return run;
}

std::vector<uint8_t> FileOf(const RunSlotBytes& first, const RunSlotBytes& second) {
  std::vector<uint8_t> file(first.begin(), first.end());
  file.insert(file.end(), second.begin(), second.end());
  return file;
}

TEST(RunState, EveryFieldComesBackFromItsSlot) {
  RunState run = Beat(7, 1767603909);
  run.SessionStamp[0] = -1;
  run.SessionStamp[5] = 2026;
  RunSlotBytes slot = EncodeRunSlot(run);
  RunState back = DecodeRunFile(slot.data(), RunSlotSize);
  ASSERT_TRUE(back.Valid);
  EXPECT_EQ(back.Slot, 0);
  EXPECT_EQ(back.Sequence, 7u);
  EXPECT_EQ(back.Boot, run.Boot);
  EXPECT_EQ(back.LastSeenUtc, 1767603909);
  EXPECT_EQ(back.SessionStamp[0], -1);
  EXPECT_EQ(back.SessionStamp[5], 2026);
  EXPECT_EQ(back.UnrecordedSwitchOffs, 2u);
  EXPECT_EQ(back.UnrecordedAtUtc, 1767600000);
  EXPECT_EQ(back.Mends, 3u);
  EXPECT_EQ(back.MendAtUtc, -5);
  EXPECT_EQ(back.UnrecordedSeenUtc, 1767590000);
  // The CRC is zlib's: the check value of "123456789".
  const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(Crc32(digits, 9), 0xCBF43926u);
}

TEST(RunState, TheNewerWholeSlotIsTaken) {
  RunSlotBytes older = EncodeRunSlot(Beat(41, 100));
  RunSlotBytes newer = EncodeRunSlot(Beat(42, 160));
  RunSlotBytes torn = newer;
  torn[30] ^= 0x01;  // a write cut by the power: its CRC no longer holds
  RunSlotBytes wrapped = EncodeRunSlot(Beat(0, 220));
  RunSlotBytes beforeWrap = EncodeRunSlot(Beat(0xFFFFFFFFu, 200));
  struct Case {
    const char* What;
    std::vector<uint8_t> File;
    bool Valid;
    int64_t LastSeen;
  };
  const Case cases[] = {
      {"the second newer", FileOf(older, newer), true, 160},
      {"the first newer", FileOf(newer, older), true, 160},
      {"the newer torn: the one before stands", FileOf(older, torn), true, 100},
      {"the sequence wrapped", FileOf(beforeWrap, wrapped), true, 220},
      {"one slot only", std::vector<uint8_t>(older.begin(), older.end()), true, 100},
      {"a slot cut short", std::vector<uint8_t>(older.begin(), older.begin() + 50), false, 0},
      {"both torn", FileOf(torn, torn), false, 0},
      {"no file", {}, false, 0},
      {"zeros", std::vector<uint8_t>(RunFileSize, 0), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    RunState run = DecodeRunFile(c.File.data(), static_cast<int>(c.File.size()));
    EXPECT_EQ(run.Valid, c.Valid);
    EXPECT_EQ(run.LastSeenUtc, c.LastSeen);
  }
}

TEST(RunState, TheHeartbeatNamesOneSessionByItsSwitchOnStamp) {
  HoursRecord record;
  SetStatus(record, 'a');
  record.Hour = 9, record.Minute = 12, record.Second = 40, record.Day = 2, record.Month = 1, record.Year = 2027;
  RunState run = Beat(1, 0);
  EXPECT_FALSE(RunNamesSession(run, record));
  SetRunSession(run, record);
  EXPECT_TRUE(RunNamesSession(run, record));
  HoursRecord later = record;
  later.Second = 41;
  EXPECT_FALSE(RunNamesSession(run, later));
  run.Valid = false;
  EXPECT_FALSE(RunNamesSession(run, record));
}

}  // namespace
