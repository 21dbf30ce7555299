/*
 * Applies one key at a time to the line in the caller's LineEditor and returns what to echo.
 * Control keys are settled first; the rest must be one whole character that fits. State carries
 * over between calls, so keys go in order.
 */
#include "line_editor.h"

#include "characters.h"

namespace {

// Ends only if FirstCharacter gives a Length above 0 for any non-empty text.
int ColumnsOf(std::string_view text) {
  int columns = 0;
  while (!text.empty()) {
    CharacterSpan span = FirstCharacter(text);
    columns += CharacterColumns(span.CodePoint);
    text.remove_prefix(span.Length);
  }
  return columns;
}

}  // namespace

LineEdit FeedLineEditor(LineEditor& editor, const Key& key) {
  // Tested before the key's content, so a scan code of 13 after a 0 does not end the line.
  if (editor.SkipScanCode || key.ScanCode) {
    editor.SkipScanCode = false;
    return LineEdit::Ignored;
  }
  if (key.Length == 0) return LineEdit::Ignored;
  if (key.Length == 1) {
    unsigned char k = static_cast<unsigned char>(key.Chars[0]);
    switch (k) {
      case 0:
        editor.SkipScanCode = true;
        return LineEdit::Ignored;
      case 13:
        return LineEdit::Ended;
      case 8: {
        if (editor.Line.Empty()) return LineEdit::Ignored;
        int length = LastCharacterLength(editor.Line.View());
        // Measured before Length shrinks, while the view still holds the character: three bytes
        // may be two columns.
        editor.Columns = ColumnsOf(editor.Line.View().substr(editor.Line.Length - length));
        editor.Line.Length = static_cast<uint8_t>(editor.Line.Length - length);
        --editor.Characters;
        return LineEdit::RemovedOne;
      }
      case 27:
        if (editor.Line.Empty()) return LineEdit::Ignored;
        editor.Columns = ColumnsOf(editor.Line.View());
        editor.Line.Length = 0;
        editor.Characters = 0;
        return LineEdit::RemovedAll;
      default:
        // Bytes from 128 up pass here and meet the Valid test below.
        if (k < 32 || k == 127) return LineEdit::Ignored;
        break;
    }
  }
  CharacterSpan span = FirstCharacter(key.View());
  // A character of no width would join the one before it on the screen, where
  // Backspace could not take it back alone.
  if (!span.Valid || span.Length != key.Length || CharacterColumns(span.CodePoint) == 0) return LineEdit::Ignored;
  // Either limit can come first: 85 three-byte characters fill 255 bytes.
  if (editor.Characters >= LineInputLimit || editor.Line.Length + key.Length > TextCapacity) return LineEdit::Ignored;
  editor.Line.Append(key.View());
  ++editor.Characters;
  return LineEdit::Inserted;
}
