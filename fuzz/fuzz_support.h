#pragma once
// What the whole-run fuzz targets share: the pair in memory
// (pair_files_memory.h: one folder that every DataPath names, but one that
// holds "missing/"), snapshots of its files, a fault that the input chooses
// (the power cut before a file call of the run, or that call failing with a
// stop number), the record the next run reads, and a failure that prints
// what the run did before it aborts.

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console_script.h"
#include "hours_file.h"
#include "hours_record.h"
#include "pair_files_memory.h"
#include "stop_numbers.h"

namespace fuzz {

// The digits of the reference parsers, written apart from the parsers under test.
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

using Bytes = MemoryBytes;
using Snapshot = std::map<std::string, Bytes>;  // file name -> content

// The pair's files as the programs see them now. The heartbeat HOURS.RUN
// and the log HOURS.LOG are left out: the program tests check what they
// hold. A HOURS.NEW is in: no run that ended may leave one.
inline Snapshot TakeSnapshot() {
  static const std::pair<PairName, const char*> names[] = {
      {PairName::Dat, "HOURS.DAT"}, {PairName::Bak, "HOURS.BAK"}, {PairName::New, "HOURS.NEW"}};
  Snapshot files;
  for (const auto& [name, text] : names)
    if (std::optional<Bytes> bytes = MemoryFile(name)) files[text] = *bytes;
  return files;
}

inline void PutFile(PairName name, const uint8_t* data, size_t size) { PutMemoryFile(name, Bytes(data, data + size)); }

// A run's world made anew: the script, an empty folder in memory (with or
// without links) and the keys the input gives.
inline void FreshRun(bool withoutLinks, const std::string& keys) {
  ResetScript();
  ResetMemoryPair();
  MemoryWithoutLinks(withoutLinks);
  QueueKeys(keys);
}

inline std::string Hex(const Bytes& bytes) {
  std::string s;
  char b[4];
  for (uint8_t x : bytes) {
    std::snprintf(b, sizeof b, "%02X ", x);
    s += b;
  }
  return s;
}

// Whether a snapshot holds a HOURS.NEW.
inline bool HoldsNewFile(const Snapshot& files) { return files.count("HOURS.NEW") != 0; }

// Prints the invariant that broke, the files before and after and the
// transcript, then aborts so that libFuzzer keeps the input.
[[noreturn]] inline void Fail(const char* what, int code, const Snapshot& before, const Snapshot& after) {
  std::fprintf(stderr, "INVARIANT BROKEN: %s (exit code %d)\n", what, code);
  for (const auto& [name, bytes] : before) std::fprintf(stderr, "  before %s: %s\n", name.c_str(), Hex(bytes).c_str());
  for (const auto& [name, bytes] : after) std::fprintf(stderr, "  after  %s: %s\n", name.c_str(), Hex(bytes).c_str());
  std::fprintf(stderr, "transcript:\n%s\n", PrintableTranscript().c_str());
  std::abort();
}

inline Bytes Encode(const HoursRecord& record) {
  HoursRecordBytes b = EncodeHoursRecord(record);
  return Bytes(b.begin(), b.end());
}

// The files whose content differs between two snapshots, or that appeared or vanished.
inline std::vector<std::string> Changed(const Snapshot& before, const Snapshot& after) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : after) {
    auto it = before.find(name);
    if (it == before.end() || it->second != bytes) names.push_back(name);
  }
  for (const auto& [name, bytes] : before)
    if (!after.count(name)) names.push_back(name);
  return names;
}

// Input bytes taken one after another; zeros once the input is used up.
struct Reader {
  const uint8_t* Data;
  size_t Size;
  size_t At = 0;
  uint8_t Byte() { return At < Size ? Data[At++] : 0; }
  uint16_t Word() {
    uint16_t lo = Byte();
    return static_cast<uint16_t>(lo | (Byte() << 8));
  }
  std::string_view Rest() {
    std::string_view r(reinterpret_cast<const char*>(Data) + At, At < Size ? Size - At : 0);
    At = Size;
    return r;
  }
};

// A date of the clock's range, 1980 to 2099, and a time of day.
inline void ClockFromInput(Reader& in) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int year = 1980 + in.Byte() % 120;
  int month = 1 + in.Byte() % 12;
  int length = days[month - 1] + (month == 2 && year % 4 == 0 ? 1 : 0);
  int day = 1 + in.Byte() % length;
  int hour = in.Byte() % 24, minute = in.Byte() % 60, second = in.Byte() % 60;
  SetScriptClock(year, month, day, hour, minute, second, in.Byte() % 100);
}

