// The operations on the hours file pair (the load, the save, the rewrite,
// the creation and the heartbeat's write), on real files in a fresh folder
// per test, told through the scripted console as the programs tell what
// they return: the cases that hold on every platform. Each platform's test of its
// file calls (pair_files_posix_test.cpp, pair_files_windows_test.cpp) adds
// the faults only it can make to the same tables.

#include "hours_file.h"

#include <algorithm>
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
  // No case writes a HOURS.BAK, so a short HOURS.DAT has nothing to be put back from and the load
  // has to stop with 100 at step 0x0010. Sizes 19 and 20 stand on either side of the limit.
  const Case cases[] = {
      {"empty", 0, 100, StopLine(100, 0x0010)},
      {"one byte short", 19, 100, StopLine(100, 0x0010)},
      {"exactly one record", 20, 0, ""},
      {"a second record is ignored", 40, 0, ""},
  };
  Bytes both = RecordBytes(CurRecord);
  Bytes old = RecordBytes(OldRecord);
  // Two records of 20 bytes make 40, which the last case uses in full. A case with a larger Size
  // would run the range below past the end.
  both.insert(both.end(), old.begin(), old.end());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Bytes stored(both.begin(), both.begin() + c.Size);
    WriteFileBytes(Dat(), stored);
    // Cleared for each case, so that a match below comes from this load and not from the record an
    // earlier case left behind.
    RecordUnderTest = HoursRecord{};
    EXPECT_EQ(Run(Load, Folder.DataPath()), c.Code);
    EXPECT_EQ(Script.Transcript, c.Transcript);
    if (c.Code == 0) {
      EXPECT_EQ(RecordBytes(RecordUnderTest), RecordBytes(CurRecord));
    }
    // The load changes nothing here, neither when it stops on 0 or 19 bytes nor when it ignores
    // the second record.
    EXPECT_EQ(*ReadFileBytes(Dat()), stored);
  }
}

TEST_F(HoursFileTest, LoadThatCannotOpenEndsWithTheInvalidPathText) {
  const CannotLoad cases[] = {
      {"no HOURS.DAT", [](const TempFolder&) {}, "", {}},
      {"no such directory", [](const TempFolder&) {}, "missing/", {}},
      {"a file where the directory belongs",
       [](const TempFolder& f) { WriteRecordFile(f / "plain", CurRecord); },
       "plain/",
       {}},
      {"a directory where HOURS.DAT belongs",
       [](const TempFolder& f) { fs::create_directory(f / "HOURS.DAT"); },
       "",
       {}},
      {"read-only HOURS.DAT, for the administrator too",
       [](const TempFolder& f) {
         // The record goes in before the file is made read-only, as the write would be refused
         // afterwards. The load wants HOURS.DAT open for writing too, so a file it could well read
         // still ends with the invalid-path message.
         WriteRecordFile(f / "HOURS.DAT", CurRecord);
         MakeReadOnly(f / "HOURS.DAT");
       },
       "",
       {}},
      {"a NUL in the path", [](const TempFolder&) {}, std::string("\0/", 2), {}},
      {"no final separator names another file",
       [](const TempFolder& f) {
         // The path ends in "TOOLS" without a separator, so the name looked for is TOOLSHOURS.DAT
         // beside this folder. The record inside it must not be found.
         fs::create_directory(f / "TOOLS");
         WriteRecordFile(f / "TOOLS" / "HOURS.DAT", CurRecord);
       },
       "TOOLS",
       {}},
  };
  for (const CannotLoad& c : cases) Check(c);
}

TEST_F(HoursFileTest, LoadWithoutFinalSeparatorReadsThePathJoinedToTheName) {
  // The other side of the case above: "TOOLS" and "HOURS.DAT" are joined as they stand, so this
  // file in the parent folder is the one that is read.
  WriteRecordFile(Folder / "TOOLSHOURS.DAT", CurRecord);
  EXPECT_EQ(Run(Load, Folder.DataPath() + "TOOLS"), 0);
  EXPECT_EQ(RecordBytes(RecordUnderTest), RecordBytes(CurRecord));
}

