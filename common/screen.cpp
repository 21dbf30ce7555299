/*
 * Keeps the grid of cells and the cursor in step with each character of output. ScreenPut moves
 * the cursor for control bytes; for a glyph it finds the width, lets Place store it and LineDown
 * go to the next row or scroll. Cursor positions count from 1 and array indexes from 0, so cell
 * accesses subtract 1 and need the cursor inside the grid.
 */
#include "screen.h"

#include "characters.h"

namespace {

const ScreenCell Blank;

void LineDown(ScreenModel& screen) {
  if (screen.Row < ScreenRows) {
    ++screen.Row;
    return;
  }
  // In the bottom row the cursor stays and the text moves: row 2 is copied to row 1 and so on, top
  // first so that no row is overwritten before it is copied.
  for (int r = 0; r + 1 < ScreenRows; ++r)
    for (int c = 0; c < ScreenColumns; ++c) screen.Cells[r][c] = screen.Cells[r + 1][c];
  for (ScreenCell& cell : screen.Cells[ScreenRows - 1]) cell = Blank;
}

// A glyph over either half of a wide one blanks the other half too, as a
// terminal does.
void Place(ScreenModel& screen, int column, std::string_view character) {
  ScreenCell* row = screen.Cells[screen.Row - 1];
  ScreenCell& cell = row[column - 1];
  if (cell.Length == 0 && column > 1) row[column - 2] = Blank;
  if (cell.Length != 0 && column < ScreenColumns && row[column].Length == 0) row[column] = Blank;
  cell.Length = 0;
  for (char c : character.substr(0, 4)) cell.Chars[cell.Length++] = c;
}

}  // namespace

void ScreenClear(ScreenModel& screen) {
  for (auto& row : screen.Cells)
    for (ScreenCell& cell : row) cell = Blank;
  screen.Column = 1;
  screen.Row = 1;
}

ScreenWrap ScreenPut(ScreenModel& screen, std::string_view character) {
  if (character.size() == 1) {
    switch (character[0]) {
      case 7:
        return ScreenWrap::None;
      case 8:
        if (screen.Column > 1) --screen.Column;
        return ScreenWrap::None;
      case 10:
        LineDown(screen);
        return ScreenWrap::None;
      case 13:
        screen.Column = 1;
        return ScreenWrap::None;
      default:
        break;
    }
  }
  CharacterSpan span = FirstCharacter(character);
  // The width counts only if the one decoded character covers the whole argument; anything else
  // takes one column.
  int columns = span.Valid && span.Length == static_cast<int>(character.size()) ? CharacterColumns(span.CodePoint) : 1;
  if (columns == 0) return ScreenWrap::None;
  ScreenWrap wrap = ScreenWrap::None;
  if (columns == 2 && screen.Column == ScreenColumns) {
    Place(screen, ScreenColumns, " ");
    screen.Column = 1;
    LineDown(screen);
    wrap = ScreenWrap::Before;
  }
  Place(screen, screen.Column, character);
  if (columns == 2) {
    ++screen.Column;
    // Place runs here for its side effect: if this cell was the left half of another wide glyph,
    // that glyph's right half is blanked. Length 0 then marks the cell as a right half.
    Place(screen, screen.Column, " ");
    screen.Cells[screen.Row - 1][screen.Column - 1].Length = 0;
  }
  if (screen.Column < ScreenColumns) {
    ++screen.Column;
    return wrap;
  }
  screen.Column = 1;
  LineDown(screen);
  return ScreenWrap::After;
}

void ScreenClearToEndOfRow(ScreenModel& screen) {
  for (int c = screen.Column - 1; c < ScreenColumns; ++c) screen.Cells[screen.Row - 1][c] = Blank;
}

bool ScreenGoto(ScreenModel& screen, int column, int row) {
  if (column < 1 || column > ScreenColumns || row < 1 || row > ScreenRows) return false;
  screen.Column = column;
  screen.Row = row;
  return true;
}

std::string ScreenRowText(const ScreenModel& screen, int row) {
  std::string text;
  for (const ScreenCell& cell : screen.Cells[row - 1]) text.append(cell.Chars, cell.Length);
  // A row of blanks only finds no end and gives an empty string.
  size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}
