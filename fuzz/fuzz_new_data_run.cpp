// A whole run of NEW_DATA through the scripted console: a fuzzed clock, a
// fuzzed DataPath choice, fuzzed files already there and a fuzzed key stream.
// The run must end; it ends with 0, 2 or 255 only; files change only after a
// Y, and then exactly HOURS.DAT and HOURS.BAK of the path last asked about,
// both with the fresh record of the moment the run started.
//
// Input: flags, clock (7 bytes), HOURS.DAT (20 bytes), HOURS.BAK (20 bytes), keys.
// Keys never hold "/" or "\": a typed path stays inside the scratch folder.

#include <cstring>

#include "fuzz_support.h"
#include "new_data.h"

namespace {

std::filesystem::path Folder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Folder = fuzz::EnterScratchFolder("fuzz-new-data");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ClearFolder(Folder);
  std::filesystem::create_directory(Folder / "sub");
  ResetScript();
  fuzz::Reader in{data, size};
  uint8_t flags = in.Byte();
  fuzz::ClockFromInput(in);
  uint8_t dat[20], bak[20];
  for (uint8_t& b : dat) b = in.Byte();
  for (uint8_t& b : bak) b = in.Byte();
  if (flags & 1) fuzz::WriteFile(Folder / "HOURS.DAT", dat, sizeof dat);
  if (flags & 2) fuzz::WriteFile(Folder / "hours.bak", bak, sizeof bak);
  if (flags & 4) fuzz::WriteFile(Folder / "sub" / "Hours.Dat", dat, sizeof dat);
  static const char* const paths[] = {"", "SUB\\", "sub/", "nodir/", "Sub/../"};
  std::string param = paths[(flags >> 3) % 5];
  std::string keys(in.Rest());
  for (char& k : keys)
    if (k == '/' || k == '\\') k = '_';
  QueueKeys(keys);

  HoursRecord fresh;
  SetStatus(fresh, 'a');
  fresh.Hour = static_cast<int16_t>(Script.Clock.Hour);
  fresh.Minute = static_cast<int16_t>(Script.Clock.Minute);
  fresh.Second = static_cast<int16_t>(Script.Clock.Second);
  fresh.Day = static_cast<int16_t>(Script.Clock.Day);
  fresh.Month = static_cast<int16_t>(Script.Clock.Month);
  fresh.Year = static_cast<int16_t>(Script.Clock.Year);
  fuzz::Bytes freshBytes = fuzz::Encode(fresh);

  fuzz::Snapshot before = fuzz::TakeSnapshot(Folder);
  int code = RunScripted(RunNewData, {param});
  fuzz::Snapshot after = fuzz::TakeSnapshot(Folder);
  std::vector<std::string> changed = fuzz::Changed(before, after);

  if (code != 0 && code != 2 && code != 255) fuzz::Fail("exit code other than 0, 2, 255", code, before, after);
  if (code != 0) {
    if (!changed.empty()) fuzz::Fail("files changed by a run that did not create them", code, before, after);
    if (code == 2 && Script.Transcript.find("\a Invalid path for HOURS.DAT !!!\a") == std::string::npos)
      fuzz::Fail("exit code 2 without the invalid-path message", code, before, after);
    return 0;
  }
  if (!Script.Delays.empty()) fuzz::Fail("a pause in a run that succeeded", code, before, after);
  // The path the pair went to, and the last question, which must have named it.
  std::string path(NewData.DataPath.View());
  std::string lastQuestion = "Do you want to create the file " + path + "HOURS.DAT ? (Y/N) Y\r\n";
  if (Script.Transcript.size() < lastQuestion.size() ||
      Script.Transcript.compare(Script.Transcript.size() - lastQuestion.size(), lastQuestion.size(), lastQuestion) != 0)
    fuzz::Fail("the last question did not name the path that was created", code, before, after);
  for (char& c : path)
    if (c == '\\') c = '/';
  if (path == "Sub/../") path = "";
  if (path == "sub/" || path == "SUB/") path = "sub/";
  for (const std::string& name : {std::string("HOURS.DAT"), std::string("HOURS.BAK")}) {
    bool found = false;
    for (const auto& [file, bytes] : after)
      if (fuzz::Upper(file) == fuzz::Upper(path + name)) found = found || bytes == freshBytes;
    if (!found) fuzz::Fail("the asked-for file does not hold the fresh record", code, before, after);
  }
  // The lookup is without regard to case: a file of the pair is overwritten
  // under the name it has, never doubled by a second name in another case.
  std::map<std::string, int> names;
  for (const auto& [file, bytes] : after) ++names[fuzz::Upper(file)];
  for (const auto& [upper, count] : names) {
    int earlier = 0;
    for (const auto& [file, bytes] : before) earlier += fuzz::Upper(file) == upper;
    if (count > 1 && count > earlier)
      fuzz::Fail("a file created beside one that differs only in case", code, before, after);
  }
  for (const std::string& file : changed) {
    if (!after.count(file) || after.at(file) != freshBytes)
      fuzz::Fail("a file changed to something other than the fresh record", code, before, after);
    std::string upper = fuzz::Upper(file);
    if (upper != fuzz::Upper(path + "HOURS.DAT") && upper != fuzz::Upper(path + "HOURS.BAK"))
      fuzz::Fail("a file written that the last question did not name", code, before, after);
  }
  return 0;
}