// --- SaveWithBackup ---

TEST_F(HoursFileTest, SaveMovesTheRecordToTheBackupAndWritesTheNewOne) {
  NormalPair();
  EXPECT_EQ(Run(Save, Folder.DataPath()), 0);
  EXPECT_EQ(Script.Transcript, "");
  // The pair began as cur and old. The save moves cur over old, so the record that was in
  // HOURS.BAK is gone from both files.
  EXPECT_EQ(Content(Bak()), "cur");
  EXPECT_EQ(Content(Dat()), "new");
}

TEST_F(HoursFileTest, TwoSavesLeaveTheFirstInTheBackup) {
  NormalPair();
  ASSERT_EQ(Run(Save, Folder.DataPath()), 0);
  // The first save left new in HOURS.DAT and cur in HOURS.BAK. This one goes through RunScripted
  // with a record of its own, so the three generations can be told apart: new moves to the backup,
  // old comes in, and cur drops out.
  PathUnderTest = Text(Folder.DataPath());
  RecordUnderTest = OldRecord;
  ASSERT_EQ(RunScripted(Save), 0);
  EXPECT_EQ(Content(Bak()), "new");
  EXPECT_EQ(Content(Dat()), "old");
}

TEST_F(HoursFileTest, SaveAfterALongerFileKeepsItWholeInTheBackup) {
  // HOURS.DAT gets 40 bytes, cur followed by old, of which a load reads the first 20.
  WriteFileBytes(Dat(), [] {
    Bytes b = RecordBytes(CurRecord), o = RecordBytes(OldRecord);
    b.insert(b.end(), o.begin(), o.end());
    return b;
  }());
  WriteRecordFile(Bak(), OldRecord);
  ASSERT_EQ(Run(Load, Folder.DataPath()), 0);
  EXPECT_EQ(Run(Save, Folder.DataPath()), 0);
  // The file moves by its name and not by copying the record, so the 20 bytes the load ignored are
  // still in the backup. HOURS.DAT is then a new file of one record, without a tail of the longer
  // one.
  EXPECT_EQ(Content(Bak()), "cur+old");
  EXPECT_EQ(Content(Dat()), "new");
}

TEST_F(HoursFileTest, SaveRenamesAHoursDatMadeReadOnlySinceTheLoad) {
  NormalPair();
  // The load has to come before the change of mode: a HOURS.DAT that is already read-only is
  // refused at the load with code 2, and the save would not be reached.
  ASSERT_EQ(Run(Load, Folder.DataPath()), 0);
  MakeReadOnly(Dat());
  EXPECT_EQ(Run(Save, Folder.DataPath()), 0);
  EXPECT_EQ(Content(Bak()), "cur");
  EXPECT_EQ(Content(Dat()), "new");
  EXPECT_TRUE(IsReadOnly(Bak()));  // the mode goes with the file
}

TEST_F(HoursFileTest, ASaveWithoutHoursBakHasNothingToErase) {
  WriteRecordFile(Dat(), CurRecord);
  EXPECT_EQ(Run(Save, Folder.DataPath()), 0);
  EXPECT_EQ(Script.Transcript, "");
  EXPECT_EQ(Content(Dat()), "new");
  EXPECT_EQ(Content(Bak()), "cur");
  // HOURS.NEW became HOURS.DAT by taking its name, so a finished save leaves none beside the pair.
  EXPECT_EQ(Content(New()), "none");
}

// --- RewriteHoursFile ---

