// Whole runs of FIX_DATA through the scripted console, on real files: the
// keys in; the screen cells, the transcript and HOURS.DAT out.

#include "fix_data.h"

#include <gtest/gtest.h>

#include <array>

#include "console_script.h"
#include "test_support.h"

namespace {

const std::string Bell = "\x07";
const std::string Refusal = Bell + "You are not allowed to edit the data file !!!" + Bell + "\r\n";
const std::string InvalidPath = " Invalid path for HOURS.DAT !!!  ( correct would be e.g. \"C:\\TOOLS\\START\\\" )";
const std::string Question = "Are the changes okay ? ( \"N\" if No, or ENTER if Yes.)";

// The prompts as they stand on rows 11 to 18 before an answer covers them.
const std::array<std::string, 8> Prompts = {
    "  Status         :       (a: computer running, l: computer has been shut off.)",
    "  time:      hour:           ",
    "              min:           ",
    "              sec:           ",
    "  Date:     month:           ",
    "              day:           ",
    "             year:           ",
    "  working hours  :              (+ [value], - [value] or enter new value.)",
};
enum Field { StatusField, HourField, MinuteField, SecondField, MonthField, DayField, YearField, TotalField };

// A prompt with what stands from column 20 on laid over it, as ScreenRow gives it.
std::string Over(const std::string& prompt, const std::string& cells) {
  std::string row = prompt;
  if (row.size() < 19 + cells.size()) row.resize(19 + cells.size(), ' ');
  row.replace(19, cells.size(), cells);
  return row.substr(0, row.find_last_not_of(' ') + 1);
}

std::string AccessKey() { return std::string(1, AccessCharacter); }
char WrongKey() { return AccessCharacter == 'x' ? 'y' : 'x'; }

// Status "l", stamped 9:05:03 on 24 December 1993, 100 hours.
HoursRecord SampleRecord() {
  HoursRecord r;
  SetStatus(r, 'l');
  r.Hour = 9;
  r.Minute = 5;
  r.Second = 3;
  r.Day = 24;
  r.Month = 12;
  r.Year = 1993;
  r.TotalHours = Real6FromInt(100);
  return r;
}

// A Real6 from its six stored bytes.
Real6 Stored6(std::array<uint8_t, 6> bytes) {
  Real6 v;
  for (int i = 0; i < 6; ++i) v.Bytes[i] = bytes[i];
  return v;
}

// One pass: Enter everywhere except the answers given.
using Pass = std::array<std::string, 8>;
Pass OnlyAnswer(Field field, const std::string& answer) {
  Pass p;
  p[field] = answer;
  return p;
}

struct FixDataRun : ::testing::Test {
  TempFolder Folder;
  void SetUp() override { ResetScript(); }

  std::filesystem::path DatFile() const { return Folder / "HOURS.DAT"; }
  void Store(const HoursRecord& record) const { WriteFileBytes(DatFile(), RecordBytes(record)); }
  Bytes StoredBytes() const { return ReadFileBytes(DatFile()).value_or(Bytes{}); }
  HoursRecord Saved() const {
    Bytes b = StoredBytes();
    HoursRecordBytes fixed{};
    EXPECT_EQ(b.size(), 20u);
    std::copy_n(b.begin(), std::min<size_t>(b.size(), 20), fixed.begin());
    return DecodeHoursRecord(fixed);
  }
  int Run() const { return RunScripted(RunFixData, {Folder.DataPath()}); }

