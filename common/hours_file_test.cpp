// The four operations on the hours file pair, on real files in a fresh
// folder per test, through the scripted console so that an exit becomes a
// code: the cases that hold on every platform. Each platform's test of its
// file calls (pair_files_posix_test.cpp, pair_files_windows_test.cpp) adds
// the faults only it can make to the same tables.

#include "hours_file.h"

#include <filesystem>
#include <gtest/gtest.h>

#include "console_script.h"
#include "hours_file_cases.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// --- LoadHoursFile ---

TEST_F(HoursFileTest, LoadReadsTheFirstTwentyBytes) {
  struct Case {
    const char* What;
    int Size;  // bytes of HOURS.DAT: "cur", then "old", cut to Size
    int Code;
    std::string Transcript;
  };
  const Case cases[] = {
      {"empty", 0, 100, StopLine(100, 0x0010)},
      {"one byte short", 19, 100, StopLine(100, 0x0010)},
      {"exactly one record", 20, 0, ""},
      {"a second record is ignored", 40, 0, ""},
  };
  Bytes both = RecordBytes(CurRecord);
  Bytes old = RecordBytes(OldRecord);
  both.insert(both.end(), old.begin(), old.end());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Bytes stored(both.begin(), both.begin() + c.Size);
    WriteFileBytes(Dat(), stored);
    RecordUnderTest = HoursRecord{};
    EXPECT_EQ(Run(Load, Folder.DataPath()), c.Code);
    EXPECT_EQ(Script.Transcript, c.Transcript);
    if (c.Code == 0) {
      EXPECT_EQ(RecordBytes(RecordUnderTest), RecordBytes(CurRecord));
    }
    EXPECT_EQ(*ReadFileBytes(Dat()), stored);
  }
}

TEST_F(HoursFileTest, LoadThatCannotOpenEndsWithTheInvalidPathText) {
  const CannotLoad cases[] = {
      {"no HOURS.DAT", [](const TempFolder&) {}, "", {}},
      {"no such directory", [](const TempFolder&) {}, "missing/", {}},
      {"a file where the directory belongs", [](const TempFolder& f) { WriteRecordFile(f / "plain", CurRecord); },
       "plain/", {}},
      {"a directory where HOURS.DAT belongs", [](const TempFolder& f) { fs::create_directory(f / "HOURS.DAT"); }, "", {}},
      {"read-only HOURS.DAT, for the administrator too",
       [](const TempFolder& f) {
         WriteRecordFile(f / "HOURS.DAT", CurRecord);
         MakeReadOnly(f / "HOURS.DAT");
       },
       "", {}},
      {"a NUL in the path", [](const TempFolder&) {}, std::string("\0/", 2), {}},
      {"no final separator names another file",
       [](const TempFolder& f) {
         fs::create_directory(f / "TOOLS");
         WriteRecordFile(f / "TOOLS" / "HOURS.DAT", CurRecord);
       },
       "TOOLS", {}},
  };
  for (const CannotLoad& c : cases) Check(c);
}

TEST_F(HoursFileTest, LoadWithoutFinalSeparatorReadsThePathJoinedToTheName) {
  WriteRecordFile(Folder / "TOOLSHOURS.DAT", CurRecord);
  EXPECT_EQ(Run(Load, Folder.DataPath() + "TOOLS"), 0);
  EXPECT_EQ(RecordBytes(RecordUnderTest), RecordBytes(CurRecord));
}

// --- SaveWithBackup ---

TEST_F(HoursFileTest, SaveMovesTheRecordToTheBackupAndWritesTheNewOne) {
  NormalPair();
  EXPECT_EQ(Run(Save, Folder.DataPath()), 0);
  EXPECT_EQ(Script.Transcript, "");
  EXPECT_EQ(Content(Bak()), "cur");
  EXPECT_EQ(Content(Dat()), "new");
}

