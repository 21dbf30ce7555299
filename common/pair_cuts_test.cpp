// Every operation on the pair, on a folder in memory, with the power cut
// before each of its file calls in turn, and with each call failing in turn:
// whatever was left, the next load mends it by itself and reads a record
// that was whole, the one before the operation or the one it wrote; an
// operation that said it was done is on the disk; no HOURS.NEW is left, and
// HOURS.BAK always holds a whole record where it held one before.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "console_script.h"
#include "hours_file.h"
#include "pair_files_memory.h"
#include "stop_numbers.h"

namespace {

HoursRecord Stamped(char status, int16_t hour, uint8_t total) {
  HoursRecord r;
  SetStatus(r, status);
  r.Hour = hour;
  r.Day = 5, r.Month = 1, r.Year = 2026;
  r.TotalHours.Bytes[0] = 0x84;
  r.TotalHours.Bytes[5] = total;
  return r;
}

// The record before the last save, the one HOURS.DAT holds, the one written.
const HoursRecord Prev = Stamped('l', 6, 0x01);
const HoursRecord Old = Stamped('a', 7, 0x02);
const HoursRecord New = Stamped('l', 8, 0x03);

MemoryBytes BytesOf(const HoursRecord& r) {
  HoursRecordBytes b = EncodeHoursRecord(r);
  return MemoryBytes(b.begin(), b.end());
}

const Text Path("");
RunMoment Moment() { return RunMoment{1767600000, Script.Boot}; }

// A record a load gives, named: "prev", "old", "new", or what else.
std::string Named(const HoursRecord& r) {
  MemoryBytes b = BytesOf(r);
  if (b == BytesOf(Prev)) return "prev";
  if (b == BytesOf(Old)) return "old";
  if (b == BytesOf(New)) return "new";
  return "another record";
}

std::string Named(const std::optional<MemoryBytes>& bytes) {
  if (!bytes) return "none";
  if (bytes->size() < HoursRecordSize) return "short";
  HoursRecordBytes b{};
  std::copy_n(bytes->begin(), HoursRecordSize, b.begin());
  return Named(DecodeHoursRecord(b));
}

struct Scenario {
  const char* What;
  std::function<void()> Make;  // the folder before
  bool LoadFirst;              // the operation is a save of a loaded pair
  std::function<PairOutcome(HoursPair&)> Operation;
  const char* Before;    // the record a load read before the operation
  const char* After;     // and after it
  const char* BakAfter;  // HOURS.BAK once done; nullptr: any whole record
};

void NormalPair() {
  PutMemoryFile(PairName::Dat, BytesOf(Old));
  PutMemoryFile(PairName::Bak, BytesOf(Prev));
}

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.What; }

const Scenario Scenarios[] = {
    {"onoff's save", NormalPair, true, [](HoursPair& p) { return SaveWithBackup(p, New, Moment()); }, "old", "new",
     "old"},
    {"onoff's save where there are no links",
     [] {
       NormalPair();
       MemoryWithoutLinks(true);
     },
     true, [](HoursPair& p) { return SaveWithBackup(p, New, Moment()); }, "old", "new", "old"},
    {"onoff's save without HOURS.BAK", [] { PutMemoryFile(PairName::Dat, BytesOf(Old)); }, true,
     [](HoursPair& p) { return SaveWithBackup(p, New, Moment()); }, "old", "new", "old"},
    {"onoff's save with its heartbeat", NormalPair, true,
     [](HoursPair& p) {
       RunState run = p.Run;
       run.UnrecordedSwitchOffs = 4;
       return SaveWithBackup(p, New, Moment(), &run);
     },
     "old", "new", "old"},
    {"fix_data's rewrite", NormalPair, true, [](HoursPair& p) { return RewriteHoursFile(p, New, Moment()); }, "old",
     "new", "prev"},
    {"new_data over a pair", NormalPair, false, [](HoursPair&) { return CreateHoursFiles(Path, New, Moment()); }, "old",
     "new", nullptr},
    {"new_data into an empty folder", [] {}, false, [](HoursPair&) { return CreateHoursFiles(Path, New, Moment()); },
     "", "new", nullptr},
    {"a load that completes a save cut before",
     [] {
       NormalPair();
       PutMemoryFile(PairName::New, BytesOf(New));
     },
     false,
     [](HoursPair& p) {
       HoursRecord r;
       return LoadHoursFile(Path, Moment(), p, r);
     },
     "new", "new", "old"},
    {"a load that puts back a lost HOURS.DAT", [] { PutMemoryFile(PairName::Bak, BytesOf(Old)); }, false,
     [](HoursPair& p) {
       HoursRecord r;
       return LoadHoursFile(Path, Moment(), p, r);
     },
     "old", "old", "old"},
};