  static void QueuePass(const Pass& answers) {
    for (const std::string& a : answers) QueueLine(a);
  }
  // Access key, the passes, N between them, Enter after the last.
  int RunPasses(std::initializer_list<Pass> passes) {
    QueueKeys(AccessKey());
    size_t n = 0;
    for (const Pass& p : passes) {
      QueuePass(p);
      QueueKeys(++n < passes.size() ? "N" : "\r");
    }
    return Run();
  }
  // ScreenRow(row) from column 20 on: what the answer and the value left there.
  static std::string AnswerCells(int row) {
    std::string r = ScreenRow(row);
    return r.size() > 19 ? r.substr(19) : std::string();
  }
};

TEST_F(FixDataRun, AWrongFirstKeyIsRefusedWithoutOpeningTheFile) {
  struct Case {
    const char* Name;
    std::string Keys;
  } cases[] = {
      {"another character", std::string(1, WrongKey())},
      {"Enter", "\r"},
      {"Esc", "\x1b"},
      {"a key without a character", std::string("\0\x3b", 2)},
      {"the access key typed second", std::string(1, WrongKey()) + AccessKey()},
  };
  for (const Case& c : cases) {
    ResetScript();
    // Whatever stood on the screen stays: the refusal is not a full screen.
    for (char ch : std::string("C:\\> fix_data")) ScreenPut(Script.Screen, std::string_view(&ch, 1));
    QueueKeys(c.Keys);
    // A folder that does not exist: opening HOURS.DAT would end with code 2.
    EXPECT_EQ(RunScripted(RunFixData, {Folder.DataPath() + "missing/"}), 0) << c.Name;
    EXPECT_EQ(Script.Transcript, "\r\n" + Refusal) << c.Name;
    EXPECT_EQ(ScreenRow(1), "C:\\> fix_data") << c.Name;
    EXPECT_EQ(ScreenRow(2), "You are not allowed to edit the data file !!!") << c.Name;
    EXPECT_EQ(Script.Screen.Row, 3) << c.Name;
    EXPECT_EQ(Script.Screen.Column, 1) << c.Name;
    EXPECT_TRUE(Script.Delays.empty()) << c.Name;
  }
}

TEST_F(FixDataRun, TheAccessKeyClearsTheScreenAndShowsHeaderAndRecord) {
  struct Case {
    const char* Name;
    Bytes Record;
    std::string Rows[4];
  } cases[] = {
      {"a plain record",
       RecordBytes(SampleRecord()),
       {"  Status             : l", "  time               : 9:5.3", "  date               : 12-24-1993",
        "  total working hours: 100.0"}},
      {"tenths that round to ten, negative numbers, an empty Status",
       Bytes{0, 'a', 0xFF, 0xFF, 0x00, 0x80, 0xFF, 0x7F, 0, 0, 13, 0, 0x3F, 0x08, 0, 0, 0, 0, 0, 0},
       {"  Status             :", "  time               : -1:-32768.32767", "  date               : 13-0-2111",
        "  total working hours: 0.0"}},
      {"12.96 and a Status length byte of 2",
       RecordBytes([] {
         HoursRecord r = SampleRecord();
         r.StatusLength = 2;
         r.Status = 'A';
         r.TotalHours = Real6FromDouble(12.96);
         return r;
       }()),
       {"  Status             : A", "  time               : 9:5.3", "  date               : 12-24-1993",
        "  total working hours: 12.10"}},
      {"-3.25",
       RecordBytes([] {
         HoursRecord r = SampleRecord();
         r.TotalHours = Real6FromDouble(-3.25);
         return r;
       }()),
       {"  Status             : l", "  time               : 9:5.3", "  date               : 12-24-1993",
        "  total working hours: -3.-3"}},
  };
  // The layout the expected rows rest on: labels end in column 18, the
  // explanations start in columns 26 and 33.
  EXPECT_EQ(Prompts[StatusField].size(), 78u);
  EXPECT_EQ(Prompts[StatusField].find('('), 25u);
  EXPECT_EQ(Prompts[TotalField].size(), 74u);
  EXPECT_EQ(Prompts[TotalField].find('('), 32u);
  for (int f = HourField; f <= YearField; ++f) EXPECT_EQ(Prompts[f].size(), 29u);
  for (const std::string& p : Prompts) EXPECT_EQ(p[17], ':');
  for (const Case& c : cases) {
    ResetScript();
    for (char ch : std::string("old screen")) ScreenPut(Script.Screen, std::string_view(&ch, 1));
    WriteFileBytes(DatFile(), c.Record);
    // The keys end at the first prompt: the run stops there with 255.
    QueueKeys(AccessKey());
    EXPECT_EQ(Run(), 255) << c.Name;
    EXPECT_TRUE(Script.Transcript.starts_with("\r\n")) << c.Name;
    EXPECT_EQ(ScreenRow(1), "") << c.Name;
    EXPECT_EQ(ScreenRow(2), "Modification of the data file HOURS.DAT.") << c.Name;
    EXPECT_EQ(ScreenRow(3), std::string(39, '-')) << c.Name;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ScreenRow(4 + i), c.Rows[i]) << c.Name << ", row " << 4 + i;
    EXPECT_EQ(ScreenRow(8), "") << c.Name;
    EXPECT_EQ(ScreenRow(9), "Please enter new values.    (ENTER => no change)") << c.Name;
    EXPECT_EQ(ScreenRow(10), "") << c.Name;
    // The prompt, its answer's place left as it is: nobody pressed Ctrl-C.
    EXPECT_EQ(ScreenRow(11), Prompts[0]) << c.Name;
    EXPECT_EQ(StoredBytes(), c.Record) << c.Name;
  }
}

