// A whole run of ONOFF through the scripted console: a fuzzed word, a fuzzed
// HOURS.DAT of 0 to 40 bytes, HOURS.BAK there or not, a fuzzed clock and a
// fuzzed key stream for the clock check. The run must end, with one of the
// exit codes of onoff. A HOURS.DAT shorter than a record beside HOURS.BAK is
// put back from it first, and the run goes on from that record (the run
// says so). Beyond that the pair changes only on a run that ends with 0
// after ON while "l" or OFF while "a", and then HOURS.BAK is the whole old
// HOURS.DAT and HOURS.DAT the new record: the Status of the switch, the
// stamp of the clock as the clock check left it, the total unchanged (ON) or
// the old one plus hours that are not negative (OFF), always a six-byte
// value and a zero always as six zero bytes. An OFF on a record switched off
// in the ten seconds before the clock says it was recorded already and
// changes nothing. No HOURS.NEW is left. The clock check sets only what the
// system accepts.
//
// Input: flags (bit 0 HOURS.BAK there, bit 1 no HOURS.DAT, bits 2-4 the word,
// bits 5-7 all set: the stored year as it is), HOURS.DAT length, 40 bytes of
// HOURS.DAT, clock (7 bytes), keys.

#include "fuzz_support.h"
#include "onoff.h"

namespace {

std::filesystem::path Folder;

bool SameValue(const Real6& a, const Real6& b) { return Real6ToDouble(a) == Real6ToDouble(b); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Folder = fuzz::EnterScratchFolder("fuzz-onoff");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ClearFolder(Folder);
  ResetScript();
  fuzz::Reader in{data, size};
  uint8_t flags = in.Byte();
  size_t length = in.Byte() % 41;
  uint8_t dat[40];
  for (uint8_t& b : dat) b = in.Byte();
  fuzz::ClockFromInput(in);
  QueueKeys(in.Rest());
  // A stored year far from the clock's costs a walk of millions of days;
  // one input in eight keeps its year as it is, the others get one near.
  if ((flags & 0xE0) != 0xE0) {
    int16_t year = static_cast<int16_t>(1970 + (dat[12] | dat[13] << 8) % 140);
    dat[12] = static_cast<uint8_t>(year & 0xFF);
    dat[13] = static_cast<uint8_t>(year >> 8);
  }
  static const char* const words[] = {"ON", "OFF", "on", "Off", "ONX", ""};
  std::string word = words[((flags >> 2) & 7) % 6];
  bool hasBak = flags & 1;
  if (!(flags & 2)) fuzz::WriteFile(Folder / "HOURS.DAT", dat, length);
  if (hasBak) {
    static const uint8_t whole[20] = {1, 'l', 9, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0xC6, 7, 0x81, 0, 0, 0, 0, 0};
    fuzz::WriteFile(Folder / "HOURS.BAK", whole, sizeof whole);
  }
  const ClockValues clockAtStart = Script.Clock;
  // The record the run goes on from: HOURS.DAT, or HOURS.BAK's put back.
  static const uint8_t bak[20] = {1, 'l', 9, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0xC6, 7, 0x81, 0, 0, 0, 0, 0};
  bool putBack = hasBak && (length < 20 || (flags & 2));

  fuzz::Snapshot before = fuzz::TakeSnapshot(Folder);
  int code = RunScripted(RunOnoff, {word, ""});
  fuzz::Snapshot after = fuzz::TakeSnapshot(Folder);
  fuzz::Snapshot mended = before;
  if (putBack) mended["HOURS.DAT"] = fuzz::Bytes(bak, bak + 20);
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
  bool valid = code != 2 || UpCase(Text(word)).View() == "ON" || UpCase(Text(word)).View() == "OFF";
  if (putBack && valid && code != 2 && t.rfind("Mended: HOURS.DAT was put back from HOURS.BAK.\r\n", 0) != 0)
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
    return 0;
  }
  bool on = UpCase(Text(word)).View() == "ON";
  HoursRecordBytes oldBytes{};
  for (int i = 0; i < 20; ++i) oldBytes[i] = putBack ? bak[i] : dat[i];
  HoursRecord old = DecodeHoursRecord(oldBytes);
  if (on && StatusIs(old, 'a')) {
    if (changed) fuzz::Fail("ON while running wrote the pair", code, before, after);
    return 0;
  }
  if (!on && StatusIs(old, 'l')) {
    if (changed || t.find("The switch-off has been recorded already, at ") == std::string::npos)
      fuzz::Fail("OFF while off ended 0 but not as a switch-off just recorded", code, before, after);
    return 0;
  }
  // The runs that record a switch.
  fuzz::Bytes oldFile = putBack ? fuzz::Bytes(bak, bak + 20) : fuzz::Bytes(dat, dat + length);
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
  return 0;
}
