// The scripted console form: what tests link in place of the terminal.

#include "console_script.h"

#include <cstdio>

ScriptState Script;

namespace {

struct ScriptExit {
  int Code;
};

bool InStop = false;  // BreakStop writes too; its own output must not break again

}  // namespace

void ResetScript() {
  Script = ScriptState{};
  ScreenClear(Script.Screen);
  SetScriptClock(1993, 12, 24, 8, 0, 0, 0);
}

void QueueKeys(std::string_view keys) {
  for (char c : keys) Script.Keys.push_back(c);
}

void QueueLine(std::string_view line) {
  QueueKeys(line);
  Script.Keys.push_back('\r');
}

void QueueExtendedKey(unsigned char scanCode) {
  Script.Keys.push_back('\0');
  Script.Keys.push_back(static_cast<char>(scanCode));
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
  c.DayOfWeek = static_cast<uint16_t>(((y + y / 4 - y / 100 + y / 400 + offsets[m - 1] + day) % 7 + 7) % 7);
}

int RunScripted(void (*program)(), std::vector<std::string> params) {
  Script.Params = std::move(params);
  InStop = false;
  try {
    program();
  } catch (const ScriptExit& exit) {
    return exit.Code;
  }
  return 0;
}

std::string ScreenRow(int row) {
  std::string cells(Script.Screen.Cells[row - 1], ScreenColumns);
  size_t end = cells.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : cells.substr(0, end + 1);
}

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

Text ParamWord(int n) {
  if (n < 1 || n > static_cast<int>(Script.Params.size())) return Text();
  return Text(Script.Params[n - 1]);
}

namespace {

// An output finds a Ctrl-C waiting as the next key: the break.
void CheckBreakAtOutput() {
  if (!InStop && !Script.Keys.empty() && Script.Keys.front() == 3) BreakStop();
}

}  // namespace

void WriteText(std::string_view text) {
  CheckBreakAtOutput();
  for (char c : text) {
    Script.Transcript += c;
    ScreenPut(Script.Screen, c);
  }
}

void WriteChar(char c) { WriteText(std::string_view(&c, 1)); }

void FlushOutput() {}

char ReadKey() {
  ++Script.KeyWaits;
  if (Script.Keys.empty()) {
    Script.InputEnded = true;
    BreakStop();
  }
  char key = Script.Keys.front();
  Script.Keys.pop_front();
  if (key == 3) BreakStop();
  return key;
}

void DiscardTypedKeys() { Script.Keys.clear(); }

void ClearScreen() { ScreenClear(Script.Screen); }
void ClearToEndOfRow() { ScreenClearToEndOfRow(Script.Screen); }
void GotoColumnRow(int column, int row) { ScreenGoto(Script.Screen, column, row); }

void Delay(int milliseconds) { Script.Delays.push_back(milliseconds); }

void ReadDate(ClockValues& clock) {
  clock.Year = Script.Clock.Year;
  clock.Month = Script.Clock.Month;
  clock.Day = Script.Clock.Day;
  clock.DayOfWeek = Script.Clock.DayOfWeek;
}

void ReadTime(ClockValues& clock) {
  clock.Hour = Script.Clock.Hour;
  clock.Minute = Script.Clock.Minute;
  clock.Second = Script.Clock.Second;
  clock.Hundredths = Script.Clock.Hundredths;
}

void SetDate(uint16_t year, uint16_t month, uint16_t day) {
  ClockValues set;
  set.Year = year;
  set.Month = month;
  set.Day = day;
  Script.DateSets.push_back(set);
}

void SetTime(uint16_t hour, uint16_t minute, uint16_t second, uint16_t hundredths) {
  ClockValues set;
  set.Hour = hour;
  set.Minute = minute;
  set.Second = second;
  set.Hundredths = hundredths;
  Script.TimeSets.push_back(set);
}

void ExitProgram(int code) {
  InStop = true;
  throw ScriptExit{code};
}
