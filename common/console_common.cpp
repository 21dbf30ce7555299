// The console services that every form shares: they rest only on the
// operations each form provides.

#include <cstdio>

#include "calendar.h"
#include "console.h"
#include "hours_file.h"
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

void TellOutcome(const PairOutcome& outcome) {
  if (outcome.What == PairOutcome::Kind::Stopped) RuntimeStop(outcome.Code, outcome.Place);
  FailWith(outcome.Message.View(), outcome.Code);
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
