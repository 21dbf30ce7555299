#pragma once
// Line input as one key at a time, so both consoles edit alike and tests can
// feed it a table. The console echoes what each step asks for.

#include "text.h"

constexpr int LineInputLimit = 126;

enum class LineEdit {
  Ignored,     // nothing to show
  Inserted,    // echo the key
  RemovedOne,  // take back one character on the screen
  RemovedAll,  // take back Removed characters
  Ended,       // Enter: the line is Line; echo a line end
};

struct LineEditor {
  Text Line;
  bool SkipScanCode = false;  // the 0 of a key without a character was seen
  int Removed = 0;            // for RemovedAll
};

// Ctrl-C is not seen here: the console breaks before feeding it.
LineEdit FeedLineEditor(LineEditor& editor, char key);
