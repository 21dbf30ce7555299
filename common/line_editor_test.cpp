#include "line_editor.h"

#include "console_script.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

// Feeds the keys (as a script writes them: a 0 byte and then a scan code,
// UTF-8 characters whole) and gives the echo the console would write ("<"
// for each column taken back by Backspace, "<n>" for n columns at once by
// Esc, "|" for the line end) and the line.
struct Edited {
  std::string Echo;
  std::string Line;
  bool Ended = false;
};

Edited Edit(std::string_view keys) {
  LineEditor editor;
  Edited out;
  for (const Key& key : ScriptKeys(keys)) {
    EXPECT_FALSE(out.Ended) << "a key after Enter";
    switch (FeedLineEditor(editor, key)) {
      // clang-format off
      case LineEdit::Ignored: break;
      case LineEdit::Inserted: out.Echo += key.View(); break;
      case LineEdit::RemovedOne: out.Echo += std::string(editor.Columns, '<'); break;
      // clang-format on
      // Appended piece by piece: GCC 12 takes "<" + std::string for a copy
      // onto itself (-Wrestrict, its bug 105329), a false positive.
      case LineEdit::RemovedAll:
        out.Echo.append("<").append(std::to_string(editor.Columns)).append(">");
        break;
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
    {"esc takes all",
     "abc\x1b"
     "d\r",
     "abc<3>d|", "d"},
    {"esc on empty does nothing", "\x1b\r", "|", ""},
    {"a blank is a character", " \r", " |", " "},
    {"a character of several bytes is one", "\xc3\xbc\xe2\x82\xac\r", "\xc3\xbc\xe2\x82\xac|", "\xc3\xbc\xe2\x82\xac"},
    {"backspace takes a whole character", "a\xc3\xbc\b\r", "a\xc3\xbc<|", "a"},
    {"backspace takes both columns of a wide one", "\xe4\xb8\xad\b\r", "\xe4\xb8\xad<<|", ""},
    {"esc takes the columns of all", "\xe4\xb8\xad\xc3\xbc\x1b\r", "\xe4\xb8\xad\xc3\xbc<3>|", ""},
    {"a character of no width is ignored", "e\xcc\x81\r", "e|", "e"},
    {"control characters are ignored",
     "a\t\n\x01\x1a\x7f"
     "b\r",
     "ab|", "ab"},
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

TEST(LineEditor, HoldsAtMostTheBytesOfAText) {
  // 126 characters of two bytes fit (252 bytes); of three bytes, 85 do.
  std::string twoBytes, threeBytes;
  for (int i = 0; i < 130; ++i) {
    twoBytes += "\xc3\xbc";
    threeBytes += "\xe2\x82\xac";
  }
  EXPECT_EQ(Edit(twoBytes + "\r").Line.size(), 252u);
  Edited e = Edit(threeBytes + "\r");
  EXPECT_EQ(e.Line.size(), 255u);
  EXPECT_EQ(e.Line, threeBytes.substr(0, 255));
  // Room freed by a Backspace takes a character again.
  EXPECT_EQ(Edit(threeBytes + "\bx\r").Line, threeBytes.substr(0, 252) + "x");
}

TEST(LineEditor, RoomComesBackAfterABackspace) {
  Edited e = Edit(std::string(126, 'x') + "y\bz\r");
  EXPECT_EQ(e.Line, std::string(125, 'x') + "z");
  EXPECT_EQ(e.Echo, std::string(126, 'x') + "<z|");
}

}  // namespace
