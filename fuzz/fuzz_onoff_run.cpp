// A whole run of ONOFF through the scripted console, on the pair in memory:
// a fuzzed word, a fuzzed HOURS.DAT of 0 to 40 bytes, HOURS.BAK there or
// not, a fuzzed clock and a fuzzed key stream for the clock check. The run
// must end, with one of the exit codes of onoff. A HOURS.DAT shorter than a
// record beside HOURS.BAK is put back from it first, and the run goes on
// from that record (the run says so). Beyond that the pair changes only on
// a run that ends with 0 after ON while "l" or OFF while "a", and then
// HOURS.BAK is the whole old HOURS.DAT and HOURS.DAT the new record: the
// Status of the switch, the stamp of the clock as the clock check left it,
// the total unchanged (ON) or the old one plus hours that are not negative
// (OFF), always a six-byte value and a zero always as six zero bytes. An OFF
// on a record switched off in the ten seconds before the clock says it was
// recorded already and changes nothing. No HOURS.NEW is left. The clock
// check sets only what the system accepts. The same run once more with a
// fault of the input's (the power cut before a file call, or the call
// failing) ends with a code of onoff's or a run-time stop's, and leaves
// what the next load mends into the record before or the one saved
// (fuzz_support.h).
//
// Input: the fault and the file system (2 bytes), flags (bit 0 HOURS.BAK
// there, bit 1 no HOURS.DAT, bits 2-4 the word, bits 5-7 all set: the
// stored year as it is), HOURS.DAT length, 40 bytes of HOURS.DAT, clock (7
// bytes), keys.

#include "fuzz_support.h"
#include "onoff.h"

