#include "screen.h"

#include "characters.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

struct Screen : ::testing::Test {
  ScreenModel S;
  void SetUp() override { ScreenClear(S); }
  // Puts the text character by character; gives the number of wraps.
  int Wraps(std::string_view text) {
    int wraps = 0;
    while (!text.empty()) {
      // The loop ends only if this length is at least 1, also for a byte that is no character.
      int length = FirstCharacter(text).Length;
      // The comparison adds 0 or 1, so Before and After both count as one wrap.
      wraps += ScreenPut(S, text.substr(0, length)) != ScreenWrap::None;
      text.remove_prefix(length);
    }
    return wraps;
  }
  std::string Row(int row) const { return ScreenRowText(S, row); }
  void ExpectCursor(int column, int row) const {
    EXPECT_EQ(S.Column, column);
    EXPECT_EQ(S.Row, row);
  }
};

TEST_F(Screen, TheEightiethGlyphWrapsToTheNextRow) {
  EXPECT_EQ(Wraps(std::string(79, 'a')), 0);
  ExpectCursor(80, 1);
  // The wrap comes with the 80th glyph itself, not with the one after it: the cursor is in row 2
  // before "c" is put.
  EXPECT_EQ(Wraps("b"), 1);
  ExpectCursor(1, 2);
  EXPECT_EQ(Wraps("c"), 0);
  EXPECT_EQ(Row(1), std::string(79, 'a') + "b");
  EXPECT_EQ(Row(2), "c");
}

TEST_F(Screen, ControlCharactersMoveWithoutGlyphs) {
  struct {
    const char* Output;
    int Column, Row;
  } cases[] = {
      // clang-format off
      {"\a", 1, 1},            // the bell does not move
      {"ab\b", 2, 1},          // back one column
      {"\b\b", 1, 1},          // never past column 1
      {"abc\n", 4, 2},         // line feed keeps the column
      {"abc\r", 1, 1},         // carriage return to column 1
      {"abc\r\n", 1, 2},       // the line end
      // clang-format on
  };
  for (const auto& c : cases) {
    ScreenClear(S);
    // A line feed changes the row but is no wrap, so the count stays 0 for these cases.
    EXPECT_EQ(Wraps(c.Output), 0) << c.Output;
    EXPECT_EQ(S.Column, c.Column) << c.Output;
    EXPECT_EQ(S.Row, c.Row) << c.Output;
  }
}

TEST_F(Screen, BackspaceDoesNotEraseAndAGlyphOverwrites) {
  Wraps("abc\b\bX");
  EXPECT_EQ(Row(1), "aXc");
  ExpectCursor(3, 1);
}

TEST_F(Screen, BackspaceAfterAWrapStaysInTheNewRow) {
  Wraps(std::string(80, 'a') + "\b");
  ExpectCursor(1, 2);
}

TEST_F(Screen, TheBottomRowScrollsTheScreenUp) {
  // Rows 1 to 24 fill without scrolling; the line feed after "25" scrolls once, which drops "1"
  // and leaves row 25 empty.
  for (int row = 1; row <= ScreenRows; ++row) Wraps(std::to_string(row) + "\r\n");
  ExpectCursor(1, 25);
  EXPECT_EQ(Row(1), "2");
  EXPECT_EQ(Row(24), "25");
  EXPECT_EQ(Row(25), "");
}

TEST_F(Screen, AWrapInTheBottomRowScrolls) {
  ScreenGoto(S, 1, 25);
  Wraps("top?");
  ScreenGoto(S, 1, 1);
  Wraps("first");
  ScreenGoto(S, 80, 25);
  EXPECT_EQ(Wraps("x"), 1);
  ExpectCursor(1, 25);
  // The four characters of "top?", 75 blanks and the "x" in column 80 make up the full row, now
  // one row higher.
  EXPECT_EQ(Row(24), "top?" + std::string(75, ' ') + "x");
  EXPECT_EQ(Row(23), "");
  EXPECT_EQ(Row(1), "");  // "first" scrolled away
}

TEST_F(Screen, GotoInsideMovesAndOutsideIsIgnored) {
  EXPECT_TRUE(ScreenGoto(S, 80, 25));
  ExpectCursor(80, 25);
  const int outside[][2] = {{0, 1}, {81, 1}, {1, 0}, {1, 26}, {-5, 3}};
  for (const auto& place : outside) {
    EXPECT_FALSE(ScreenGoto(S, place[0], place[1])) << place[0] << "," << place[1];
    ExpectCursor(80, 25);
  }
  EXPECT_TRUE(ScreenGoto(S, 12, 7));
  Wraps("x");
  EXPECT_EQ(Row(7), std::string(11, ' ') + "x");
}

TEST_F(Screen, ClearToEndOfRowBlanksFromTheCursorOnly) {
  Wraps(std::string(80, 'a') + std::string(80, 'b'));
  ScreenGoto(S, 5, 1);
  ScreenClearToEndOfRow(S);
  ExpectCursor(5, 1);
  EXPECT_EQ(Row(1), "aaaa");
  EXPECT_EQ(Row(2), std::string(80, 'b'));
  ScreenGoto(S, 80, 2);
  ScreenClearToEndOfRow(S);
  EXPECT_EQ(Row(2), std::string(79, 'b'));
}

TEST_F(Screen, ACharacterTakesItsColumns) {
  // Two bytes, one column; three bytes, two columns; no width, nothing.
  Wraps("\xc3\xbc|\xe4\xb8\xad|e\xcc\x81|");
  EXPECT_EQ(Row(1), "\xc3\xbc|\xe4\xb8\xad|e|");
  // The widths add up to 1 + 1 + 2 + 1 + 1 + 0 + 1 = 7, so the cursor stands in column 8.
  ExpectCursor(8, 1);
  // A byte that is no character takes one column, as it was written.
  ScreenClear(S);
  // clang-format off
  Wraps("\xff" "a");
  // clang-format on
  ExpectCursor(3, 1);
}

TEST_F(Screen, AWideCharacterThatDoesNotFitGoesToTheNextRow) {
  Wraps(std::string(79, 'a'));
  EXPECT_EQ(ScreenPut(S, "\xe4\xb8\xad"), ScreenWrap::Before);
  EXPECT_EQ(Row(1), std::string(79, 'a'));
  EXPECT_EQ(Row(2), "\xe4\xb8\xad");
  ExpectCursor(3, 2);
  // In columns 79 and 80 it fits, and the cursor goes on to the next row.
  ScreenClear(S);
  Wraps(std::string(78, 'a'));
  EXPECT_EQ(ScreenPut(S, "\xe4\xb8\xad"), ScreenWrap::After);
  ExpectCursor(1, 2);
}

TEST_F(Screen, AGlyphOverHalfAWideOneBlanksTheOtherHalf) {
  Wraps("\xe4\xb8\xad\xe4\xb8\xad");
  // Column 2 is the right half of the first wide glyph, so "x" blanks column 1. Column 3 below is
  // the left half of the second, so "y" blanks column 4.
  ScreenGoto(S, 2, 1);
  Wraps("x");
  EXPECT_EQ(Row(1), " x\xe4\xb8\xad");
  ScreenGoto(S, 3, 1);
  Wraps("y");
  EXPECT_EQ(Row(1), " xy");
}

TEST_F(Screen, ClearBlanksAllAndHomesTheCursor) {
  Wraps("abc\r\ndef");
  ScreenClear(S);
  ExpectCursor(1, 1);
  for (int row = 1; row <= ScreenRows; ++row) EXPECT_EQ(Row(row), "") << row;
}

}  // namespace