struct PairCuts : ::testing::TestWithParam<Scenario> {
  void SetUp() override {
    ResetScript();
    ResetMemoryPair();
    GetParam().Make();
  }
  // The operation, after the load where it saves one; gives what it said.
  PairOutcome RunOperation(HoursPair& pair) {
    if (GetParam().LoadFirst) {
      HoursRecord loaded;
      EXPECT_TRUE(LoadHoursFile(Path, Moment(), pair, loaded).Ok());
    }
    return GetParam().Operation(pair);
  }
  // The next run's load, with nothing in the way: what it reads.
  std::string LoadAfter() {
    ResetScript();
    HoursPair pair;
    HoursRecord record;
    PairOutcome outcome = LoadHoursFile(Path, Moment(), pair, record);
    if (!outcome.Ok())
      return "the load failed: " + std::string(outcome.Message.View()) + " " + std::to_string(outcome.Code) + " at " +
             std::to_string(outcome.Place);
    EXPECT_FALSE(MemoryFile(PairName::New)) << "a HOURS.NEW is left";
    return Named(record);
  }
};

TEST_P(PairCuts, APowerCutBeforeAnyCallLeavesAStateTheNextLoadMends) {
  const Scenario& s = GetParam();
  // The calls of the operation, without a cut.
  HoursPair pair;
  if (s.LoadFirst) {
    HoursRecord loaded;
    ASSERT_TRUE(LoadHoursFile(Path, Moment(), pair, loaded).Ok());
  }
  int before = MemoryCalls();
  ASSERT_TRUE(s.Operation(pair).Ok());
  int calls = MemoryCalls() - before;
  ASSERT_GT(calls, 0);
  for (int cut = 1; cut <= calls + 1; ++cut) {
    SCOPED_TRACE("the power cut before call " + std::to_string(cut) + " of " + std::to_string(calls));
    SetUp();
    HoursPair p;
    if (s.LoadFirst) {
      HoursRecord loaded;
      ASSERT_TRUE(LoadHoursFile(Path, Moment(), p, loaded).Ok());
    }
    bool done = false;
    CutMemoryPowerBefore(cut);
    try {
      done = s.Operation(p).Ok();
    } catch (const MemoryPowerCut&) {
    }
    CutThePower();
    std::string read = LoadAfter();
    if (done) {
      // Said done: on the disk, whatever came after.
      EXPECT_EQ(read, s.After);
    } else if (std::string(s.Before).empty()) {
      EXPECT_TRUE(read == s.After || read.rfind("the load failed: ", 0) == 0) << read;
    } else {
      EXPECT_TRUE(read == s.Before || read == s.After) << read;
    }
    if (done && s.BakAfter) {
      EXPECT_EQ(Named(MemoryFile(PairName::Bak)), s.BakAfter);
    }
    if (MemoryFile(PairName::Bak)) {
      EXPECT_NE(Named(MemoryFile(PairName::Bak)), "short");
    }
  }
}