namespace {

bool SameValue(const Real6& a, const Real6& b) { return Real6ToDouble(a) == Real6ToDouble(b); }

const uint8_t WholeBak[20] = {1, 'l', 9, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0xC6, 7, 0x81, 0, 0, 0, 0, 0};

// The folder, the clock and the keys as the input gives them, before each run.
struct Start {
  bool HasDat = false, HasBak = false;
  size_t Length = 0;
  uint8_t Dat[40] = {};
  ClockValues Clock;
  std::string Keys;
  bool WithoutLinks = false;
  void Make() const {
    fuzz::FreshRun(WithoutLinks, Keys);
    Script.Clock = Clock;
    if (HasDat) fuzz::PutFile(PairName::Dat, Dat, Length);
    if (HasBak) fuzz::PutFile(PairName::Bak, WholeBak, sizeof WholeBak);
  }
};

// The checks of the run without a fault.
void CheckRun(const Start& start, const std::string& word, int code, const fuzz::Snapshot& before) {
  const uint8_t* dat = start.Dat;
  size_t length = start.Length;
  // The record the run goes on from: HOURS.DAT, or HOURS.BAK's put back.
  bool putBack = start.HasBak && (length < 20 || !start.HasDat);
  fuzz::Snapshot after = fuzz::TakeSnapshot();
  fuzz::Snapshot mended = before;
  if (putBack) mended["HOURS.DAT"] = fuzz::Bytes(WholeBak, WholeBak + 20);
  bool changed = mended != after;
  const std::string& t = Script.Transcript;

  if (fuzz::HoldsNewFile(after)) fuzz::Fail("a HOURS.NEW was left", code, before, after);
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (const ClockValues& set : Script.DateSets)
    if (set.Year < 1980 || set.Year > 2099 || set.Month < 1 || set.Month > 12 || set.Day < 1 ||
        set.Day > days[set.Month - 1] + (set.Month == 2 && set.Year % 4 == 0))
      fuzz::Fail("the clock check set a date the system refuses", code, before, after);
  for (const ClockValues& set : Script.TimeSets)
    if (set.Hour > 23 || set.Minute > 59 || set.Second > 59 || set.Hundredths > 99)
      fuzz::Fail("the clock check set a time the system refuses", code, before, after);

  switch (code) {
    // clang-format off
    case 0: case 1: case 2: case 3: case 4: case 100: case 255: break;
    default: fuzz::Fail("an exit code onoff does not have", code, before, after);
      // clang-format on
  }
  // A word that onoff takes, a run that went on to the load, and no Ctrl-C
  // at the first output: the put-back is the first line.
  bool valid = UpCase(Text(word)).View() == "ON" || UpCase(Text(word)).View() == "OFF";
  bool brokeFirst = code == 255 && t.rfind("^C\r\n", 0) == 0;
  if (putBack && valid && code != 2 && !brokeFirst &&
      t.rfind("Mended: HOURS.DAT was put back from HOURS.BAK.\r\n", 0) != 0)
    fuzz::Fail("a put-back HOURS.DAT was not said first", code, before, after);
  // The closing line is the last line, followed by an empty one (typed text
  // may hold the same words anywhere else).
  const std::string end = " hours of work.\r\n\r\n";
  size_t last = t.rfind("\r\nSo far I had");
  bool closing = last != std::string::npos && t.size() >= end.size() &&
                 t.compare(t.size() - end.size(), end.size(), end) == 0 &&
                 t.find("\r\n", last + 2) == t.size() - end.size() + end.find("\r\n");
  if ((code == 0) != closing) fuzz::Fail("the closing line without exit 0, or exit 0 without it", code, before, after);
  if (code != 0) {
    if (changed && before != after) fuzz::Fail("a run that failed changed the pair", code, before, after);
    return;
  }
  bool on = UpCase(Text(word)).View() == "ON";
  HoursRecordBytes oldBytes{};
  for (int i = 0; i < 20; ++i) oldBytes[i] = putBack ? WholeBak[i] : dat[i];
  HoursRecord old = DecodeHoursRecord(oldBytes);
  if (on && StatusIs(old, 'a')) {
    if (changed) fuzz::Fail("ON while running wrote the pair", code, before, after);
    return;
  }
  if (!on && StatusIs(old, 'l')) {
    if (changed || t.find("The switch-off has been recorded already, at ") == std::string::npos)
      fuzz::Fail("OFF while off ended 0 but not as a switch-off just recorded", code, before, after);
    return;
  }
  // The runs that record a switch.
  fuzz::Bytes oldFile = putBack ? fuzz::Bytes(WholeBak, WholeBak + 20) : fuzz::Bytes(dat, dat + length);
  if (!after.count("HOURS.BAK") || after.at("HOURS.BAK") != oldFile)
    fuzz::Fail("HOURS.BAK is not the whole old HOURS.DAT", code, before, after);
  if (!after.count("HOURS.DAT") || after.at("HOURS.DAT").size() != 20)
    fuzz::Fail("HOURS.DAT is not one record", code, before, after);
  HoursRecordBytes newBytes{};
  for (int i = 0; i < 20; ++i) newBytes[i] = after.at("HOURS.DAT")[i];
  HoursRecord saved = DecodeHoursRecord(newBytes);
  if (!StatusIs(saved, on ? 'a' : 'l')) fuzz::Fail("saved with the wrong Status", code, before, after);
  const ClockValues& c = Onoff.Clock;
  if (saved.Hour != c.Hour || saved.Minute != c.Minute || saved.Second != c.Second || saved.Day != c.Day ||
      saved.Month != c.Month || saved.Year != c.Year)
    fuzz::Fail("the saved stamp is not the clock", code, before, after);
  const ClockValues& clockAtStart = start.Clock;
  if (Script.DateSets.empty() &&
      (c.Year != clockAtStart.Year || c.Month != clockAtStart.Month || c.Day != clockAtStart.Day))
    fuzz::Fail("the clock's date moved without a date being set", code, before, after);
  if (Script.TimeSets.empty() && (c.Hour != clockAtStart.Hour || c.Minute != clockAtStart.Minute))
    fuzz::Fail("the clock's time moved without a time being set", code, before, after);
  if (saved.TotalHours.Bytes[0] == 0) {
    for (uint8_t b : saved.TotalHours.Bytes)
      if (b != 0 && !on) fuzz::Fail("a computed zero saved with stray bytes", code, before, after);
  }
  if (on) {
    if (!SameValue(saved.TotalHours, old.TotalHours)) fuzz::Fail("ON changed the total", code, before, after);
  } else if (Real6ToDouble(saved.TotalHours) < Real6ToDouble(old.TotalHours)) {
    fuzz::Fail("OFF saved a total below the old one", code, before, after);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Reader in{data, size};
  fuzz::Fault fault = fuzz::FaultFromInput(in);
  uint8_t flags = in.Byte();
  Start start;
  start.WithoutLinks = fault.WithoutLinks;
  start.Length = in.Byte() % 41;
  for (uint8_t& b : start.Dat) b = in.Byte();
  ResetScript();
  fuzz::ClockFromInput(in);
  start.Clock = Script.Clock;
  start.Keys = std::string(in.Rest());
  // A stored year far from the clock's costs a walk of millions of days;
  // one input in eight keeps its year as it is, the others get one near.
  if ((flags & 0xE0) != 0xE0) {
    int16_t year = static_cast<int16_t>(1970 + (start.Dat[12] | start.Dat[13] << 8) % 140);
    start.Dat[12] = static_cast<uint8_t>(year & 0xFF);
    start.Dat[13] = static_cast<uint8_t>(year >> 8);
  }
  static const char* const words[] = {"ON", "OFF", "on", "Off", "ONX", ""};
  std::string word = words[((flags >> 2) & 7) % 6];
  start.HasBak = flags & 1;
  start.HasDat = !(flags & 2);

  start.Make();
  fuzz::Snapshot before = fuzz::TakeSnapshot();
  int code = RunScripted(RunOnoff, {word, ""});
  CheckRun(start, word, code, before);
  if (fault.What == fuzz::Fault::Kind::None) return 0;

  std::optional<fuzz::Bytes> saved = fuzz::NextLoad();
  start.Make();
  std::optional<fuzz::Bytes> first = fuzz::NextLoad();
  start.Make();
  code = fuzz::RunWithFault(RunOnoff, {word, ""}, fault);
  switch (code) {
    // clang-format off
    case fuzz::PowerCut: case 0: case 1: case 2: case 3: case 4: case 100: case 255: break;
    default:
      if (!fuzz::StopNumber(code)) fuzz::Fail("an exit code of neither onoff nor a stop", code, before, fuzz::TakeSnapshot());
      // clang-format on
  }
  fuzz::CheckFaulted(code, {first}, saved);
  return 0;
}