TEST_F(HoursFileTest, TwoSavesLeaveTheFirstInTheBackup) {
  NormalPair();
  ASSERT_EQ(Run(Save, Folder.DataPath()), 0);
  PathUnderTest = Text(Folder.DataPath());
  RecordUnderTest = OldRecord;
  ASSERT_EQ(RunScripted(Save), 0);
  EXPECT_EQ(Content(Bak()), "new");
  EXPECT_EQ(Content(Dat()), "old");
}

TEST_F(HoursFileTest, SaveAfterALongerFileKeepsItWholeInTheBackup) {
  WriteFileBytes(Dat(), [] {
    Bytes b = RecordBytes(CurRecord), o = RecordBytes(OldRecord);
    b.insert(b.end(), o.begin(), o.end());
    return b;
  }());
  WriteRecordFile(Bak(), OldRecord);
  ASSERT_EQ(Run(Load, Folder.DataPath()), 0);
  EXPECT_EQ(Run(Save, Folder.DataPath()), 0);
  EXPECT_EQ(Content(Bak()), "cur+old");
  EXPECT_EQ(Content(Dat()), "new");
}

TEST_F(HoursFileTest, SaveRenamesAReadOnlyHoursDat) {
  NormalPair();
  MakeReadOnly(Dat());
  EXPECT_EQ(Run(Save, Folder.DataPath()), 0);
  EXPECT_EQ(Content(Bak()), "cur");
  EXPECT_EQ(Content(Dat()), "new");
  EXPECT_TRUE(IsReadOnly(Bak()));  // the mode goes with the file
}

// --- RewriteHoursFile ---