TEST_F(FixDataRun, OnePassWithEveryFieldAnswered) {
  Store(SampleRecord());
  WriteFileBytes(Folder / "HOURS.BAK", Bytes{1, 2, 3});
  EXPECT_EQ(RunPasses({{"a", "17", "45", "3", "3", "7", "1994", "+1.5"}}), 0);

  HoursRecord expected;
  SetStatus(expected, 'a');
  expected.Hour = 17;
  expected.Minute = 45;
  expected.Second = 3;
  expected.Month = 3;
  expected.Day = 7;
  expected.Year = 1994;
  expected.TotalHours = Real6FromDouble(101.5);
  EXPECT_EQ(StoredBytes(), RecordBytes(expected));
  EXPECT_EQ(ReadFileBytes(Folder / "HOURS.BAK"), (Bytes{1, 2, 3}));

  // Rows 4 to 7 still show the record as loaded.
  EXPECT_EQ(ScreenRow(4), "  Status             : l");
  EXPECT_EQ(ScreenRow(5), "  time               : 9:5.3");
  EXPECT_EQ(ScreenRow(6), "  date               : 12-24-1993");
  EXPECT_EQ(ScreenRow(7), "  total working hours: 100.0");
  EXPECT_EQ(ScreenRow(11), Over(Prompts[StatusField], "a"));
  EXPECT_EQ(ScreenRow(12), "  time:      hour: 17");
  EXPECT_EQ(ScreenRow(13), "              min: 45");
  EXPECT_EQ(ScreenRow(14), "              sec: 3");
  EXPECT_EQ(ScreenRow(15), "  Date:     month: 3");
  EXPECT_EQ(ScreenRow(16), "              day: 7");
  EXPECT_EQ(ScreenRow(17), "             year: 1994");
  // The echo +1.5 lies under 101.5.
  EXPECT_EQ(ScreenRow(18), Over(Prompts[TotalField], "101.5"));
  EXPECT_EQ(ScreenRow(19), "");
  EXPECT_EQ(ScreenRow(20), Question);
  EXPECT_EQ(ScreenRow(20).size(), 53u);
  // The final line end, and nothing reports the save.
  EXPECT_EQ(Script.Screen.Row, 21);
  EXPECT_EQ(Script.Screen.Column, 1);
  EXPECT_TRUE(Script.Transcript.ends_with(Question + "\r\n"));
  EXPECT_TRUE(Script.Delays.empty());
}

TEST_F(FixDataRun, TheQuestionLeavesTheCursorInColumn54) {
  Store(SampleRecord());
  QueueKeys(AccessKey());
  QueuePass({});
  EXPECT_EQ(Run(), 255);  // the keys end at the question
  EXPECT_EQ(ScreenRow(20), Question);
  EXPECT_TRUE(Script.Transcript.ends_with(Question + "\r\n"));
  EXPECT_EQ(StoredBytes(), RecordBytes(SampleRecord()));
}

