// The scripted console form: what tests link in place of the terminal, with
// the scripted forms of the clock (system_clock.h) and of the save's guard
// and its pause (save_guard.h).

#include "console_script.h"

#include <cstdio>
#include <stdexcept>

#include "calendar.h"
#include "characters.h"
#include "local_time.h"
#include "pair_files.h"
#include "save_guard.h"

ScriptState Script;

namespace {

// Thrown by ExitProgram and caught in RunScripted, so that a program's exit unwinds its stack and
// leaves the test process running.
struct ScriptExit {
  int Code;
};

// Set by ExitProgram, cleared by RunScripted. The "^C" of BreakStop goes out before it is set;
// that write does not break again because the keys are emptied and InterruptPending is already
// cleared or held by a save.
bool InStop = false;  // BreakStop writes too; its own output must not break again

// The lock of the pair is held only while files are read and written: an
// output, a pause or a key read with it held would keep every other run
// waiting on this one. Such a run is a fault of the program, and its test fails.
void RefuseWhileLocked(const char* what) {
  if (PairLocked()) throw std::logic_error(std::string(what) + " with the lock of the pair held");
}

// A Ctrl-Break that has come in acts unless a save holds it.
void BreakIfInterrupted() {
  if (InStop || Script.SaveBegun || !Script.InterruptPending) return;
  Script.InterruptPending = false;  // taken: the break's own output goes on
  BreakStop();
}

// An output finds a Ctrl-C waiting as the next key: the break.
void CheckBreakAtOutput() {
  BreakIfInterrupted();
  // Only the front key counts: a Ctrl-C queued behind other keys waits until they are read.
  if (!InStop && !Script.SaveBegun && !Script.Keys.empty() && Script.Keys.front().IsCtrlC()) BreakStop();
}

}  // namespace

void ResetScript() {
  Script = ScriptState{};
  ScreenClear(Script.Screen);
  SetScriptClock(1993, 12, 24, 8, 0, 0, 0);
  // This boot began an hour before the clock: a record stamped since then
  // is of this boot.
  Script.Boot.Known = true;
  Script.Boot.Id.fill(0x5B);
  Script.Boot.StartUtc = SecondsAsIfUtc(1993, 12, 24, 7, 0, 0);
}

std::vector<Key> ScriptKeys(std::string_view bytes) {
  std::vector<Key> keys;
  bool scanCodeNext = false;
  while (!bytes.empty()) {
    if (scanCodeNext) {
      keys.push_back(ScanCodeKey(static_cast<uint8_t>(bytes[0])));
      bytes.remove_prefix(1);
      scanCodeNext = false;
      continue;
    }
    CharacterSpan span = FirstCharacter(bytes);
    keys.push_back(Utf8Key(bytes.substr(0, span.Length)));
    // Must be worked out before the prefix goes. The byte after a 0 is then taken raw: 0 and 0x48
    // give a key 0 and a scan code, not the letter H.
    scanCodeNext = span.Length == 1 && bytes[0] == 0;
    bytes.remove_prefix(span.Length);
  }
  return keys;
}

void QueueKeys(std::string_view keys) {
  for (const Key& k : ScriptKeys(keys)) Script.Keys.push_back(k);
}

void QueueLine(std::string_view line) {
  QueueKeys(line);
  Script.Keys.push_back(CharKey('\r'));
}

void QueueExtendedKey(unsigned char scanCode) {
  Script.Keys.push_back(CharKey(0));
  Script.Keys.push_back(ScanCodeKey(scanCode));
}

void SetScriptClock(int year, int month, int day, int hour, int minute, int second, int hundredths) {
  ClockValues& c = Script.Clock;
  c.Year = static_cast<uint16_t>(year);
  c.Month = static_cast<uint16_t>(month);
  c.Day = static_cast<uint16_t>(day);
  c.Hour = static_cast<uint16_t>(hour);
  c.Minute = static_cast<uint16_t>(minute);
  c.Second = static_cast<uint16_t>(second);
  c.Hundredths = static_cast<uint16_t>(hundredths);
  // Sakamoto's rule for the day of the week, 0 = Sunday.
  static const int offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  int y = month < 3 ? year - 1 : year;
  int m = (month >= 1 && month <= 12) ? month : 1;
  // For 24 December 1993: 1993 + 498 - 19 + 4 + 4 + 24 = 2504, and 2504 % 7 = 5, Friday. The
  // second % 7 keeps a negative sum within 0 to 6.
  c.DayOfWeek = static_cast<uint16_t>(((y + y / 4 - y / 100 + y / 400 + offsets[m - 1] + day) % 7 + 7) % 7);
}

int RunScripted(void (*program)(), std::vector<std::string> params) {
  Script.Params = std::move(params);
  // An earlier run that exited left this set, which would switch breaks off. Apart from Params,
  // the rest of Script carries over, SaveBegun included, until ResetScript.
  InStop = false;
  try {
    program();
  } catch (const ScriptExit& exit) {
    return exit.Code;
  }
  return 0;
}

