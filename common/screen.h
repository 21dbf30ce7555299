#pragma once
// The 80 by 25 text screen as a grid of cells and a cursor. The scripted
// console renders into it; the terminal console keeps one to follow the
// cursor (wrap at column 80) exactly as the screen would.

#include <cstdint>
#include <string>
#include <string_view>

constexpr int ScreenColumns = 80;
constexpr int ScreenRows = 25;

// One cell: the character shown there as it was written (a UTF-8 character
// or a single byte), or, with Length 0, the right half of a wide character.
struct ScreenCell {
  char Chars[4] = {' '};
  uint8_t Length = 1;
};

struct ScreenModel {
  ScreenCell Cells[ScreenRows][ScreenColumns];
  int Column = 1;  // 1 to 80
  int Row = 1;     // 1 to 25
};

void ScreenClear(ScreenModel& screen);  // blanks everywhere, cursor to column 1, row 1

enum class ScreenWrap {
  None,
  Before,  // a wide glyph did not fit into column 80 and went to the next row
  After,   // the glyph filled column 80 and sent the cursor to the next row
};

// Applies one character of output, a whole UTF-8 character or one byte that
// is none: 7 nothing, 8 one column left (not past 1), 10 one row down, 13
// column 1; anything else is a glyph of its columns (characters.h; a byte
// that is no character takes one), and the cursor moves on behind it. A
// character of no width leaves cells and cursor as they are.
ScreenWrap ScreenPut(ScreenModel& screen, std::string_view character);

void ScreenClearToEndOfRow(ScreenModel& screen);
// Returns false, and leaves the cursor, for a place outside the screen.
bool ScreenGoto(ScreenModel& screen, int column, int row);

// The text of a row (1 to 25): its cells joined, trailing blanks removed.
// For tests and the scripted console only: it allocates.
std::string ScreenRowText(const ScreenModel& screen, int row);
