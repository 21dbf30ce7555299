// A whole run of NEW_DATA through the scripted console, on the pair in
// memory: a fuzzed clock, a fuzzed DataPath (the folder, or one that does
// not exist), fuzzed files already there (HOURS.NEW too, as a cut save
// leaves it) and a fuzzed key stream. The run must end; it ends with 0, 2
// or 255 only; files change only after a Y, and then exactly HOURS.DAT and
// HOURS.BAK, both with the fresh record of the moment the run started (a
// HOURS.NEW left behind goes), in the folder that the last question named.
// The same run once more with a fault of the input's (the power cut before
// a file call, or the call failing) ends with one of these codes or a
// run-time stop's, and leaves what the next load mends into the record
// before or the fresh one (fuzz_support.h). That a name in another case is
// written under the name it has, and never doubled, is the file calls' own
// (pair_files_posix_twin_test.cpp).
//
// Input: the fault and the file system (2 bytes), flags (bit 0 HOURS.DAT
// there, bit 1 HOURS.BAK, bits 3-4 the DataPath, bit 2 a HOURS.NEW of the
// first bytes of HOURS.BAK's, as many as bits 5-7 choose), clock (7
// bytes), HOURS.DAT (20 bytes), HOURS.BAK (20 bytes), keys.

#include "fuzz_support.h"
#include "new_data.h"

namespace {

// The folder, the clock and the keys as the input gives them, before each run.
struct Start {
  uint8_t Flags = 0;
  uint8_t Dat[20] = {}, Bak[20] = {};
  ClockValues Clock;
  std::string Keys;
  bool WithoutLinks = false;
  void Make() const {
    fuzz::FreshRun(WithoutLinks, Keys);
    Script.Clock = Clock;
    if (Flags & 1) fuzz::PutFile(PairName::Dat, Dat, sizeof Dat);
    if (Flags & 2) fuzz::PutFile(PairName::Bak, Bak, sizeof Bak);
    static const size_t newSizes[] = {0, 1, 7, 19, 20, 20, 20, 20};  // a whole one, or what a cut left
    if (Flags & 4) fuzz::PutFile(PairName::New, Bak, newSizes[Flags >> 5]);
  }
};

// The checks of the run without a fault.
void CheckRun(int code, const fuzz::Snapshot& before, const fuzz::Bytes& freshBytes) {
  fuzz::Snapshot after = fuzz::TakeSnapshot();
  std::vector<std::string> changed = fuzz::Changed(before, after);

  if (code != 0 && code != 2 && code != 255) fuzz::Fail("exit code other than 0, 2, 255", code, before, after);
  if (code != 0) {
    if (!changed.empty()) fuzz::Fail("files changed by a run that did not create them", code, before, after);
    if (code == 2 && Script.Transcript.find("\a Invalid path for HOURS.DAT !!!\a") == std::string::npos)
      fuzz::Fail("exit code 2 without the invalid-path message", code, before, after);
    return;
  }
  if (!Script.Delays.empty()) fuzz::Fail("a pause in a run that succeeded", code, before, after);
  // The path the pair went to, and the last question, which must have named it.
  std::string path(NewData.DataPath.View());
  std::string lastQuestion = "Do you want to create the file " + path + "HOURS.DAT ? (Y/N) Y\r\n";
  if (Script.Transcript.size() < lastQuestion.size() ||
      Script.Transcript.compare(Script.Transcript.size() - lastQuestion.size(), lastQuestion.size(), lastQuestion) != 0)
    fuzz::Fail("the last question did not name the path that was created", code, before, after);
  if (path.find("missing/") != std::string::npos || NewData.DataPath.Cut)
    fuzz::Fail("a pair created in a folder that does not exist", code, before, after);
  for (const char* name : {"HOURS.DAT", "HOURS.BAK"})
    if (!after.count(name) || after.at(name) != freshBytes)
      fuzz::Fail("the asked-for file does not hold the fresh record", code, before, after);
  if (fuzz::HoldsNewFile(after)) fuzz::Fail("a HOURS.NEW was left", code, before, after);
  for (const std::string& file : changed) {
    if (file == "HOURS.NEW") continue;  // gone, as checked above
    if (!after.count(file) || after.at(file) != freshBytes)
      fuzz::Fail("a file changed to something other than the fresh record", code, before, after);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Reader in{data, size};
  fuzz::Fault fault = fuzz::FaultFromInput(in);
  Start start;
  start.WithoutLinks = fault.WithoutLinks;
  start.Flags = in.Byte();
  ResetScript();
  fuzz::ClockFromInput(in);
  start.Clock = Script.Clock;
  for (uint8_t& b : start.Dat) b = in.Byte();
  for (uint8_t& b : start.Bak) b = in.Byte();
  static const char* const paths[] = {"", "missing/", "dir/", "missing/../"};
  std::string param = paths[(start.Flags >> 3) & 3];
  start.Keys = std::string(in.Rest());

  HoursRecord fresh;
  SetStatus(fresh, 'a');
  fresh.Hour = static_cast<int16_t>(start.Clock.Hour);
  fresh.Minute = static_cast<int16_t>(start.Clock.Minute);
  fresh.Second = static_cast<int16_t>(start.Clock.Second);
  fresh.Day = static_cast<int16_t>(start.Clock.Day);
  fresh.Month = static_cast<int16_t>(start.Clock.Month);
  fresh.Year = static_cast<int16_t>(start.Clock.Year);
  fuzz::Bytes freshBytes = fuzz::Encode(fresh);

  start.Make();
  fuzz::Snapshot before = fuzz::TakeSnapshot();
  int code = RunScripted(RunNewData, {param});
  CheckRun(code, before, freshBytes);
  if (fault.What == fuzz::Fault::Kind::None) return 0;

  std::optional<fuzz::Bytes> saved = fuzz::NextLoad();
  start.Make();
  std::optional<fuzz::Bytes> first = fuzz::NextLoad();
  // The create takes a HOURS.NEW left behind away first.
  Start withoutNew = start;
  withoutNew.Flags &= static_cast<uint8_t>(~4);
  withoutNew.Make();
  std::optional<fuzz::Bytes> firstWithoutNew = fuzz::NextLoad();
  start.Make();
  code = fuzz::RunWithFault(RunNewData, {param}, fault);
  if (code != fuzz::PowerCut && code != 0 && code != 2 && code != 255 && !fuzz::StopNumber(code))
    fuzz::Fail("an exit code of neither new_data nor a stop", code, before, fuzz::TakeSnapshot());
  fuzz::CheckFaulted(code, {first, firstWithoutNew}, saved);
  return 0;
}