std::string ScreenRow(int row) { return ScreenRowText(Script.Screen, row); }

std::string PrintableTranscript() {
  std::string out;
  for (char c : Script.Transcript) {
    if (c == 7)
      out += "<7>";
    else
      out += c;
  }
  return out;
}

// --- the console operations ---

void StartConsole(int, char**) {}

int CommandArgumentCount() { return static_cast<int>(Script.Params.size()); }

std::string_view CommandArgument(int n) {
  if (n < 1 || n > CommandArgumentCount()) return {};
  return Script.Params[n - 1];
}

void WriteText(std::string_view text) {
  RefuseWhileLocked("an output");
  CheckBreakAtOutput();
  Script.Transcript += text;
  while (!text.empty()) {
    int length = FirstCharacter(text).Length;
    ScreenPut(Script.Screen, text.substr(0, length));
    text.remove_prefix(length);
  }
}

void FlushOutput() {}

Key ReadKey() {
  RefuseWhileLocked("a key read");
  ++Script.KeyWaits;
  if (Script.DuringKeyRead) Script.DuringKeyRead();
  BreakIfInterrupted();
  if (Script.Keys.empty()) {
    Script.InputEnded = true;
    EndOfInputStop();
  }
  Key key = Script.Keys.front();
  Script.Keys.pop_front();
  if (key.IsCtrlC()) BreakStop();
  return key;
}

void DiscardTypedKeys() { Script.Keys.clear(); }

void ClearScreen() { ScreenClear(Script.Screen); }
void ClearToEndOfRow() { ScreenClearToEndOfRow(Script.Screen); }
void GotoColumnRow(int column, int row) { ScreenGoto(Script.Screen, column, row); }

void Delay(int milliseconds) {
  RefuseWhileLocked("a pause");
  BreakIfInterrupted();
  Script.Delays.push_back(milliseconds);
  if (Script.DuringDelay) Script.DuringDelay();
}

int32_t UtcOffsetAt(int64_t utcSeconds) {
  int32_t offset = 0;
  // The last change that has begun wins, so Zone must be in ascending order.
  for (const ZoneChange& change : Script.Zone)
    if (utcSeconds >= change.FromUtc) offset = change.Offset;
  return offset;
}

BootIdentity ReadBootIdentity() {
  if (Script.BootReads++ > 0 && Script.LaterBoot.Known) Script.Boot = Script.LaterBoot;
  return Script.Boot;
}

bool StandardOutputWasClosed() { return false; }

bool IsThisBoot(const std::array<uint8_t, 16>& stored, const BootIdentity& boot) {
  return boot.Known && stored == boot.Id;
}

void ReadClock(ClockValues& clock) {
  clock = Script.Clock;
  // The offset of the reading: the one whose moment gives these local values.
  int64_t asIfUtc = SecondsAsIfUtc(clock.Year, clock.Month, clock.Day, clock.Hour, clock.Minute, clock.Second);
  int32_t offset = UtcOffsetAt(asIfUtc);
  // Each pass retries with the offset just found. If 120 minutes fall back to 60 at 01:00 UTC,
  // local 1:30 first gives 60, then 120, and stays there. A local time skipped in spring would
  // swing between two offsets for ever, hence the fixed number of passes.
  for (int i = 0; i < 3; ++i) offset = UtcOffsetAt(asIfUtc - int64_t{offset} * 60);
  clock.UtcOffsetMinutes = offset;
}

bool SetDate(uint16_t year, uint16_t month, uint16_t day) {
  ClockValues set;
  set.Year = year;
  set.Month = month;
  set.Day = day;
  Script.DateSets.push_back(set);
  return !Script.ClockSetsRefused;
}

bool SetTime(uint16_t hour, uint16_t minute, uint16_t second, uint16_t hundredths) {
  ClockValues set;
  set.Hour = hour;
  set.Minute = minute;
  set.Second = second;
  set.Hundredths = hundredths;
  Script.TimeSets.push_back(set);
  return !Script.ClockSetsRefused;
}

void BeginSave() {
  ++Script.Saves;
  Script.SaveBegun = true;
  // This break stays pending while the save holds it; EndSave(false) lets it act at the next
  // output, key read or pause.
  if (Script.InterruptAtSave) Script.InterruptPending = true;
}

void EndSave(bool somethingWritten) {
  ++Script.SavesEnded;
  if (!somethingWritten) Script.SaveBegun = false;
}

bool BreaksHeld() { return Script.SaveBegun; }

// A pause like any other: recorded, and a Ctrl-Break ends it.
void PauseBetweenTries(int milliseconds) { Delay(milliseconds); }

void ExitProgram(int code) {
  InStop = true;
  throw ScriptExit{code};
}
