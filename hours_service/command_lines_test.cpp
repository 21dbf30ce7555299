/*
 * Checks the quoting and the data folder rules by comparing strings, without a call to Windows.
 * Two tables hold an input and the exact text expected in each row, and a loop runs through each
 * table; joined lines and the length limit have tests of their own. The refusal sentences are
 * compared whole, so a change to their wording in command_lines.cpp has to be made here too.
 */
#include "command_lines.h"

#include <gtest/gtest.h>

namespace {

struct QuoteCase {
  const char* Word;
  const char* Quoted;
};

// What CommandLineToArgvW reads back as the word itself.
const QuoteCase QuoteCases[] = {
    {"ON", "ON"},
    {"C:\\ProgramData\\hours\\", "C:\\ProgramData\\hours\\"},
    {"//server/share/hours/", "//server/share/hours/"},
    {"", "\"\""},
    // A blank: quoted, and the final backslash doubled, or it would escape the quote.
    {"C:\\Hours data\\", "\"C:\\Hours data\\\\\""},
    {"D:\\my hours\\\\", "\"D:\\my hours\\\\\\\\\""},
    {"C:\\Program Files\\hours\\onoff.exe", "\"C:\\Program Files\\hours\\onoff.exe\""},
    // Backslashes inside stay single: only those before a quote double.
    {"C:\\a b\\c\\d\\", "\"C:\\a b\\c\\d\\\\\""},
    {"a\"b", "\"a\\\"b\""},
    {"a\\\"b", "\"a\\\\\\\"b\""},
    {"\\\\x y\\", "\"\\\\x y\\\\\""},
    {"tab\there", "\"tab\there\""},
    // Signs that cmd.exe reads are quoted too, so a shown command pastes as it is.
    {"C:\\R&D\\hours\\", "\"C:\\R&D\\hours\\\\\""},
    {"C:\\100%\\", "\"C:\\100%\\\\\""},
    {"C:\\(x)\\", "\"C:\\(x)\\\\\""},
    {"C:\\Zeit\xc3\xa4\\", "\"C:\\Zeit\xc3\xa4\\\\\""},
};

TEST(CommandLines, QuotedWords) {
  // EXPECT_EQ goes on after a mismatch, so the word is printed to tell which row failed.
  for (const QuoteCase& c : QuoteCases) EXPECT_EQ(QuotedWord(c.Word), c.Quoted) << c.Word;
}

TEST(CommandLines, WholeLines) {
  EXPECT_EQ(CommandLine({"C:\\ProgramData\\hours\\onoff.exe", "ON", "C:\\ProgramData\\hours\\"}),
            "C:\\ProgramData\\hours\\onoff.exe ON C:\\ProgramData\\hours\\");
  // The last word holds a blank and ends in one backslash, so the line must end in two backslashes
  // and a quote, while run stays bare.
  EXPECT_EQ(CommandLine({"C:\\Program Files\\hours\\hours_service.exe", "run", "D:\\my hours\\"}),
            "\"C:\\Program Files\\hours\\hours_service.exe\" run \"D:\\my hours\\\\\"");
  // An empty word has to stay visible as two quotes, or the program would get one argument fewer.
  EXPECT_EQ(CommandLine({"onoff", "OFF", ""}), "onoff OFF \"\"");
}

// DataPath is what DataPathFromArgument must make of Argument, and Problem is the verdict on that
// result, not on the argument as given.
struct PathCase {
  const char* Argument;
  const char* DataPath;
  const char* Problem;  // empty: fit for the service
};

const PathCase PathCases[] = {
    {"C:\\ProgramData\\hours\\", "C:\\ProgramData\\hours\\", ""},
    {"d:/hours/", "d:/hours/", ""},
    {"\\\\server\\share\\hours\\", "\\\\server\\share\\hours\\", ""},
    // "D:\my hours\" as typed: CommandLineToArgvW gives D:\my hours"
    {"D:\\my hours\"", "D:\\my hours\\", ""},
    {"D:\"", "D:\\", ""},
    {"D:\\my hours\" ", "D:\\my hours\\", ""},
    {"D:\\my hours\"\t ", "D:\\my hours\\", ""},
    {"C:\\hours", "C:\\hours", "The data folder C:\\hours must end in a backslash: C:\\hours\\ ."},
    {"C:", "C:", "The data folder C: is not a whole path: give a drive and a folder, as C:\\ProgramData\\hours\\ ."},
    {"hours\\", "hours\\",
     "The data folder hours\\ is not a whole path: give a drive and a folder, as C:\\ProgramData\\hours\\ ."},
    {"\\hours\\", "\\hours\\",
     "The data folder \\hours\\ is not a whole path: give a drive and a folder, as C:\\ProgramData\\hours\\ ."},
    {"", "", "No data folder is given: give a drive and a folder, as C:\\ProgramData\\hours\\ ."},
};

TEST(CommandLines, DataPaths) {
  for (const PathCase& c : PathCases) {
    std::string path = DataPathFromArgument(c.Argument);
    EXPECT_EQ(path, c.DataPath) << c.Argument;
    EXPECT_EQ(DataPathProblem(path), c.Problem) << c.Argument;
  }
}

TEST(CommandLines, DataPathOfOnoffsLength) {
  std::string longest = "C:\\" + std::string(251, 'h') + "\\";  // 255 bytes
  EXPECT_EQ(DataPathProblem(longest), "");
  // One letter more gives 3 + 252 + 1 = 256 bytes, the first length refused. The path is whole and
  // ends in a backslash, so only its length can be the reason.
  std::string longer = "C:\\" + std::string(252, 'h') + "\\";
  EXPECT_EQ(DataPathProblem(longer), "The data folder " + longer + " is longer than onoff takes (255 bytes).");
}

}  // namespace
