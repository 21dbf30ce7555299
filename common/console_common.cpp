// The console services that both forms share: they rest only on the
// operations each form provides.

#include <cstdio>

#include "console.h"
#include "line_editor.h"

void WriteInteger(int64_t value) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value));
  WriteText(digits);
}

void WriteLineEnd() { WriteText("\r\n"); }

Text ReadLine() {
  LineEditor editor;
  for (;;) {
    char key = ReadKey();
    switch (FeedLineEditor(editor, key)) {
      case LineEdit::Ignored:
        break;
      case LineEdit::Inserted:
        WriteChar(key);
        break;
      case LineEdit::RemovedOne:
        WriteText("\b \b");
        break;
      case LineEdit::RemovedAll:
        for (int i = 0; i < editor.Removed; ++i) WriteText("\b \b");
        break;
      case LineEdit::Ended:
        WriteLineEnd();
        return editor.Line;
    }
  }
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
