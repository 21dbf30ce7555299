#pragma once
// Line input as one key at a time, so both consoles edit alike and tests can
// feed it a table. The console echoes what each step asks for.
//
// A line holds at most 126 characters and never more than the 255 bytes of
// a text: 126 characters of one or two bytes (every Latin, Greek or Cyrillic
// letter), fewer of the longer ones. A character that does not fit is
// ignored like a control character.

#include "key.h"
#include "text.h"

constexpr int LineInputLimit = 126;

enum class LineEdit {
  Ignored,     // nothing to show
  Inserted,    // echo the key
  RemovedOne,  // take back the last character: Columns columns on the screen
  RemovedAll,  // take back Columns columns
  Ended,       // Enter: the line is Line; echo a line end
};

struct LineEditor {
  Text Line;
  int Characters = 0;
  bool SkipScanCode = false;  // the 0 of a key without a character was seen
  int Columns = 0;            // for RemovedOne and RemovedAll
};

// Ctrl-C is not seen here: the console breaks before feeding it.
LineEdit FeedLineEditor(LineEditor& editor, const Key& key);
