#include "line_editor.h"

LineEdit FeedLineEditor(LineEditor& editor, char key) {
  if (editor.SkipScanCode) {
    editor.SkipScanCode = false;
    return LineEdit::Ignored;
  }
  unsigned char k = static_cast<unsigned char>(key);
  switch (k) {
    case 0:
      editor.SkipScanCode = true;
      return LineEdit::Ignored;
    case 13:
      return LineEdit::Ended;
    case 8:
      if (editor.Line.Empty()) return LineEdit::Ignored;
      --editor.Line.Length;
      return LineEdit::RemovedOne;
    case 27:
      if (editor.Line.Empty()) return LineEdit::Ignored;
      editor.Removed = editor.Line.Length;
      editor.Line.Length = 0;
      return LineEdit::RemovedAll;
    default:
      if (k < 32 || k == 127) return LineEdit::Ignored;
      if (editor.Line.Length >= LineInputLimit) return LineEdit::Ignored;
      editor.Line.Append(key);
      return LineEdit::Inserted;
  }
}
