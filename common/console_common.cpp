// The console services that every form shares: they rest only on the
// operations each form provides.

#include <cstdio>

#include "calendar.h"
#include "console.h"
#include "line_editor.h"

void WriteInteger(int64_t value) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value));
  WriteText(digits);
}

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
