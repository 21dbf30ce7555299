#include "message_lines.h"

#include <gtest/gtest.h>

namespace {

struct WrapCase {
  const char* Text;
  int Columns;
  const char* Wrapped;
};

const WrapCase WrapCases[] = {
    {"", 20, ""},
    {"Fits as it is.", 20, "Fits as it is."},
    // Exactly the width fits; one more breaks before the word, never inside it.
    {"aaaa bbbb cccc", 14, "aaaa bbbb cccc"},
    {"aaaa bbbb ccccc", 14, "aaaa bbbb\r\nccccc"},
    // A path is one word: C:\Program Data\ would break at its blank.
    {"The hours stay in C:\\ProgramData\\hours\\ (HOURS.DAT)", 30,
     "The hours stay in\r\nC:\\ProgramData\\hours\\\r\n(HOURS.DAT)"},
    // A word longer than a row stays whole on a row of its own.
    {"in D:\\a\\very\\long\\folder\\name\\ now", 12, "in\r\nD:\\a\\very\\long\\folder\\name\\\r\nnow"},
    // Blanks within a row stay; the blanks at a break go.
    {"one  two    three", 9, "one  two\r\nthree"},
    {"one two  three", 7, "one two\r\nthree"},
    // Lines stay lines, whether they end in CR LF or LF alone.
    {"first line\r\nsecond\nthird", 20, "first line\r\nsecond\r\nthird"},
    {"a\r\n\r\nb", 20, "a\r\n\r\nb"},
    // An indented command is copied as it stands: never broken.
    {"To create it:\r\n  \"C:\\Program Files\\hours\\new_data.exe\" \"C:\\Hours data\\\\\"", 20,
     "To create it:\r\n  \"C:\\Program Files\\hours\\new_data.exe\" \"C:\\Hours data\\\\\""},
    // Columns are characters on the screen, not bytes: a-umlaut is one, a wide one two.
    {"\xc3\xa4\xc3\xa4\xc3\xa4 \xc3\xa4\xc3\xa4", 6, "\xc3\xa4\xc3\xa4\xc3\xa4 \xc3\xa4\xc3\xa4"},
    {"\xe6\x97\xa5\xe6\x97\xa5 ab", 6, "\xe6\x97\xa5\xe6\x97\xa5\r\nab"},
};

TEST(MessageLines, Wrapped) {
  for (const WrapCase& c : WrapCases) EXPECT_EQ(WrappedMessage(c.Text, c.Columns), c.Wrapped) << c.Text;
}

// The install's message for the default folder, as a Command Prompt shows it.
TEST(MessageLines, InstallMessageFitsTheConsole) {
  EXPECT_EQ(WrappedMessage("The service hours-onoff is installed and running: it has run onoff ON "
                           "C:\\ProgramData\\hours\\, and runs onoff at every start, sleep, wake-up and shut-down of "
                           "this computer from now on. Its reports are in the event log: Windows Logs > Application, "
                           "source hours-onoff."),
            "The service hours-onoff is installed and running: it has run onoff ON\r\n"
            "C:\\ProgramData\\hours\\, and runs onoff at every start, sleep, wake-up and\r\n"
            "shut-down of this computer from now on. Its reports are in the event log:\r\n"
            "Windows Logs > Application, source hours-onoff.");
}

}  // namespace