TEST_F(HoursFileTest, RewriteReplacesHoursDatAndLeavesTheBackup) {
  struct Case {
    const char* What;
    std::function<void(const HoursFileTest&)> Make;
  };
  const Case cases[] = {
      {"a record", [](const HoursFileTest& t) { WriteRecordFile(t.Dat(), CurRecord); }},
      {"a longer file", [](const HoursFileTest& t) { WriteFileBytes(t.Dat(), Bytes(40, 0x5A)); }},
      {"no HOURS.DAT yet", [](const HoursFileTest& t) { fs::remove(t.Dat()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    WriteRecordFile(Bak(), OldRecord);
    c.Make(*this);
    EXPECT_EQ(Run(Rewrite, Folder.DataPath()), 0);
    EXPECT_EQ(Content(Dat()), "new");
    EXPECT_EQ(Content(Bak()), "old");
  }
}

// --- CreateHoursFiles ---

TEST_F(HoursFileTest, CreateWritesBothFilesOverWhatWasThere) {
  struct Case {
    const char* What;
    std::function<void(const HoursFileTest&)> Make;
  };
  const Case cases[] = {
      {"an empty folder", [](const HoursFileTest&) {}},
      {"an existing pair", [](const HoursFileTest& t) { t.NormalPair(); }},
      {"longer files",
       [](const HoursFileTest& t) {
         WriteFileBytes(t.Dat(), Bytes(40, 1));
         WriteFileBytes(t.Bak(), Bytes(33, 2));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    fs::remove(Dat());
    fs::remove(Bak());
    c.Make(*this);
    EXPECT_EQ(Run(Create, Folder.DataPath()), 0);
    EXPECT_EQ(Script.Transcript, "");
    EXPECT_EQ(Content(Dat()), "new");
    EXPECT_EQ(Content(Bak()), "new");
  }
}

TEST_F(HoursFileTest, CreateThatCannotCreateHoursDatEndsWithTheShortText) {
  const CannotCreate cases[] = {
      {"no such directory", [](const TempFolder&) {}, "missing/", {}, "none"},
      {"a file where the directory belongs", [](const TempFolder& f) { WriteRecordFile(f / "HOURS.DAT", CurRecord); },
       "HOURS.DAT/", {}, "cur"},
      {"read-only HOURS.DAT",
       [](const TempFolder& f) {
         WriteRecordFile(f / "HOURS.DAT", CurRecord);
         MakeReadOnly(f / "HOURS.DAT");
       },
       "", {}, "cur"},
      {"a directory where HOURS.DAT belongs", [](const TempFolder& f) { fs::create_directory(f / "HOURS.DAT"); }, "",
       {}, "dir"},
  };
  for (const CannotCreate& c : cases) Check(c);
}

// --- the failing steps of a save, a rewrite and a create ---

TEST_F(HoursFileTest, AFailingStepStopsThereAndLeavesWhatTheStepsBeforeDid) {
  const FailingStep cases[] = {
      {"save: no HOURS.BAK", Save, [](const TempFolder& f) { Remove(f, "HOURS.BAK"); }, "", {}, 2, 0x0020, "cur",
       "none"},
      {"save: read-only HOURS.BAK", Save, [](const TempFolder& f) { MakeReadOnly(f / "HOURS.BAK"); }, "", {}, 5,
       0x0020, "cur", "old"},
      {"save: a directory where HOURS.BAK belongs", Save, [](const TempFolder& f) { FolderInstead(f, "HOURS.BAK"); },
       "", {}, 5, 0x0020, "cur", "dir"},
      {"save: no such directory", Save, [](const TempFolder&) {}, "missing/", {}, 3, 0x0020, "cur", "old"},
      {"save: a file where the directory belongs", Save, [](const TempFolder&) {}, "HOURS.DAT/", {}, 3, 0x0020, "cur",
       "old"},
      {"save: no HOURS.DAT to rename", Save, [](const TempFolder& f) { Remove(f, "HOURS.DAT"); }, "", {}, 2, 0x0021,
       "none", "none"},
      {"save: a directory where HOURS.DAT belongs", Save, [](const TempFolder& f) { FolderInstead(f, "HOURS.DAT"); },
       "", {}, 5, 0x0021, "dir", "none"},
      {"rewrite: read-only HOURS.DAT", Rewrite, [](const TempFolder& f) { MakeReadOnly(f / "HOURS.DAT"); }, "", {}, 5,
       0x0030, "cur", "old"},
      {"rewrite: a directory where HOURS.DAT belongs", Rewrite,
       [](const TempFolder& f) { FolderInstead(f, "HOURS.DAT"); }, "", {}, 5, 0x0030, "dir", "old"},
      {"rewrite: no such directory", Rewrite, [](const TempFolder&) {}, "missing/", {}, 3, 0x0030, "cur", "old"},
      {"create: read-only HOURS.BAK", Create, [](const TempFolder& f) { MakeReadOnly(f / "HOURS.BAK"); }, "", {}, 5,
       0x0042, "new", "old"},
      {"create: a directory where HOURS.BAK belongs", Create,
       [](const TempFolder& f) { FolderInstead(f, "HOURS.BAK"); }, "", {}, 5, 0x0042, "new", "dir"},
  };
  for (const FailingStep& c : cases) Check(c);
}

// --- names ---

TEST_F(HoursFileTest, EmptyPathUsesTheCurrentDirectory) {
  InDirectory inside(Folder.Path);
  EXPECT_EQ(Run(Create, ""), 0);
  EXPECT_EQ(Run(Load, ""), 0);
  EXPECT_EQ(RecordBytes(RecordUnderTest), RecordBytes(NewRecord));
  RecordUnderTest = CurRecord;
  PathUnderTest = Text("");
  EXPECT_EQ(RunScripted(Save), 0);
  EXPECT_EQ(Content(Dat()), "cur");
  EXPECT_EQ(Content(Bak()), "new");
  fs::remove(Bak());
  EXPECT_EQ(Run(Save, ""), 2);  // the missing backup, looked for in the current directory too
  EXPECT_EQ(Run(Rewrite, ""), 0);
  EXPECT_EQ(Content(Dat()), "new");
  EXPECT_EQ(Content(Bak()), "none");
}

}  // namespace