TEST_F(FixDataRun, TheEchoOfAnAnswerStaysWhereTheValueDoesNotCoverIt) {
  struct Case {
    Field At;
    std::string Answer;
    int Row;
    std::string Shown;  // the whole row afterwards
    std::string Next;   // the row below afterwards
  } cases[] = {
      {HourField, "abc", 12, "  time:      hour: 0bc", "              min: 5"},
      {StatusField, "abc", 11, Over(Prompts[StatusField], "abc"), "  time:      hour: 9"},
      {TotalField, "12345.678", 18, Over(Prompts[TotalField], "12345.778"), ""},
      // Past column 80 the echo goes on in the next row; the next prompt covers it.
      {HourField, std::string(70, '7'), 12, "  time:      hour: 0" + std::string(60, '7'), "              min: 5"},
      // Row 19 is only passed over, so the rest of a long total stays there.
      {TotalField, std::string(70, 'x'), 18, "  working hours  : 0.0" + std::string(58, 'x'), std::string(9, 'x')},
  };
  for (const Case& c : cases) {
    ResetScript();
    Store(SampleRecord());
    EXPECT_EQ(RunPasses({OnlyAnswer(c.At, c.Answer)}), 0) << c.Answer;
    EXPECT_EQ(ScreenRow(c.Row), c.Shown) << c.Answer;
    EXPECT_EQ(ScreenRow(c.Row + 1), c.Next) << c.Answer;
  }
}

TEST_F(FixDataRun, HourAnswers) {
  // From an hour of 9; the integer rule is the same for all six integer fields.
  struct Case {
    std::string Answer;
    int16_t Hour;
    std::string Cells;  // row 12 from column 20 on
  } cases[] = {
      {"abc", 0, "0bc"},
      {"12abc", 0, "02abc"},
      {" 12", 12, "122"},
      {"12 ", 0, "02"},
      {"+7", 7, "77"},
      {"-7", -7, "-7"},
      {"$1F", 31, "31F"},
      {"12.5", 0, "02.5"},
      {"25", 25, "25"},
      {"   ", 0, "0"},
      {"32767", 32767, "32767"},
      {"-32768", -32768, "-32768"},
      {"$FFFFFFFF", -1, "-1FFFFFFF"},
      // No place in 16 bits: the hour stays 9 and 9 is shown.
      {"32768", 9, "92768"},
      {"-32769", 9, "932769"},
      {"$FFFF", 9, "9FFFF"},
      {"2147483647", 9, "9147483647"},
      // Invalid (beyond 32 bits): 0 like every invalid answer.
      {"2147483648", 0, "0147483648"},
  };
  for (const Case& c : cases) {
    ResetScript();
    Store(SampleRecord());
    EXPECT_EQ(RunPasses({OnlyAnswer(HourField, c.Answer)}), 0) << c.Answer;
    HoursRecord expected = SampleRecord();
    expected.Hour = c.Hour;
    EXPECT_EQ(StoredBytes(), RecordBytes(expected)) << c.Answer;
    EXPECT_EQ(AnswerCells(12), c.Cells) << c.Answer;
  }
}

TEST_F(FixDataRun, WorkingHoursAnswersFromATotalOf100) {
  struct Case {
    std::string Answer;
    double Total;
    std::string Shown;  // row 18 from column 20 on, as far as the value reaches
  } cases[] = {
      {"-0.5", 99.5, "99.5"},
      {"+2", 102, "102.0"},
      {"7", 7, "7.0"},
      {"+", 100, "100.0"},
      {"-", 100, "100.0"},
      {"+abc", 100, "100.0"},
      {"abc", 0, "0.0"},
      {"2,5", 0, "0.0"},
      {"1e3", 1000, "1000.0"},
      {".5", 0.5, "0.5"},
      {".", 0, "0.0"},
      {" +5", 5, "5.0"},
      {"   ", 0, "0.0"},
      {"-100.25", -0.25, "0.-3"},
      {"2147483647", 2147483647, "2147483647.0"},
      {" -2147483647", -2147483647, "-2147483647.0"},
      {"-2147483747", -2147483647, "-2147483647.0"},
      // An integer part beyond 32 bits is not taken: the total stays 100.
      {"1e10", 100, "100.0"},
      {"+1e10", 100, "100.0"},
      {"-1e10", 100, "100.0"},
      {"2147483648", 100, "100.0"},
      {" -2147483648", 100, "100.0"},
      {"-2147483748", 100, "100.0"},
      // Too large for six bytes is no number at all: 0 like every invalid answer.
      {"1e39", 0, "0.0"},
  };
  for (const Case& c : cases) {
    ResetScript();
    Store(SampleRecord());
    EXPECT_EQ(RunPasses({OnlyAnswer(TotalField, c.Answer)}), 0) << c.Answer;
    EXPECT_EQ(Real6ToDouble(Saved().TotalHours), c.Total) << c.Answer;
    EXPECT_EQ(AnswerCells(18).substr(0, c.Shown.size()), c.Shown) << c.Answer;
    EXPECT_EQ(ScreenRow(7), "  total working hours: 100.0") << c.Answer;
  }
}

