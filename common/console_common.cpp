// The console services that every form shares: they rest only on the
// operations each form provides.

#include <cstdio>

#include "calendar.h"
#include "console.h"
#include "line_editor.h"
#include "number_texts.h"

void WriteInteger(int64_t value) {
  Text digits;
  AppendDecimal(digits, value);
  WriteText(digits.View());
}

void WriteChar(char c) { WriteText(std::string_view(&c, 1)); }

void WriteLineEnd() { WriteText("\r\n"); }

namespace {

// Takes back columns of echo, one at a time: back, a blank, back again (a
// blank over half of a wide character clears all of it).
void TakeBack(int columns) {
  for (int i = 0; i < columns; ++i) WriteText("\b \b");
}

bool SeparatesWords(char c) { return c >= 1 && c <= 31; }

}  // namespace

Text ReadLine() {
  LineEditor editor;
  for (;;) {
    Key key = ReadKey();
    switch (FeedLineEditor(editor, key)) {
      case LineEdit::Ignored:
        break;
      case LineEdit::Inserted:
        WriteText(key.View());
        break;
      case LineEdit::RemovedOne:
      case LineEdit::RemovedAll:
        TakeBack(editor.Columns);
        break;
      case LineEdit::Ended:
        WriteLineEnd();
        return editor.Line;
    }
  }
}

Text ParamWord(int n) {
  int word = 0;
  for (int a = 1; a <= CommandArgumentCount(); ++a) {
    std::string_view argument = CommandArgument(a);
    size_t at = 0;
    while (at < argument.size()) {
      while (at < argument.size() && SeparatesWords(argument[at])) ++at;
      size_t end = at;
      while (end < argument.size() && !SeparatesWords(argument[end])) ++end;
      if (end > at && ++word == n) return Text(argument.substr(at, end - at));
      at = end;
    }
  }
  return Text();
}

int32_t LocalUtcOffset(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second) {
  // The local time read as if it were UTC; the moment it names lies within
  // a day of that, and a change of the clocks near it shows as two offsets.
  int64_t asIfUtc = SecondsAsIfUtc(year, month, day, hour, minute, second);
  int32_t before = UtcOffsetAt(asIfUtc - 86400);
  int32_t after = UtcOffsetAt(asIfUtc + 86400);
  if (before == after) return UtcOffsetAt(asIfUtc - int64_t{before} * 60);
  bool beforeFits = UtcOffsetAt(asIfUtc - int64_t{before} * 60) == before;
  bool afterFits = UtcOffsetAt(asIfUtc - int64_t{after} * 60) == after;
  // Both fit in the repeated hour, neither in the skipped one: the offset
  // before the change counts for either.
  return afterFits && !beforeFits ? after : before;
}

int64_t LocalMomentUtc(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second) {
  return SecondsAsIfUtc(year, month, day, hour, minute, second) -
         int64_t{LocalUtcOffset(year, month, day, hour, minute, second)} * 60;
}

int64_t ClockUtcSeconds(const ClockValues& clock) {
  return SecondsAsIfUtc(clock.Year, clock.Month, clock.Day, clock.Hour, clock.Minute, clock.Second) -
         int64_t{clock.UtcOffsetMinutes} * 60;
}

ClockValues LocalClockAt(int64_t utcSeconds) {
  ClockValues clock;
  clock.UtcOffsetMinutes = UtcOffsetAt(utcSeconds);
  int64_t local = utcSeconds + int64_t{clock.UtcOffsetMinutes} * 60;
  int64_t days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
  int64_t secondOfDay = local - days * 86400;
  int64_t year = 0;
  int month = 0, day = 0;
  CivilFromDays(days, year, month, day);
  // The years a clock gives fit 16 bits; a moment outside them is not asked for.
  clock.Year = static_cast<uint16_t>(year);
  clock.Month = static_cast<uint16_t>(month);
  clock.Day = static_cast<uint16_t>(day);
  clock.DayOfWeek = static_cast<uint16_t>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  clock.Hour = static_cast<uint16_t>(secondOfDay / 3600);
  clock.Minute = static_cast<uint16_t>(secondOfDay / 60 % 60);
  clock.Second = static_cast<uint16_t>(secondOfDay % 60);
  return clock;
}

void FailWith(std::string_view message, int code) {
  WriteLineEnd();
  WriteChar(7);
  WriteText(message);
  WriteChar(7);
  FlushOutput();
  Delay(3000);
  WriteLineEnd();
  ExitProgram(code);
}

void RuntimeStop(int errorNumber, uint16_t place) {
  char line[48];
  std::snprintf(line, sizeof line, "Runtime error %03d at 0000:%04X.", errorNumber & 0xFF, place);
  WriteText(line);
  WriteLineEnd();
  ExitProgram(errorNumber);
}

void BreakStop() {
  DiscardTypedKeys();
  WriteText("^C");
  WriteLineEnd();
  ExitProgram(255);
}

// Nobody pressed a key, so no "^C": the line is ended, and the code is that
// of a break, which scripts and units already know.
void EndOfInputStop() {
  WriteLineEnd();
  ExitProgram(255);
}
