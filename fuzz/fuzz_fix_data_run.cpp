// A whole run of FIX_DATA through the scripted console, on the pair in
// memory: a fuzzed HOURS.DAT and a fuzzed key stream (mostly after the
// access key). Beside the run, the
// same keys go through a model of the editor written from the field rules:
// the access check, eight line inputs a pass (the console's own line
// editor, which has its own tests), the confirmation key, and the rules
// (first character for Status, when it is a character of one byte; ParseInteger, 0 when invalid, the old value
// when outside 16 bits; "+"/"-" first adds, anything else replaces, and a
// total that leaves Real6 or 32 bits keeps the old one). The run must end;
// HOURS.BAK is never touched; HOURS.DAT changes only after the confirming
// Enter, to exactly the record of the model, never with a total beyond 32
// bits, or where it was short beside a whole HOURS.BAK, which the load puts
// back (and the edit starts from); no HOURS.NEW is left. The same run once
// more with a fault of the input's (the power cut before a file call, or
// the call failing) ends with 0, 255 or a run-time stop's code, and leaves
// what the next load mends into the record before or the one saved
// (fuzz_support.h).
//
// Input: the fault and the file system (2 bytes), flags (bit 0 a wrong
// access key, bit 1 HOURS.DAT short, bit 2 no HOURS.BAK), HOURS.DAT (20
// bytes), keys.

#include "fix_data.h"
#include "fuzz_support.h"
#include "line_editor.h"
#include "number_texts.h"