TEST_F(FixDataRun, StatusAnswers) {
  struct Case {
    std::string Answer;
    char Status;
  } cases[] = {
      {"abc", 'a'}, {"A", 'A'}, {" ", ' '}, {"l", 'l'}, {"7", '7'}, {"  a", ' '},
  };
  for (const Case& c : cases) {
    ResetScript();
    // An empty Status as loaded: every answer makes it one character long.
    HoursRecord loaded = SampleRecord();
    loaded.StatusLength = 0;
    loaded.Status = 'z';
    Store(loaded);
    EXPECT_EQ(RunPasses({OnlyAnswer(StatusField, c.Answer)}), 0) << c.Answer;
    HoursRecord expected = loaded;
    SetStatus(expected, c.Status);
    EXPECT_EQ(StoredBytes(), RecordBytes(expected)) << c.Answer;
    EXPECT_EQ(ScreenRow(11)[19], c.Status) << c.Answer;
    EXPECT_EQ(ScreenRow(4), "  Status             :") << c.Answer;
  }
}

TEST_F(FixDataRun, BlankAnswersAreNotEmpty) {
  Store(SampleRecord());
  EXPECT_EQ(RunPasses({{" ", " ", " ", "  ", " ", " ", " ", " "}}), 0);
  HoursRecord expected;
  SetStatus(expected, ' ');
  EXPECT_EQ(StoredBytes(), RecordBytes(expected));
  EXPECT_EQ(AnswerCells(12), "0");
  EXPECT_EQ(AnswerCells(18).substr(0, 12), "0.0         ");
}

TEST_F(FixDataRun, EnterEverywhereRewritesTheSameTwentyBytes) {
  struct Case {
    const char* Name;
    Bytes File;
  } cases[] = {
      {"a plain record", RecordBytes(SampleRecord())},
      {"a zero total with junk bytes, an empty Status with a character",
       Bytes{0, 'q', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0x00, 0x12, 0x34, 0x56, 0x78, 0x9A}},
      {"a Status length byte of 200",
       Bytes{200, 'a', 23, 0, 59, 0, 59, 0, 31, 0, 12, 0, 0x33, 0x08, 0x88, 1, 2, 3, 4, 0xC5}},
  };
  for (const Case& c : cases) {
    ResetScript();
    WriteFileBytes(DatFile(), c.File);
    std::filesystem::remove(Folder / "HOURS.BAK");
    EXPECT_EQ(RunPasses({{}}), 0) << c.Name;
    EXPECT_EQ(StoredBytes(), c.File) << c.Name;
    EXPECT_FALSE(std::filesystem::exists(Folder / "HOURS.BAK")) << c.Name;
  }
}

TEST_F(FixDataRun, ALongerFileIsRewrittenWithItsFirstTwentyBytes) {
  Bytes file = RecordBytes(SampleRecord());
  Bytes tail(20, 0xEE);
  file.insert(file.end(), tail.begin(), tail.end());
  WriteFileBytes(DatFile(), file);
  EXPECT_EQ(RunPasses({{}}), 0);
  EXPECT_EQ(StoredBytes(), RecordBytes(SampleRecord()));
}

TEST_F(FixDataRun, AnotherPassKeepsTheChangesOfTheLast) {
  Store(SampleRecord());
  EXPECT_EQ(RunPasses({{"a", "5", "", "", "", "", "", "+5"}, {"", "", "", "", "", "", "", "+5"}}), 0);
  HoursRecord expected = SampleRecord();
  SetStatus(expected, 'a');
  expected.Hour = 5;
  expected.TotalHours = Real6FromInt(110);
  EXPECT_EQ(StoredBytes(), RecordBytes(expected));
  EXPECT_EQ(ScreenRow(7), "  total working hours: 100.0");
  EXPECT_EQ(ScreenRow(18).substr(19, 5), "110.0");
}