TEST_P(PairCuts, EachCallFailingInTurnLeavesAStateTheNextLoadMends) {
  const Scenario& s = GetParam();
  HoursPair pair;
  if (s.LoadFirst) {
    HoursRecord loaded;
    ASSERT_TRUE(LoadHoursFile(Path, Moment(), pair, loaded).Ok());
  }
  int before = MemoryCalls();
  ASSERT_TRUE(s.Operation(pair).Ok());
  int calls = MemoryCalls() - before;
  for (int number : {FileNotFound, AccessDenied, ShortWrite, WriteProtected, DriveNotReady}) {
    for (int fail = 1; fail <= calls; ++fail) {
      SCOPED_TRACE("call " + std::to_string(fail) + " of " + std::to_string(calls) + " failing with " +
                   std::to_string(number));
      SetUp();
      HoursPair p;
      if (s.LoadFirst) {
        HoursRecord loaded;
        ASSERT_TRUE(LoadHoursFile(Path, Moment(), p, loaded).Ok());
      }
      FailMemoryCall(fail, number);
      PairOutcome outcome = s.Operation(p);
      EXPECT_FALSE(PairLocked());
      std::string read = LoadAfter();
      if (outcome.Ok()) {
        EXPECT_EQ(read, s.After);
      } else if (std::string(s.Before).empty()) {
        EXPECT_TRUE(read == s.After || read.rfind("the load failed: ", 0) == 0) << read;
      } else {
        EXPECT_TRUE(read == s.Before || read == s.After) << read;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Operations, PairCuts, ::testing::ValuesIn(Scenarios), [](const auto& test) {
  std::string name;
  for (const char* c = test.param.What; *c; ++c)
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  return name;
});

}  // namespace

// A switch-on's save cut anywhere: whenever the next load reads the new
// record, the heartbeat names its session, so that a boot after the cut
// knows the switch-off was not recorded.
TEST(PairCutsOfASwitchOn, TheRecordTheNextLoadReadsIsNamedByTheHeartbeat) {
  const HoursRecord switchOn = Stamped('a', 8, 0x02);
  auto save = [&](HoursPair& p) {
    RunState run = p.Run;
    run.Boot = Script.Boot.Id;
    SetRunSession(run, switchOn);
    return SaveWithBackup(p, switchOn, Moment(), &run);
  };
  auto fresh = [] {
    ResetScript();
    ResetMemoryPair();
    PutMemoryFile(PairName::Dat, BytesOf(Prev));
    PutMemoryFile(PairName::Bak, BytesOf(Prev));
  };
  fresh();
  HoursPair pair;
  HoursRecord loaded;
  ASSERT_TRUE(LoadHoursFile(Path, Moment(), pair, loaded).Ok());
  int before = MemoryCalls();
  ASSERT_TRUE(save(pair).Ok());
  int calls = MemoryCalls() - before;
  int readNew = 0;
  for (int cut = 1; cut <= calls + 1; ++cut) {
    SCOPED_TRACE("the power cut before call " + std::to_string(cut) + " of " + std::to_string(calls));
    fresh();
    HoursPair p;
    ASSERT_TRUE(LoadHoursFile(Path, Moment(), p, loaded).Ok());
    CutMemoryPowerBefore(cut);
    try {
      save(p);
    } catch (const MemoryPowerCut&) {
    }
    CutThePower();
    ResetScript();
    HoursPair next;
    HoursRecord read;
    ASSERT_TRUE(LoadHoursFile(Path, Moment(), next, read).Ok());
    if (EncodeHoursRecord(read) != EncodeHoursRecord(switchOn)) continue;
    ++readNew;
    EXPECT_TRUE(RunNamesSession(next.Run, switchOn));
    EXPECT_TRUE(IsThisBoot(next.Run.Boot, Script.Boot));
  }
  EXPECT_GT(readNew, 1);  // cut after HOURS.NEW was whole, and not cut at all
}
