#include "line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

// Feeds the keys and gives the echo the console would write ("<" for one
// character taken back, "<n>" for n at once, "|" for the line end) and the line.
struct Edited {
  std::string Echo;
  std::string Line;
  bool Ended = false;
};

Edited Edit(std::string_view keys) {
  LineEditor editor;
  Edited out;
  for (char key : keys) {
    EXPECT_FALSE(out.Ended) << "a key after Enter";
    switch (FeedLineEditor(editor, key)) {
      case LineEdit::Ignored: break;
      case LineEdit::Inserted: out.Echo += key; break;
      case LineEdit::RemovedOne: out.Echo += "<"; break;
      case LineEdit::RemovedAll: out.Echo += "<" + std::to_string(editor.Removed) + ">"; break;
      case LineEdit::Ended:
        out.Echo += "|";
        out.Ended = true;
        break;
    }
  }
  out.Line = std::string(editor.Line.View());
  return out;
}

struct Case {
  const char* Name;
  std::string_view Keys;
  const char* Echo;
  const char* Line;
};

using namespace std::string_view_literals;

const Case Cases[] = {
    {"plain line", "C:\\START\\\r", "C:\\START\\|", "C:\\START\\"},
    {"empty line", "\r", "|", ""},
    {"backspace takes the last", "abc\bd\r", "abc<d|", "abd"},
    {"backspace on empty does nothing", "\b\ba\r", "a|", "a"},
    {"esc takes all", "abc\x1b" "d\r", "abc<3>d|", "d"},
    {"esc on empty does nothing", "\x1b\r", "|", ""},
    {"blank and high bytes are characters", " \xe9\r", " \xe9|", " \xe9"},
    {"control characters are ignored", "a\t\n\x01\x1a\x7f" "b\r", "ab|", "ab"},
    {"extended key is ignored with its scan code", "a\0Hb\r"sv, "ab|", "ab"},
    {"scan code of a letter is not a letter", "\0y\r"sv, "|", ""},
    {"scan code 13 does not end the line", "\0\rx\r"sv, "x|", "x"},
    {"scan code 8 does not take back", "ab\0\b\r"sv, "ab|", "ab"},
};

TEST(LineEditor, Table) {
  for (const Case& c : Cases) {
    Edited e = Edit(c.Keys);
    EXPECT_EQ(e.Echo, c.Echo) << c.Name;
    EXPECT_EQ(e.Line, c.Line) << c.Name;
    EXPECT_TRUE(e.Ended) << c.Name;
  }
}

TEST(LineEditor, TakesAtMost126Characters) {
  std::string keys(130, 'x');
  Edited e = Edit(keys + "\r");
  EXPECT_EQ(e.Line, std::string(126, 'x'));
  EXPECT_EQ(e.Echo, std::string(126, 'x') + "|");  // the four beyond are not echoed
}

TEST(LineEditor, RoomComesBackAfterABackspace) {
  Edited e = Edit(std::string(126, 'x') + "y\bz\r");
  EXPECT_EQ(e.Line, std::string(125, 'x') + "z");
  EXPECT_EQ(e.Echo, std::string(126, 'x') + "<z|");
}

}  // namespace