TEST_F(FixDataRun, TheSecondPassStartsByClearingTheQuestion) {
  Store(SampleRecord());
  QueueKeys(AccessKey());
  QueuePass({"", "", "", "", "", "", "", "+5"});
  QueueKeys("N");
  QueueLine("a");
  QueueKeys("2");  // the keys end in the hour answer of the second pass
  EXPECT_EQ(Run(), 255);
  EXPECT_EQ(ScreenRow(20), "");
  EXPECT_EQ(ScreenRow(4), "  Status             : l");
  EXPECT_EQ(ScreenRow(7), "  total working hours: 100.0");
  EXPECT_EQ(ScreenRow(11), Over(Prompts[StatusField], "a"));
  EXPECT_EQ(ScreenRow(12), "  time:      hour: 2");
  // Rows not asked again yet keep what the first pass left.
  EXPECT_EQ(ScreenRow(13), "              min: 5");
  EXPECT_EQ(ScreenRow(18), Over(Prompts[TotalField], "105.0"));
  EXPECT_EQ(StoredBytes(), RecordBytes(SampleRecord()));
}

TEST_F(FixDataRun, EveryKeyButEnterStartsAnotherPass) {
  struct Case {
    const char* Name;
    std::string Key;
  } cases[] = {
      {"N", "N"},
      {"n", "n"},
      {"Y", "Y"},
      {"y", "y"},
      {"Esc", "\x1b"},
      {"a blank", " "},
      {"line feed", "\n"},
      // The scan code of a key without a character is dropped, never read as
      // the Status answer of the next pass: F1 is 59 (";"), cursor up 72 ("H").
      {"F1", std::string("\0;", 2)},
      {"cursor up", std::string("\0H", 2)},
  };
  for (const Case& c : cases) {
    ResetScript();
    Store(SampleRecord());
    QueueKeys(AccessKey());
    QueuePass(OnlyAnswer(TotalField, "+1"));
    QueueKeys(c.Key);
    QueuePass(OnlyAnswer(TotalField, "+1"));
    QueueKeys("\r");
    EXPECT_EQ(Run(), 0) << c.Name;
    HoursRecord expected = SampleRecord();
    expected.TotalHours = Real6FromInt(102);
    EXPECT_EQ(StoredBytes(), RecordBytes(expected)) << c.Name;
    EXPECT_TRUE(Script.Keys.empty()) << c.Name;
  }
}

TEST_F(FixDataRun, AnUnopenableFileEndsBelowTheHeader) {
  struct Case {
    const char* Name;
    std::string Path;
  } cases[] = {
      {"a missing folder", "missing/"},
      {"a path without its final separator", "sub"},
      {"a read-only HOURS.DAT", ""},
  };
  std::filesystem::create_directory(Folder / "sub");
  Store(SampleRecord());
  std::filesystem::permissions(DatFile(), std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                              std::filesystem::perms::others_read);
  for (const Case& c : cases) {
    ResetScript();
    QueueKeys(AccessKey());
    EXPECT_EQ(RunScripted(RunFixData, {Folder.DataPath() + c.Path}), 2) << c.Name;
    EXPECT_EQ(ScreenRow(2), "Modification of the data file HOURS.DAT.") << c.Name;
    EXPECT_EQ(ScreenRow(3), std::string(39, '-')) << c.Name;
    EXPECT_EQ(ScreenRow(4), "") << c.Name;
    EXPECT_EQ(ScreenRow(5), InvalidPath) << c.Name;
    EXPECT_EQ(Script.Screen.Row, 6) << c.Name;
    EXPECT_TRUE(Script.Transcript.ends_with("-\r\n\r\n" + Bell + InvalidPath + Bell + "\r\n")) << c.Name;
    EXPECT_EQ(Script.Delays, std::vector<int>{3000}) << c.Name;
  }
  EXPECT_EQ(StoredBytes(), RecordBytes(SampleRecord()));
}

TEST_F(FixDataRun, AShortFileIsTheRunTimeStopAfterTheHeader) {
  Bytes shortFile = RecordBytes(SampleRecord());
  shortFile.pop_back();
  WriteFileBytes(DatFile(), shortFile);
  QueueKeys(AccessKey());
  EXPECT_EQ(Run(), 100);
  EXPECT_EQ(ScreenRow(3), std::string(39, '-'));
  EXPECT_TRUE(ScreenRow(4).starts_with("Runtime error 100 at ")) << ScreenRow(4);
  EXPECT_EQ(StoredBytes(), shortFile);
}