TEST_F(HoursFileTest, RewriteReplacesHoursDatAndLeavesTheBackup) {
  struct Case {
    const char* What;
    std::function<void(const HoursFileTest&)> Make;
  };
  // The three states differ in what the load before the rewrite finds. 40 bytes are not short, so
  // that file stays until the rewrite replaces it; a missing one is first restored from the old
  // record in HOURS.BAK. The result must be the same for each.
  const Case cases[] = {
      {"a record", [](const HoursFileTest& t) { WriteRecordFile(t.Dat(), CurRecord); }},
      {"a longer file", [](const HoursFileTest& t) { WriteFileBytes(t.Dat(), Bytes(40, 0x5A)); }},
      {"no HOURS.DAT: the load puts HOURS.BAK back first", [](const HoursFileTest& t) { fs::remove(t.Dat()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // Forgets what the case before loaded. With the stale pair the rewrite would find a HOURS.DAT
    // other than the one it expects and end with code 6.
    PairUnderTest = HoursPair{};
    // Written before Make runs, because the last case removes HOURS.DAT and relies on this whole
    // backup. That the load reads from it must not alter it: it still holds old at the end.
    WriteRecordFile(Bak(), OldRecord);
    c.Make(*this);
    EXPECT_EQ(Run(Rewrite, Folder.DataPath()), 0);
    EXPECT_EQ(Content(Dat()), "new");
    EXPECT_EQ(Content(Bak()), "old");
    EXPECT_EQ(Content(New()), "none");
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
         // Both are longer than one record and differ in length. A create that wrote over their
         // beginnings without cutting them would leave a tail, and the content would not be "new".
         WriteFileBytes(t.Dat(), Bytes(40, 1));
         WriteFileBytes(t.Bak(), Bytes(33, 2));
       }},
      {"a HOURS.NEW left by a save", [](const HoursFileTest& t) { WriteFileBytes(t.New(), Bytes(7, 1)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // Each case starts without a pair and Make then builds its own. Removing a name that is not
    // there is no error for fs::remove, so the first round needs no exception.
    fs::remove(Dat());
    fs::remove(Bak());
    c.Make(*this);
    EXPECT_EQ(Run(Create, Folder.DataPath()), 0);
    EXPECT_EQ(Script.Transcript, "");
    EXPECT_EQ(Content(Dat()), "new");
    // The create leaves the same record in both files, so HOURS.BAK is whole from the start and a
    // later load could mend a damaged HOURS.DAT from it.
    EXPECT_EQ(Content(Bak()), "new");
    EXPECT_EQ(Content(New()), "none");
  }
}

TEST_F(HoursFileTest, CreateThatCannotCreateHoursDatEndsWithTheShortText) {
  const CannotCreate cases[] = {
      {"no such directory", [](const TempFolder&) {}, "missing/", {}, "none"},
      {"a file where the directory belongs",
       [](const TempFolder& f) { WriteRecordFile(f / "HOURS.DAT", CurRecord); },
       "HOURS.DAT/",
       {},
       "cur"},
      {"read-only HOURS.DAT",
       [](const TempFolder& f) {
         // Written first, then protected. The create must refuse the file and leave cur in it,
         // though it replaces a pair that it may write.
         WriteRecordFile(f / "HOURS.DAT", CurRecord);
         MakeReadOnly(f / "HOURS.DAT");
       },
       "",
       {},
       "cur"},
      {"a directory where HOURS.DAT belongs",
       [](const TempFolder& f) { fs::create_directory(f / "HOURS.DAT"); },
       "",
       {},
       "dir"},
  };
  for (const CannotCreate& c : cases) Check(c);
}

// --- the failing steps of a save, a rewrite and a create ---

TEST_F(HoursFileTest, AFailingStepStopsThereAndTheNextLoadMendsWhatItLeft) {
  // clang-format off
  const FailingStep cases[] = {
      // what, operation, fault after the load, limits, number, place, DAT, BAK, NEW afterwards, DAT once mended
      {"save: read-only HOURS.BAK, nothing changed", Save, [](const TempFolder& f) { MakeReadOnly(f / "HOURS.BAK"); },
       {}, 5, 0x0020, "cur", "old", "none", "cur"},
      {"save: a directory where HOURS.BAK belongs", Save, [](const TempFolder& f) { FolderInstead(f, "HOURS.BAK"); },
       {}, 5, 0x0020, "cur", "dir", "none", "cur"},
      {"save: the folder gone", Save, [](const TempFolder& f) { fs::remove_all(f.Path); }, {}, 3, 0x0025,
       "none", "none", "none", ""},
      {"save: a directory where HOURS.DAT belongs", Save, [](const TempFolder& f) { FolderInstead(f, "HOURS.DAT"); },
       {}, 5, 0x0025, "dir", "old", "none", ""},
      {"rewrite: read-only HOURS.DAT, nothing changed", Rewrite, [](const TempFolder& f) { MakeReadOnly(f / "HOURS.DAT"); },
       {}, 5, 0x0030, "cur", "old", "none", ""},
      {"rewrite: a directory where HOURS.DAT belongs", Rewrite, [](const TempFolder& f) { FolderInstead(f, "HOURS.DAT"); },
       {}, 5, 0x0033, "dir", "old", "none", ""},
      {"rewrite: the folder gone", Rewrite, [](const TempFolder& f) { fs::remove_all(f.Path); }, {}, 3, 0x0033,
       "none", "none", "none", ""},
      {"create: read-only HOURS.BAK", Create, [](const TempFolder& f) { MakeReadOnly(f / "HOURS.BAK"); },
       {}, 5, 0x0042, "new", "old", "none", "new"},
      {"create: a directory where HOURS.BAK belongs", Create, [](const TempFolder& f) { FolderInstead(f, "HOURS.BAK"); },
       {}, 5, 0x0042, "new", "dir", "none", "new"},
  };
  // clang-format on
  for (const FailingStep& c : cases) Check(c);
}

// --- what an interrupted save leaves, and how the next run mends it ---

// Each state that a power cut, a kill or a full disk can leave at some step
// of a save (of either kind), of new_data's create, or of a mend itself;
// and those that a person or an older version could leave. The load mends
// it, says what it did, and reads the record that was last whole.
TEST_F(HoursFileTest, TheLoadMendsEveryStateAnInterruptedSaveLeaves) {
  // Mended is what the load reports, Dat and Bak are what stands on the disk afterwards, and
  // Loaded is what the run got to work with. They are kept apart because a mend can be right in
  // one and wrong in another.
  struct Case {
    const char* What;
    std::function<void(const HoursFileTest&)> Make;
    PairMend Mended;
    std::string Dat, Bak;  // afterwards; HOURS.NEW is never left
    std::string Loaded;    // the record read
  };
  // Zeros of a given size. It is a local that some of the makers below capture by reference, which
  // holds because they run before this test returns.
  auto bytesOf = [](int size) { return Bytes(static_cast<size_t>(size), 0); };
  const Case cases[] = {
      {"the old pair", [](const HoursFileTest& t) { t.NormalPair(); }, PairMend::None, "cur", "old", "cur"},
      {"an empty HOURS.NEW: cut at its create",
       [&](const HoursFileTest& t) {
         t.NormalPair();
         WriteFileBytes(t.New(), bytesOf(0));
       },
       PairMend::RemovedNew, "cur", "old", "cur"},
      {"a short HOURS.NEW: cut in its write",
       [](const HoursFileTest& t) {
         t.NormalPair();
         // Written whole and then cut to 7 bytes, so what is left is the true beginning of a
         // record and nothing but its length shows that the write did not finish.
         WriteFileBytes(t.New(), RecordBytes(NewRecord));
         fs::resize_file(t.New(), 7);
       },
       PairMend::RemovedNew, "cur", "old", "cur"},
      {"a HOURS.NEW of zeros: its size on the disk before its bytes",
       [&](const HoursFileTest& t) {
         t.NormalPair();
         // 20 bytes are the full size of a record, so the size alone would let this pass. A whole
         // HOURS.NEW must also have a Status of one character, and without that test the mend
         // would put zeros in place of cur.
         WriteFileBytes(t.New(), bytesOf(20));
       },
       PairMend::RemovedNew, "cur", "old", "cur"},
      {"a whole HOURS.NEW beside the old pair: cut before HOURS.BAK was erased",
       [](const HoursFileTest& t) {
         t.NormalPair();
         // HOURS.NEW is whole, so the mend finishes the save instead of undoing it: old goes, cur
         // becomes the backup and new takes its place. The result is that of a save that was not
         // interrupted.
         WriteRecordFile(t.New(), NewRecord);
       },
       PairMend::Completed, "new", "cur", "new"},
      {"HOURS.BAK erased",
       [](const HoursFileTest& t) {
         WriteRecordFile(t.Dat(), CurRecord);
         WriteRecordFile(t.New(), NewRecord);
       },
       PairMend::Completed, "new", "cur", "new"},
      {"HOURS.BAK made a second name of HOURS.DAT",
       [](const HoursFileTest& t) {
         WriteRecordFile(t.Dat(), CurRecord);
         // Both names now lead to one file. Writing into HOURS.DAT would change the backup with
         // it; giving the name to HOURS.NEW leaves cur under HOURS.BAK, as expected below.
         fs::create_hard_link(t.Dat(), t.Bak());
         WriteRecordFile(t.New(), NewRecord);
       },
       PairMend::Completed, "new", "cur", "new"},
      {"HOURS.DAT renamed to HOURS.BAK, where there are no links",
       [](const HoursFileTest& t) {
         // There is no HOURS.DAT to move here, since cur is already the backup. The mend has just
         // the last step left, and must not erase HOURS.BAK for a rotation that cannot follow.
         WriteRecordFile(t.Bak(), CurRecord);
         WriteRecordFile(t.New(), NewRecord);
       },
       PairMend::Completed, "new", "cur", "new"},
      {"a rewrite's HOURS.NEW beside a short HOURS.DAT",
       [](const HoursFileTest& t) {
         t.NormalPair();
         // 11 bytes are no record, so this HOURS.DAT must not be moved to the backup: it would
         // replace old, the one earlier record still whole. HOURS.NEW takes its place directly,
         // and being whole it goes before a restore from HOURS.BAK.
         fs::resize_file(t.Dat(), 11);
         WriteRecordFile(t.New(), NewRecord);
       },
       PairMend::Completed, "new", "old", "new"},
      {"only a whole HOURS.NEW: new_data cut before its HOURS.DAT",
       [](const HoursFileTest& t) { WriteRecordFile(t.New(), NewRecord); }, PairMend::Completed, "new", "none", "new"},
      {"a read-only HOURS.BAK is left as it is",
       [](const HoursFileTest& t) {
         t.NormalPair();
         // A protected backup does not hold up the mend. The save is completed without the
         // rotation, so cur ends in neither file and HOURS.BAK still holds old.
         MakeReadOnly(t.Bak());
         WriteRecordFile(t.New(), NewRecord);
       },
       PairMend::Completed, "new", "old", "new"},
      {"only HOURS.BAK: an older save cut after its rename",
       [](const HoursFileTest& t) { WriteRecordFile(t.Bak(), CurRecord); }, PairMend::PutBack, "cur", "cur", "cur"},
      {"an empty HOURS.DAT: an older save cut after its create",
       [&](const HoursFileTest& t) {
         WriteRecordFile(t.Bak(), CurRecord);
         WriteFileBytes(t.Dat(), bytesOf(0));
       },
       PairMend::PutBack, "cur", "cur", "cur"},
      {"a short HOURS.DAT: an older rewrite cut in its write",
       [](const HoursFileTest& t) {
         t.NormalPair();
         // One byte short is enough to count as damaged. The 19 bytes of cur are given up for the
         // whole record in the backup, so this run reads old.
         fs::resize_file(t.Dat(), 19);
       },
       PairMend::PutBack, "old", "old", "old"},
      {"an unfinished HOURS.NEW and only HOURS.BAK",
       [&](const HoursFileTest& t) {
         WriteRecordFile(t.Bak(), CurRecord);
         // Two things are wrong at once: the 3 bytes of HOURS.NEW are removed and HOURS.DAT is
         // restored from HOURS.BAK. Mended has room for one answer and names the restore, and the
         // count of mends still goes up by one.
         WriteFileBytes(t.New(), bytesOf(3));
       },
       PairMend::PutBack, "cur", "cur", "cur"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // Several cases write a single file and mean the others to be absent, so nothing of the case
    // before may remain when Make runs.
    Renew();
    c.Make(*this);
    ASSERT_EQ(Run(Load, Folder.DataPath()), 0);
    EXPECT_EQ(Script.Transcript, "");  // the program says what was mended
    EXPECT_EQ(PairUnderTest.Mended, c.Mended);
    // Any Loaded other than "new" or "old" is compared with cur, so a misspelt name in the table
    // would be taken for "cur" here.
    EXPECT_EQ(RecordBytes(RecordUnderTest), RecordBytes(c.Loaded == "new"   ? NewRecord
                                                        : c.Loaded == "old" ? OldRecord
                                                                            : CurRecord));
    EXPECT_EQ(Content(Dat()), c.Dat);
    EXPECT_EQ(Content(Bak()), c.Bak);
    EXPECT_EQ(Content(New()), "none");
    // The heartbeat counts the mends, and a mended pair saves as any other
    // (but for the read-only HOURS.BAK, which no save erases).
    EXPECT_EQ(PairUnderTest.Run.Mends, c.Mended == PairMend::None ? 0u : 1u);
    // A save must erase HOURS.BAK before it can move HOURS.DAT there, and on a read-only one it
    // stops with error 5 at step 0x0020, as the table of failing steps expects.
    if (IsReadOnly(Bak())) continue;
    // Saves with the pair as the load left it. This shows that the mend also brought the loaded
    // bytes up to date: if they differed from the mended HOURS.DAT, the save would end with code
    // 6.
    ASSERT_EQ(Run(Save, Folder.DataPath()), 0);
    EXPECT_EQ(Content(Dat()), "new");
    // The backup is the record the load returned, whichever file it came from. After a completed
    // save that is new, so both files then hold new.
    EXPECT_EQ(Content(Bak()), c.Loaded);
  }
}

TEST_F(HoursFileTest, WhereNoFileHoldsAWholeRecordTheLoadEndsAsBefore) {
  struct Case {
    const char* What;
    std::function<void(const HoursFileTest&)> Make;
    int Code;
    std::string Transcript;
  };
  // What decides is whether a HOURS.DAT exists. With one of 19 or 5 bytes the read stops with 100;
  // with none, a short HOURS.BAK or an unfinished HOURS.NEW counts for nothing and the run gets
  // the invalid-path message with code 2.
  const Case cases[] = {
      {"a short HOURS.DAT, no HOURS.BAK", [](const HoursFileTest& t) { WriteFileBytes(t.Dat(), Bytes(19, 1)); }, 100,
       StopLine(100, 0x0010)},
      {"a short HOURS.DAT, a short HOURS.BAK",
       [](const HoursFileTest& t) {
         WriteFileBytes(t.Dat(), Bytes(5, 1));
         WriteFileBytes(t.Bak(), Bytes(5, 1));
       },
       100, StopLine(100, 0x0010)},
      {"only a short HOURS.BAK", [](const HoursFileTest& t) { WriteFileBytes(t.Bak(), Bytes(12, 1)); }, 2,
       LongInvalidPath},
      {"only an unfinished HOURS.NEW", [](const HoursFileTest& t) { WriteFileBytes(t.New(), Bytes(12, 1)); }, 2,
       LongInvalidPath},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Renew();
    c.Make(*this);
    EXPECT_EQ(Run(Load, Folder.DataPath()), c.Code);
    EXPECT_EQ(Script.Transcript, c.Transcript);
  }
}

// --- the heartbeat beside the pair ---

TEST_F(HoursFileTest, CreateStartsAHeartbeatOfThisBootAndTheSaveKeepsWhatItIsGiven) {
  ASSERT_EQ(Run(Create, Folder.DataPath()), 0);
  ASSERT_EQ(Run(Load, Folder.DataPath()), 0);
  // A copy, because the loads further down replace PairUnderTest.Run and the later sequence
  // numbers are measured against this one.
  const RunState fresh = PairUnderTest.Run;
  ASSERT_TRUE(fresh.Valid);
  EXPECT_TRUE(IsThisBoot(fresh.Boot, Script.Boot));
  // NewRecord is the record the create wrote, so the fresh heartbeat must belong to that session.
  EXPECT_TRUE(RunNamesSession(fresh, NewRecord));
  EXPECT_EQ(fresh.UnrecordedSwitchOffs, 0u);
  EXPECT_EQ(fresh.Mends, 0u);
  EXPECT_EQ(fs::file_size(RunFile()), static_cast<uintmax_t>(RunSlotSize));  // the first slot only

  RecordUnderTest = CurRecord;
  PathUnderTest = Text(Folder.DataPath());
  // Written out instead of using Save because this save has to hand over a heartbeat, the optional
  // argument that is otherwise null.
  ASSERT_EQ(RunScripted([] {
              // Changes a copy, so the pair still holds the heartbeat as loaded while the save
              // runs. Just the count is set: the sequence number is left alone, yet comes back one
              // higher, so the write itself advances it.
              RunState run = PairUnderTest.Run;
              run.UnrecordedSwitchOffs = 3;
              Tell(SaveWithBackup(PairUnderTest, RecordUnderTest, TestMoment(), &run));
            }),
            0);
  ASSERT_EQ(Run(Load, Folder.DataPath()), 0);
  EXPECT_EQ(PairUnderTest.Run.UnrecordedSwitchOffs, 3u);
  EXPECT_EQ(PairUnderTest.Run.Sequence, fresh.Sequence + 1);
  // The second heartbeat did not overwrite the first slot: the file has grown from RunSlotSize to
  // RunFileSize.
  EXPECT_EQ(fs::file_size(RunFile()), static_cast<uintmax_t>(RunFileSize));
  // A save that is given nothing leaves it as it was.
  ASSERT_EQ(Run(Save, Folder.DataPath()), 0);
  // Loaded again so that the number compared comes from HOURS.RUN on the disk and not from what
  // the pair remembered.
  ASSERT_EQ(Run(Load, Folder.DataPath()), 0);
  EXPECT_EQ(PairUnderTest.Run.Sequence, fresh.Sequence + 1);
}

// --- names ---

TEST_F(HoursFileTest, NamesAreFoundWithoutRegardToCase) {
  const InAnotherCase cases[] = {
      {"only a lower-case name", {"hours.dat"}, "hours.dat"},
      {"a name in mixed case", {"Hours.Dat"}, "Hours.Dat"},
  };
  for (const InAnotherCase& c : cases) Check(c);
}

TEST_F(HoursFileTest, UpperCasedPathFindsLowerCaseFoldersAndFiles) {
  fs::path dir = Folder / "x" / "hours";
  fs::create_directories(dir);
  WriteRecordFile(dir / "hours.dat", CurRecord);
  WriteRecordFile(dir / "hours.bak", OldRecord);
  // The capitals cover the folders as well as the file names, while "x" and "hours" stand in lower
  // case on the disk. Each part of the path has to be found without regard to case.
  std::string path = UpperCased(Folder.DataPath() + Separated("x/hours/"));

  ASSERT_EQ(Run(Load, path), 0);
  EXPECT_EQ(RecordBytes(RecordUnderTest), RecordBytes(CurRecord));
  ASSERT_EQ(Run(Save, path), 0);
  const Listing saved = ListingOf(dir);
  EXPECT_EQ(saved, ListingAfterASaveInCapitals());

  // A rewrite replaces the file that is there, in whatever case, and makes
  // no other. The rename in two steps: wine keeps a name that differs only
  // in case.
  auto dat = std::find_if(saved.begin(), saved.end(), [](const auto& name) { return name.second == "new"; });
  // The name that now holds new is looked up by content, as its case is left open here. The
  // iterator is used in the rename below, so a listing without such a file must end the test
  // first.
  ASSERT_NE(dat, saved.end());
  fs::rename(dir / dat->first, dir / "renamed");
  fs::rename(dir / "renamed", dir / "Hours.dat");
  PathUnderTest = Text(path);
  RecordUnderTest = OldRecord;
  ASSERT_EQ(RunScripted(Rewrite), 0);
  EXPECT_EQ(Content(dir / "Hours.dat"), "old");
  EXPECT_EQ(Content(dir / "HOURS.BAK"), "cur");
  // As many names as after the save: a HOURS.DAT made beside Hours.dat would show here as one
  // more, even with both contents right.
  EXPECT_EQ(ListingOf(dir).size(), saved.size());

  // A missing folder is still a missing path.
  EXPECT_EQ(Run(Load, UpperCased(Folder.DataPath() + Separated("x/other/"))), 2);
}

TEST_F(HoursFileTest, LongPathsKeepTheTwoNamesApart) {
  // The whole name is used: past 79 characters HOURS.DAT and HOURS.BAK
  // would otherwise become one name and a save would lose the record; on
  // Windows the names pass the old limit of 260 characters.
  for (size_t length : {71, 80, 150, 250, 255}) {
    SCOPED_TRACE(length);
    TempFolder folder;
    // The path is built to an exact length, so 71 plus the 9 characters of "HOURS.DAT" gives 80,
    // the first full name past 79. The longest path tried is 255.
    std::string path = NestedDataPath(folder, length);
    ASSERT_EQ(path.size(), length);
    ASSERT_EQ(Run(Create, path), 0);
    // The create left new in both files, so the save needs another record. If the two names fell
    // together, cur and new could not both be found below.
    RecordUnderTest = CurRecord;
    PathUnderTest = Text(path);
    ASSERT_EQ(RunScripted(Save), 0);
    EXPECT_EQ(ContentAt(path + "HOURS.DAT"), "cur");
    EXPECT_EQ(ContentAt(path + "HOURS.BAK"), "new");
    ASSERT_EQ(Run(Load, UpperCased(path)), 0);
    EXPECT_EQ(RecordBytes(RecordUnderTest), RecordBytes(CurRecord));
    ASSERT_EQ(Run(Rewrite, path), 0);
    EXPECT_EQ(ContentAt(path + "HOURS.DAT"), "new");
    RemoveAt(path + "HOURS.DAT");
    RemoveAt(path + "HOURS.BAK");
  }
  // One byte more is cut, and a cut name is no name: nothing is touched.
  TempFolder folder;
  // Starts from the longest length that worked above and adds one more folder, which takes the
  // path past it.
  std::string path = NestedDataPath(folder, 255) + Separated("x/");
  EXPECT_EQ(Run(Create, path), 2);
  EXPECT_EQ(Run(Save, path), 2);
  // The create above ends with the short text and the save with the long one. The transcript holds
  // the long one alone, so it is that of the last run.
  EXPECT_EQ(Script.Transcript, LongInvalidPath);
}

TEST_F(HoursFileTest, EmptyPathUsesTheCurrentDirectory) {
  // Named, so that it lasts to the end of the test; an unnamed object would be gone at the end of
  // this statement. The checks through Dat() and Bak() look in Folder, which shows where the empty
  // path led.
  InDirectory inside(Folder.Path);
  EXPECT_EQ(Run(Create, ""), 0);
  EXPECT_EQ(Run(Load, ""), 0);
  EXPECT_EQ(RecordBytes(RecordUnderTest), RecordBytes(NewRecord));
  // The create stored new in both files; with cur the save can be seen in HOURS.DAT while new
  // stays in the backup.
  RecordUnderTest = CurRecord;
  PathUnderTest = Text("");
  EXPECT_EQ(RunScripted(Save), 0);
  EXPECT_EQ(Content(Dat()), "cur");
  EXPECT_EQ(Content(Bak()), "new");
  fs::remove(Bak());
  EXPECT_EQ(Run(Save, ""), 0);  // no backup to erase, looked for in the current directory too
  EXPECT_EQ(Content(Bak()), "cur");
  // Starts the rewrite from an unloaded pair, so nothing remembered from the saves helps it to
  // find HOURS.DAT through the empty path.
  PairUnderTest = HoursPair{};
  RecordUnderTest = OldRecord;
  EXPECT_EQ(RunScripted(Rewrite), 0);
  EXPECT_EQ(Content(Dat()), "old");
  EXPECT_EQ(Content(Bak()), "cur");
}

}  // namespace
