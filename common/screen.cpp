#include "screen.h"

#include <cstring>

namespace {

void LineDown(ScreenModel& screen) {
  if (screen.Row < ScreenRows) {
    ++screen.Row;
    return;
  }
  std::memmove(screen.Cells[0], screen.Cells[1], sizeof screen.Cells[0] * (ScreenRows - 1));
  std::memset(screen.Cells[ScreenRows - 1], ' ', ScreenColumns);
}

}  // namespace

void ScreenClear(ScreenModel& screen) {
  std::memset(screen.Cells, ' ', sizeof screen.Cells);
  screen.Column = 1;
  screen.Row = 1;
}

bool ScreenPut(ScreenModel& screen, char c) {
  switch (c) {
    case 7:
      return false;
    case 8:
      if (screen.Column > 1) --screen.Column;
      return false;
    case 10:
      LineDown(screen);
      return false;
    case 13:
      screen.Column = 1;
      return false;
    default:
      screen.Cells[screen.Row - 1][screen.Column - 1] = c;
      if (screen.Column < ScreenColumns) {
        ++screen.Column;
        return false;
      }
      screen.Column = 1;
      LineDown(screen);
      return true;
  }
}

void ScreenClearToEndOfRow(ScreenModel& screen) {
  std::memset(&screen.Cells[screen.Row - 1][screen.Column - 1], ' ', ScreenColumns - screen.Column + 1);
}

bool ScreenGoto(ScreenModel& screen, int column, int row) {
  if (column < 1 || column > ScreenColumns || row < 1 || row > ScreenRows) return false;
  screen.Column = column;
  screen.Row = row;
  return true;
}