TEST_F(FixDataRun, ThePathIsTakenAsGivenAndOnlyTheFirstWordCounts) {
  QueueKeys(std::string(1, WrongKey()));
  EXPECT_EQ(RunScripted(RunFixData, {Folder.DataPath() + "Sub-Dir/", "second"}), 0);
  EXPECT_EQ(FixData.DataPath, Text(Folder.DataPath() + "Sub-Dir/"));

  // No parameter: HOURS.DAT of the current folder.
  Store(SampleRecord());
  ResetScript();
  QueueKeys(AccessKey());
  QueuePass(OnlyAnswer(HourField, "21"));
  QueueKeys("\r");
  auto before = std::filesystem::current_path();
  std::filesystem::current_path(Folder.Path);
  int code = RunScripted(RunFixData, {});
  std::filesystem::current_path(before);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Saved().Hour, 21);
}

TEST_F(FixDataRun, ALoadedTotalBeyond32BitsIsShownTrulyAndNotSavedUntilMended) {
  // 2^40 hours: a true figure on rows 7 and 18; Enter at the question does
  // not save it, and neither does an answer that keeps it out of range.
  HoursRecord loaded = SampleRecord();
  loaded.TotalHours = Stored6({0xA9, 0, 0, 0, 0, 0});
  Store(loaded);
  QueueKeys(AccessKey());
  QueuePass({});
  QueueKeys("\r");
  QueuePass(OnlyAnswer(TotalField, "+1"));
  QueueKeys("\r");
  // Break in the third pass: nothing was written.
  EXPECT_EQ(Run(), 255);
  const std::string reason = "The total working hours cannot be stored: please enter another one.";
  size_t said = 0;
  for (size_t at = Script.Transcript.find(reason); at != std::string::npos; at = Script.Transcript.find(reason, at + 1))
    ++said;
  EXPECT_EQ(said, 2u);               // once for each Enter
  EXPECT_EQ(ScreenRow(21), reason);  // and there while the third pass is answered
  EXPECT_EQ(ScreenRow(7), "  total working hours: 1099511627776.0");
  EXPECT_EQ(ScreenRow(18), Over(Prompts[TotalField], "1099511627776.0"));
  EXPECT_EQ(StoredBytes(), RecordBytes(loaded));

  ResetScript();
  EXPECT_EQ(RunPasses({{}, OnlyAnswer(TotalField, "+1"), OnlyAnswer(TotalField, "-1099511627000")}), 0);
  EXPECT_EQ(ScreenRow(21), "");  // gone with the question that followed a total mended
  HoursRecord expected = loaded;
  expected.TotalHours = Real6FromInt(776);
  EXPECT_EQ(StoredBytes(), RecordBytes(expected));
}

TEST_F(FixDataRun, ASumBeyondTheSixByteRangeKeepsTheTotal) {
  // 2^126 plus 10^38 reaches past 2^127: no six-byte form, the total stays.
  HoursRecord loaded = SampleRecord();
  loaded.TotalHours = Stored6({0xFF, 0, 0, 0, 0, 0});
  Store(loaded);
  const std::string figure = "85070591730234615865843651857942052864.0";
  QueueKeys(AccessKey());
  QueuePass(OnlyAnswer(TotalField, "+1e38"));
  EXPECT_EQ(Run(), 255);  // the keys end at the question
  EXPECT_EQ(ScreenRow(7), "  total working hours: " + figure);
  EXPECT_EQ(ScreenRow(18), Over(Prompts[TotalField], figure));
  EXPECT_EQ(StoredBytes(), RecordBytes(loaded));

  // Still beyond 32 bits after -1e38: kept again; 42 brings it back.
  ResetScript();
  EXPECT_EQ(RunPasses({OnlyAnswer(TotalField, "+1e38"), OnlyAnswer(TotalField, "-1e38"), OnlyAnswer(TotalField, "42")}),
            0);
  HoursRecord expected = loaded;
  expected.TotalHours = Real6FromInt(42);
  EXPECT_EQ(StoredBytes(), RecordBytes(expected));
}