// A fault at the Call-th file call of a run (pair_files.h; a run makes a few
// dozen): the power cut just before it, or the call failing with Number;
// and the file system that every run of the input is on.
struct Fault {
  enum class Kind : uint8_t { None, Cut, Fail };
  Kind What = Kind::None;
  int Call = 0;
  int Number = 0;
  bool WithoutLinks = false;  // FAT, some network file systems: a rename where a save would link
};

// Two bytes: the kind (bits 0-1: 0 none, 1 a power cut, 2 and 3 a failure,
// whose stop number bits 2-4 choose; bit 5 a file system without links),
// and the call. A call beyond the run's last is no fault.
inline Fault FaultFromInput(Reader& in) {
  static const int numbers[] = {FileNotFound,   AccessDenied,  ShortRead,   ShortWrite,
                                WriteProtected, DriveNotReady, DiskFailure, PathNotFound};
  uint8_t kind = in.Byte();
  Fault fault;
  fault.Call = 1 + in.Byte() % 64;
  fault.WithoutLinks = kind & 0x20;
  if ((kind & 3) == 0) return fault;
  fault.What = (kind & 3) == 1 ? Fault::Kind::Cut : Fault::Kind::Fail;
  fault.Number = numbers[(kind >> 2) & 7];
  return fault;
}

// The exit code of a run that the power cut.
constexpr int PowerCut = -1;

// A whole run with the fault in force: its exit code, or PowerCut. A power
// cut that the run outlived comes just after its end: either way the folder
// then holds what the disk held.
inline int RunWithFault(void (*program)(), std::vector<std::string> params, const Fault& fault) {
  if (fault.What == Fault::Kind::Cut) CutMemoryPowerBefore(fault.Call);
  if (fault.What == Fault::Kind::Fail) FailMemoryCall(fault.Call, fault.Number);
  int code = 0;
  try {
    code = RunScripted(program, std::move(params));
  } catch (const MemoryPowerCut&) {
    CutThePower();
    return PowerCut;
  }
  if (fault.What == Fault::Kind::Cut) CutThePower();
  CutMemoryPowerBefore(0);
  FailMemoryCall(0, 0);
  return code;
}

// The exit codes that a fault of the disk adds to a program's own: the
// run-time stops, and 6 for what another program seemed to change.
inline bool StopNumber(int code) {
  switch (code) {
    // clang-format off
    case FileNotFound: case PathNotFound: case TooManyOpenFiles: case AccessDenied: case ShortRead:
    case ShortWrite: case WriteProtected: case DriveNotReady: case DiskFailure: case PairBusyCode:
      return true;
    default: return false;
      // clang-format on
  }
}

// The record the next run reads once it has mended what it found; none
// where no file holds a whole record. No HOURS.NEW is left after it.
inline std::optional<Bytes> NextLoad() {
  HoursPair pair;
  HoursRecord record;
  PairOutcome outcome = LoadHoursFile(Text(""), RunMoment{0, Script.Boot, 0}, pair, record);
  if (!outcome.Ok()) return std::nullopt;
  return Bytes(pair.Bytes.begin(), pair.Bytes.end());
}

// What a run that was cut, or that a failing call ended, leaves: the next
// load reads a record that was there before the run (starts: what a load
// then read, or what else may stand before the run's first write) or the
// one the run without the fault saved (none only where none was there
// before), and said done it saved; no HOURS.NEW stays, and a HOURS.BAK is
// whole.
inline void CheckFaulted(int code, const std::vector<std::optional<Bytes>>& starts, const std::optional<Bytes>& saved) {
  Snapshot left = TakeSnapshot();
  std::optional<Bytes> next = NextLoad();
  Snapshot after = TakeSnapshot();
  bool known = next == saved;
  for (const std::optional<Bytes>& start : starts) known = known || next == start;
  if (!known) Fail("the next load read neither a record before nor the one saved", code, left, after);
  if (code == 0 && next != saved) Fail("a run that said done under a fault did not save", code, left, after);
  if (HoldsNewFile(after)) Fail("a HOURS.NEW was left after the next load", code, left, after);
  if (after.count("HOURS.BAK") && after.at("HOURS.BAK").size() < HoursRecordSize)
    Fail("HOURS.BAK is not whole", code, left, after);
}

}  // namespace fuzz
