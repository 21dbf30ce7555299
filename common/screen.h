#pragma once
// The 80 by 25 text screen as a grid of cells and a cursor. The scripted
// console renders into it; the terminal console keeps one to follow the
// cursor (wrap at column 80) exactly as the screen would.

constexpr int ScreenColumns = 80;
constexpr int ScreenRows = 25;

struct ScreenModel {
  char Cells[ScreenRows][ScreenColumns];
  int Column = 1;  // 1 to 80
  int Row = 1;     // 1 to 25
};

void ScreenClear(ScreenModel& screen);  // blanks everywhere, cursor to column 1, row 1

// Applies one character of output: 7 nothing, 8 one column left (not past 1),
// 10 one row down, 13 column 1, anything else its glyph and one column on.
// Returns true when a glyph in column 80 sent the cursor to the next row.
bool ScreenPut(ScreenModel& screen, char c);

void ScreenClearToEndOfRow(ScreenModel& screen);
// Returns false, and leaves the cursor, for a place outside the screen.
bool ScreenGoto(ScreenModel& screen, int column, int row);