TEST_F(FixDataRun, CtrlCLeavesTheFileAsItWas) {
  struct Case {
    const char* Name;
    std::string Keys;
  } cases[] = {
      {"as the access key", "\x03"},
      {"at the Status prompt", AccessKey() + "\x03"},
      {"in the middle of the hour", AccessKey() + "\r12\x03"},
      {"at the total", AccessKey() + "a\r1\r2\r3\r4\r5\r6\r+9\x03"},
      {"at the question", AccessKey() + "a\r1\r2\r3\r4\r5\r6\r+9\r\x03"},
      {"in the second pass", AccessKey() + "a\r\r\r\r\r\r\r\rN\r\r\x03"},
  };
  for (const Case& c : cases) {
    ResetScript();
    Store(SampleRecord());
    QueueKeys(c.Keys);
    EXPECT_EQ(Run(), 255) << c.Name;
    EXPECT_TRUE(Script.Transcript.ends_with("^C\r\n")) << c.Name;
    EXPECT_FALSE(Script.InputEnded) << c.Name;
    EXPECT_EQ(StoredBytes(), RecordBytes(SampleRecord())) << c.Name;
  }
}

TEST_F(FixDataRun, ACharacterOfSeveralBytesIsOneKeyAndNeverHalfAStatus) {
  // At the access question it is one wrong key: refused, nothing left over.
  Store(SampleRecord());
  QueueKeys("\xc3\xbc");
  QueueKeys(AccessKey());
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Script.Transcript, "\r\n" + Refusal);
  ASSERT_EQ(Script.Keys.size(), 1u);  // the access key typed after it is still unread
  // As a Status it has no room in the record's one byte: the Status stays.
  ResetScript();
  EXPECT_EQ(RunPasses({OnlyAnswer(StatusField, "\xc3\xbc")}), 0);
  EXPECT_EQ(RecordBytes(Saved()), RecordBytes(SampleRecord()));
  EXPECT_EQ(AnswerCells(11).substr(0, 1), "l");
}

TEST_F(FixDataRun, ACtrlBreakDuringTheRewriteIsHeld) {
  Store(SampleRecord());
  Script.InterruptAtSave = true;
  EXPECT_EQ(RunPasses({OnlyAnswer(TotalField, "+1")}), 0);
  EXPECT_EQ(Script.Transcript.find("^C"), std::string::npos);
  EXPECT_EQ(Real6ToDouble(Saved().TotalHours), 101);
}

TEST_F(FixDataRun, AFolderNameOfMoreThan255BytesIsAnInvalidPath) {
  std::string path = Folder.DataPath() + std::string(300 - Folder.DataPath().size(), 'x') + "/";
  QueueKeys(AccessKey());
  EXPECT_EQ(RunScripted(RunFixData, {path}), 2);
  EXPECT_EQ(ScreenRow(5), InvalidPath);
  EXPECT_TRUE(std::filesystem::is_empty(Folder.Path));
}

}  // namespace

namespace {

TEST_F(FixDataRun, WhatTheLoadMendedStandsOnRow8AndTheEditGoesOnFromThatRecord) {
  // A save cut after its new record was on the disk: the load completes
  // it, the screen says so between the record and the questions, and the
  // edit is of the record now in place. HOURS.BAK keeps what it held.
  HoursRecord old = SampleRecord();
  HoursRecord saved = SampleRecord();
  saved.Hour = 11;
  Store(old);
  WriteFileBytes(Folder / "HOURS.NEW", RecordBytes(saved));
  EXPECT_EQ(RunPasses({OnlyAnswer(TotalField, "+5")}), 0);
  EXPECT_EQ(ScreenRow(5), "  time               : 11:5.3");
  EXPECT_EQ(ScreenRow(8), "Mended: an interrupted save was completed.");
  HoursRecord edited = saved;
  edited.TotalHours = Real6FromInt(105);
  EXPECT_EQ(StoredBytes(), RecordBytes(edited));
  EXPECT_EQ(ReadFileBytes(Folder / "HOURS.BAK"), RecordBytes(old));
  EXPECT_FALSE(std::filesystem::exists(Folder / "HOURS.NEW"));
}

}  // namespace