namespace {

bool InRange(Real6 total) {
  int32_t whole = 0;
  return !total.OutOfRange && Real6Trunc(total, whole);
}

// What the model expects: Saved with the record, or ended without saving.
struct Expectation {
  bool Saved = false;
  bool Refused = false;
  bool ShortFile = false;
  HoursRecord Record;
  size_t KeysUsed = 0;
};

// The keys as the scripted console takes them: a character of several
// bytes is one key, a 0 is followed by a scan code.
struct Keys {
  std::vector<Key> All;
  size_t At = 0;
  bool Ended = false;
  Key Next() {
    if (At >= All.size() || All[At].IsCtrlC()) {  // end of input and Ctrl-C both end the run
      Ended = true;
      return Key{};
    }
    return All[At++];
  }
};

bool ReadLineModel(Keys& keys, Text& line) {
  LineEditor editor;
  for (;;) {
    Key key = keys.Next();
    if (keys.Ended) return false;
    if (FeedLineEditor(editor, key) == LineEdit::Ended) {
      line = editor.Line;
      return true;
    }
  }
}

Expectation Model(const HoursRecord& loaded, bool shortFile, std::string_view stream) {
  Expectation e;
  Keys keys{ScriptKeys(stream)};
  Key first = keys.Next();
  if (keys.Ended) return e;
  e.KeysUsed = keys.At;
  if (!first.Is(AccessCharacter)) {
    e.Refused = true;
    return e;
  }
  if (shortFile) {
    e.ShortFile = true;
    return e;
  }
  HoursRecord r = loaded;
  for (;;) {
    Text answer;
    if (!ReadLineModel(keys, answer)) return e;
    // A character of several bytes does not fit the one byte of Status.
    if (!answer.Empty() && static_cast<unsigned char>(answer[0]) < 0x80) SetStatus(r, answer[0]);
    int16_t* ints[] = {&r.Hour, &r.Minute, &r.Second, &r.Month, &r.Day, &r.Year};
    for (int16_t* field : ints) {
      if (!ReadLineModel(keys, answer)) return e;
      if (answer.Empty()) continue;
      IntegerParse p = ParseInteger(answer);
      int32_t v = p.ErrorPosition == 0 ? p.Value : 0;
      if (v >= -32768 && v <= 32767) *field = static_cast<int16_t>(v);
    }
    if (!ReadLineModel(keys, answer)) return e;
    if (!answer.Empty()) {
      Real6Parse p = ParseReal6(answer);
      Real6 value = p.ErrorPosition == 0 ? p.Value : Real6{};
      Real6 total = (answer[0] == '+' || answer[0] == '-') ? r.TotalHours + value : value;
      if (InRange(total)) r.TotalHours = total;
    }
    Key key = keys.Next();
    if (keys.Ended) return e;
    if (key.IsExtendedLead()) {
      keys.Next();
      if (keys.Ended) return e;
    }
    if (key.Is(13) && InRange(r.TotalHours)) {
      e.Saved = true;
      e.Record = r;
      e.KeysUsed = keys.At;
      return e;
    }
  }
}

const uint8_t WholeBak[20] = {1, 'a', 9, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0xC6, 7, 0x81, 0, 0, 0, 0, 0};

// The folder and the keys as the input gives them, before each run.
struct Start {
  HoursRecordBytes Bytes{};
  size_t Length = 20;
  bool HasBak = false;
  std::string Keys;
  bool WithoutLinks = false;
  void Make() const {
    fuzz::FreshRun(WithoutLinks, Keys);
    fuzz::PutFile(PairName::Dat, Bytes.data(), Length);
    if (HasBak) fuzz::PutFile(PairName::Bak, WholeBak, sizeof WholeBak);
  }
};

// The checks of the run without a fault.
void CheckRun(const Start& start, int code, const fuzz::Snapshot& before) {
  const std::string& keys = start.Keys;
  // A short HOURS.DAT beside a whole HOURS.BAK is put back from it.
  bool putBack = start.Length < 20 && start.HasBak;
  HoursRecordBytes bakBytes{};
  for (int i = 0; i < 20; ++i) bakBytes[i] = WholeBak[i];
  HoursRecord loaded = DecodeHoursRecord(putBack ? bakBytes : start.Bytes);
  fuzz::Snapshot after = fuzz::TakeSnapshot();
  Expectation want = Model(loaded, start.Length < 20 && !putBack, keys);
  // What the load's mend leaves, and what a run that saved nothing leaves.
  fuzz::Snapshot mended = before;
  if (putBack) mended["HOURS.DAT"] = fuzz::Bytes(WholeBak, WholeBak + 20);

  if (fuzz::HoldsNewFile(after)) fuzz::Fail("a HOURS.NEW was left", code, before, after);
  if (start.HasBak && after.at("HOURS.BAK") != before.at("HOURS.BAK"))
    fuzz::Fail("HOURS.BAK was touched", code, before, after);
  // A Ctrl-C right behind the last key the run reads breaks at the next
  // output: behind a wrong access key, behind the access key of a short
  // file; behind the confirming Enter the save holds it.
  std::vector<Key> all = ScriptKeys(keys);
  bool breakBehind = want.KeysUsed < all.size() && all[want.KeysUsed].IsCtrlC();
  if (want.Refused) {
    bool told = Script.Transcript.find("You are not allowed to edit the data file !!!") != std::string::npos;
    if (before != after || !((code == 0 && told) || (code == 255 && breakBehind)))
      fuzz::Fail("a wrong access key was not refused alone", code, before, after);
    return;
  }
  if (want.ShortFile) {
    if (before != after || !(code == 100 || (code == 255 && breakBehind)))
      fuzz::Fail("a short HOURS.DAT did not stop with 100", code, before, after);
    return;
  }
  if (!want.Saved) {
    if (code != 255 || (before != after && mended != after))
      fuzz::Fail("a run without a confirming Enter saved, or ended otherwise", code, before, after);
    return;
  }
  if (code != 0) fuzz::Fail("the confirmed run did not end with 0", code, before, after);
  HoursRecordBytes expected = EncodeHoursRecord(want.Record);
  fuzz::Bytes expectedBytes(expected.begin(), expected.end());
  if (!after.count("HOURS.DAT") || after.at("HOURS.DAT") != expectedBytes) {
    std::fprintf(stderr, "expected HOURS.DAT: %s\n", fuzz::Hex(expectedBytes).c_str());
    fuzz::Fail("HOURS.DAT is not the record the field rules give", code, before, after);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Reader in{data, size};
  fuzz::Fault fault = fuzz::FaultFromInput(in);
  uint8_t flags = in.Byte();
  Start start;
  start.WithoutLinks = fault.WithoutLinks;
  for (uint8_t& b : start.Bytes) b = in.Byte();
  start.Length = (flags & 2) ? in.Byte() % 20 : 20;
  if (!(flags & 1)) start.Keys += AccessCharacter;
  start.Keys += in.Rest();
  start.HasBak = !(flags & 4);

  start.Make();
  fuzz::Snapshot before = fuzz::TakeSnapshot();
  int code = RunScripted(RunFixData, {""});
  CheckRun(start, code, before);
  if (fault.What == fuzz::Fault::Kind::None) return 0;

  std::optional<fuzz::Bytes> saved = fuzz::NextLoad();
  start.Make();
  std::optional<fuzz::Bytes> first = fuzz::NextLoad();
  start.Make();
  code = fuzz::RunWithFault(RunFixData, {""}, fault);
  if (code != fuzz::PowerCut && code != 0 && code != 255 && !fuzz::StopNumber(code))
    fuzz::Fail("an exit code of neither fix_data nor a stop", code, before, fuzz::TakeSnapshot());
  fuzz::CheckFaulted(code, {first}, saved);
  return 0;
}
