// The operations on the hours file pair over the POSIX file calls, on real
// files in a fresh folder per test, told through the scripted console as the
// programs tell what they return: what hours_file_test.cpp does not show on
// every platform. Faults are made real: limits on descriptors and file size,
// devices in the way, names in other cases, links, locks held by another run
// and files of another user.

#include "hours_file.h"
#include "pair_files.h"
#include "pair_files_posix.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

#include "console_script.h"
#include "hours_file_cases.h"
#include "run_state.h"
#include "test_support.h"

namespace fs = std::filesystem;

// A file system without hard links and without renameat2's RENAME_NOREPLACE
// (some network and FUSE ones), where a test asks for it: the calls fail as
// such a file system fails them (the link so linked at the test's link).
bool WithoutLinksOrNoReplace = false;
extern "C" int __real_renameat2(int, const char*, int, const char*, unsigned);
extern "C" int __real_linkat(int, const char*, int, const char*, int);
extern "C" int __wrap_renameat2(int from, const char* a, int to, const char* b, unsigned flags) {
  if (WithoutLinksOrNoReplace && flags != 0) {
    errno = EINVAL;
    return -1;
  }
  return __real_renameat2(from, a, to, b, flags);
}
extern "C" int __wrap_linkat(int from, const char* a, int to, const char* b, int flags) {
  if (WithoutLinksOrNoReplace) {
    errno = EPERM;
    return -1;
  }
  return __real_linkat(from, a, to, b, flags);
}

namespace {

int OpenDescriptorCount() {
  int n = 0;
  for (auto& entry : fs::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++n;
  }
  return n;
}

int DescriptorsBefore = 0;

}  // namespace

// --- what the file operations' tests ask of the platform ---

char FolderSeparator() { return '/'; }

void BeforeFileTest() {
  std::signal(SIGXFSZ, SIG_IGN);  // a write past the size limit fails with EFBIG instead
  DescriptorsBefore = OpenDescriptorCount();
}

// No operation leaves a descriptor open, also when a stop ended it.
void AfterFileTest() { EXPECT_EQ(OpenDescriptorCount(), DescriptorsBefore); }

int RunLimited(void (*operation)(), const RunLimits& limits) {
  rlimit savedFiles{}, savedSize{};
  getrlimit(RLIMIT_NOFILE, &savedFiles);
  getrlimit(RLIMIT_FSIZE, &savedSize);
  if (limits.FreeDescriptors >= 0) {
    int lowest = dup(0);  // the lowest free descriptor number
    close(lowest);
    rlimit l = savedFiles;
    l.rlim_cur = static_cast<rlim_t>(lowest + limits.FreeDescriptors);
    EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &l), 0);
  }
  if (limits.FileSize >= 0) {
    rlimit l = savedSize;
    l.rlim_cur = static_cast<rlim_t>(limits.FileSize);
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &l), 0);
  }
  int code = RunScripted(operation);
  setrlimit(RLIMIT_NOFILE, &savedFiles);
  setrlimit(RLIMIT_FSIZE, &savedSize);
  return code;
}

namespace {

// --- the error numbers ---

TEST(StopNumberForErrno, MapsEachErrnoByOneTable) {
  struct Case {
    int Errno, Number;
  };
  const Case cases[] = {
      {ENOENT, 2},  {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {ELOOP, 3},   {EMFILE, 4},      {ENFILE, 4},
      {EACCES, 5},  {EPERM, 5},   {EISDIR, 5},       {EEXIST, 5},  {ENOSPC, 101},    {EDQUOT, 101},
      {EFBIG, 101}, {EROFS, 150}, {EIO, 152},        {ENXIO, 152}, {ENOMEDIUM, 152}, {EINVAL, 162},
      {EXDEV, 162}, {EBADF, 162}, {ENOMEM, 162},     {0, 162},
  };
  for (const Case& c : cases) EXPECT_EQ(StopNumberForErrno(c.Errno), c.Number) << std::strerror(c.Errno);
}

// --- the faults that only the POSIX calls meet, in the shared tables ---

TEST_F(HoursFileTest, LoadThatCannotOpenForWantOfDescriptorsEndsWithTheInvalidPathText) {
  Check(CannotLoad{
      "too many open files", [](const TempFolder& f) { WriteRecordFile(f / "HOURS.DAT", CurRecord); }, "", {1, -1}});
}

TEST_F(HoursFileTest, CreateThatCannotCreateForWantOfDescriptorsEndsWithTheShortText) {
  Check(CannotCreate{"too many open files", [](const TempFolder&) {}, "", {1, -1}, "none"});
}

TEST_F(HoursFileTest, AFailingStepOfThePosixCallsStopsThere) {
  auto devFullAt = [](const TempFolder& f, const char* name) {
    fs::remove(f / name);
    fs::create_symlink("/dev/full", f / name);
  };
  // clang-format off
  const FailingStep cases[] = {
      // what, operation, fault after the load, limits, number, place, DAT, BAK, NEW afterwards, DAT once mended
      {"save: no directory descriptor to be had", Save, [](const TempFolder&) {}, {0, -1}, 4, 0x0025, "cur", "old", "none", "cur"},
      {"save: the backup name taken in another case since the load", Save,
       [](const TempFolder& f) { WriteRecordFile(f / "hours.bak", OldRecord); }, {}, 5, 0x0021, "cur", "none", "none", "cur"},
      {"save: too many open files to create", Save, [](const TempFolder&) {}, {1, -1}, 4, 0x0025, "cur", "old", "none", "cur"},
      {"save: no room for the write even once HOURS.BAK went: HOURS.DAT as it was", Save, [](const TempFolder&) {},
       {-1, 10}, 101, 0x0023, "cur", "none", "none", "cur"},
      {"rewrite: too many open files", Rewrite, [](const TempFolder&) {}, {1, -1}, 4, 0x0033, "cur", "old", "none", "cur"},
      {"rewrite: the disk fills during the write: nothing changed", Rewrite, [](const TempFolder&) {}, {-1, 10}, 101,
       0x0031, "cur", "old", "none", "cur"},
      {"rewrite: a device where HOURS.DAT belongs: nothing is written through it", Rewrite,
       [=](const TempFolder& f) { devFullAt(f, "HOURS.DAT"); }, {}, 5, 0x0033, "link", "old", "none", ""},
      {"create: the disk fills during the first write: nothing changed", Create, [](const TempFolder&) {}, {-1, 10},
       101, 0x0040, "cur", "old", "none", "cur"},
  };
  // clang-format on
  for (const FailingStep& c : cases) Check(c);
}

TEST_F(HoursFileTest, WithoutLinksAndRenameNoReplaceTheSaveRenamesAfterALook) {
  WithoutLinksOrNoReplace = true;
  NormalPair();
  EXPECT_EQ(Run(Save, Folder.DataPath()), 0);
  EXPECT_EQ(Content(Dat()), "new");
  EXPECT_EQ(Content(Bak()), "cur");
  // A second HOURS.BAK in another case, come since the load, is still never
  // renamed over: the save stops, its HOURS.NEW taken away again.
  ASSERT_EQ(Run(Load, Folder.DataPath()), 0);
  WriteRecordFile(Folder / "hours.bak", OldRecord);
  EXPECT_EQ(Run(Save, Folder.DataPath()), 5);
  EXPECT_EQ(Script.Transcript, StopLine(5, 0x0021));
  EXPECT_EQ(Content(Folder / "hours.bak"), "old");
  EXPECT_EQ(Content(Dat()), "new");
  EXPECT_EQ(Content(New()), "none");
  WithoutLinksOrNoReplace = false;
}

// --- names ---

std::string WithBackslashes(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

}  // namespace

void MakeFolderAt(const std::string& name) { EXPECT_TRUE(fs::create_directory(name)) << name; }
std::string ContentAt(const std::string& name) { return Content(name); }
void RemoveAt(const std::string& name) { fs::remove(name); }

// HOURS.DAT keeps the name the load found, and the lock file stands
// beside the pair.
Listing ListingAfterASaveInCapitals() { return {{"HOURS.BAK", "cur"}, {"HOURS.LCK", "0 bytes"}, {"hours.dat", "new"}}; }

namespace {

// A POSIX folder may hold one name in several cases: the exact name is
// taken first, else the smallest of the others.
TEST_F(HoursFileTest, OfANameInSeveralCasesTheExactOneIsTakenFirst) {
  const InAnotherCase cases[] = {
      {"the exact name preferred", {"hours.dat", "HOURS.DAT"}, "HOURS.DAT"},
      {"the exact name preferred, listed first", {"HOURS.DAT", "hours.dat"}, "HOURS.DAT"},
      {"the smallest of the other cases", {"hours.dat", "Hours.Dat"}, "Hours.Dat"},
  };
  for (const InAnotherCase& c : cases) Check(c);
}

TEST_F(HoursFileTest, SaveWithACaseTwinOfHoursDatLoadsWhatItSaved) {
  // HOURS.DAT becomes the backup and a new HOURS.DAT of that very name is
  // created; the twin stays as it was, and the next load finds the new one.
  NormalPair();
  WriteRecordFile(Folder / "hours.dat", OldRecord);
  ASSERT_EQ(Run(Load, Folder.DataPath()), 0);
  EXPECT_EQ(RecordBytes(RecordUnderTest), RecordBytes(CurRecord));
  ASSERT_EQ(Run(Save, Folder.DataPath()), 0);
  EXPECT_EQ(Content(Bak()), "cur");
  EXPECT_EQ(Content(Dat()), "new");
  EXPECT_EQ(Content(Folder / "hours.dat"), "old");
  ASSERT_EQ(Run(Load, Folder.DataPath()), 0);
  EXPECT_EQ(RecordBytes(RecordUnderTest), RecordBytes(NewRecord));
}

TEST_F(HoursFileTest, BackslashesSeparateDirectories) {
  fs::path dir = Folder / "TOOLS" / "START";
  fs::create_directories(dir);
  for (std::string path : {WithBackslashes(Folder.DataPath() + "TOOLS/START/"), Folder.DataPath() + "TOOLS\\START/"}) {
    SCOPED_TRACE(path);
    InDirectory inside(Folder.Path);  // so that a path taken as one name stays in the folder
    ASSERT_EQ(Run(Create, path), 0);
    EXPECT_EQ(Content(dir / "HOURS.DAT"), "new");
    ASSERT_EQ(Run(Load, path), 0);
    ASSERT_EQ(Run(Save, path), 0);
    EXPECT_EQ(Content(dir / "HOURS.BAK"), "new");
    EXPECT_EQ(std::distance(fs::directory_iterator(Folder.Path), fs::directory_iterator()), 1);
    fs::remove(dir / "HOURS.DAT");
    fs::remove(dir / "HOURS.BAK");
  }
}

// --- the lock, and what another run changed meanwhile ---

// The lock as another run holds it: its own open of the lock file, locked.
struct OtherRunsLock {
  int Fd = -1;
  explicit OtherRunsLock(const fs::path& lockFile) {
    Fd = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    EXPECT_EQ(flock(Fd, LOCK_EX | LOCK_NB), 0);
  }
  ~OtherRunsLock() { close(Fd); }
};

const std::string BusyText = "\r\n\x07 HOURS.DAT is in use by another program !!!  Nothing was saved.\x07\r\n";
const std::string ChangedText =
    "\r\n\x07 HOURS.DAT was changed by another program meanwhile !!!  Nothing was saved.\x07\r\n";

TEST_F(HoursFileTest, TheLockFileIsMadeForItsOwnerAloneAndHeldOnlyInsideAnOperation) {
  NormalPair();
  ASSERT_EQ(Run(Load, Folder.DataPath()), 0);
  struct stat st;
  ASSERT_EQ(stat((Folder / "HOURS.LCK").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(st.st_size, 0);
  // Let go at the end of the load: another program takes it at once.
  OtherRunsLock other(Folder / "HOURS.LCK");
}

TEST_F(HoursFileTest, ALockKeptByAnotherRunIsWaitedFor10SecondsThenTold) {
  NormalPair();
  ASSERT_EQ(Run(Load, Folder.DataPath()), 0);
  for (void (*operation)() : {Load, Save, Rewrite, Create}) {
    OtherRunsLock other(Folder / "HOURS.LCK");
    ResetScript();
    PathUnderTest = Text(Folder.DataPath());
    RecordUnderTest = NewRecord;
    EXPECT_EQ(RunScripted(operation), PairBusyCode);
    EXPECT_EQ(Script.Transcript, BusyText);
    std::vector<int> pauses(499, 20);
    pauses.push_back(3000);
    EXPECT_EQ(Script.Delays, pauses);
    EXPECT_EQ(Content(Dat()), "cur");
    EXPECT_EQ(Content(Bak()), "old");
  }
}

TEST_F(HoursFileTest, ALoadInTheMidstOfAnotherRunsSaveWaitsForItsNewHoursDat) {
  // Another run has renamed HOURS.DAT to HOURS.BAK and not yet made the new one.
  WriteRecordFile(Bak(), CurRecord);
  auto other = std::make_unique<OtherRunsLock>(Folder / "HOURS.LCK");
  ResetScript();
  Script.DuringDelay = [&] {
    if (Script.Delays.size() < 5) return;
    WriteRecordFile(Dat(), NewRecord);
    other.reset();
  };
  PathUnderTest = Text(Folder.DataPath());
  EXPECT_EQ(RunScripted(Load), 0);
  EXPECT_EQ(Script.Transcript, "");
  EXPECT_EQ(Script.Delays, std::vector<int>(5, 20));
  EXPECT_EQ(RecordBytes(RecordUnderTest), RecordBytes(NewRecord));
}

TEST_F(HoursFileTest, ASaveAfterAnotherRunsSaveWritesNothing) {
  // What another program may have done between this run's load and its save.
  struct Case {
    const char* What;
    std::function<void(const fs::path&)> Meanwhile;
  };
  const Case cases[] = {
      {"another record", [](const fs::path& dat) { WriteRecordFile(dat, OldRecord); }},
      {"no HOURS.DAT", [](const fs::path& dat) { fs::remove(dat); }},
      {"a short HOURS.DAT", [](const fs::path& dat) { WriteFileBytes(dat, Bytes(7, 1)); }},
  };
  for (void (*save)() : {Save, Rewrite}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.What);
      NormalPair();
      ASSERT_EQ(Run(Load, Folder.DataPath()), 0);
      c.Meanwhile(Dat());
      std::string datBefore = Content(Dat());
      ASSERT_EQ(Run(save, Folder.DataPath()), PairBusyCode);
      EXPECT_EQ(Script.Transcript, ChangedText);
      EXPECT_EQ(Content(Dat()), datBefore);
      EXPECT_EQ(Content(Bak()), "old");
    }
  }
  // The same record again (a run that saved what was there) is no change.
  NormalPair();
  ASSERT_EQ(Run(Load, Folder.DataPath()), 0);
  WriteRecordFile(Dat(), CurRecord);
  EXPECT_EQ(Run(Save, Folder.DataPath()), 0);
  EXPECT_EQ(Content(Dat()), "new");
}

TEST_F(HoursFileTest, ALockFileOthersCouldTakeIsPassedOverAndTheRunGoesOnUnlocked) {
  if (geteuid() != 0) GTEST_SKIP() << "making files of another user needs root";
  // Each lock file below is held by "another program": a run that used it
  // would wait 10 s and end with 6; passed over, it never waits.
  struct Case {
    const char* What;
    mode_t FolderMode;
    std::function<void(const fs::path&)> Make;
  };
  const Case cases[] = {
      {"opened up for others to read", 0755, [](const fs::path& f) { chmod(f.c_str(), 0644); }},
      {"with the others' bits alone", 0755, [](const fs::path& f) { chmod(f.c_str(), 0606); }},
      {"another user's in a folder others may write", 01777, [](const fs::path& f) { chown(f.c_str(), 65534, 65534); }},
      {"another user's in a folder of the run's", 0755, [](const fs::path& f) { chown(f.c_str(), 65534, 65534); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TempFolder folder;
    chmod(folder.Path.c_str(), c.FolderMode);
    WriteRecordFile(folder / "HOURS.DAT", CurRecord);
    WriteRecordFile(folder / "HOURS.BAK", OldRecord);
    OtherRunsLock other(folder / "HOURS.LCK");
    c.Make(folder / "HOURS.LCK");
    ASSERT_EQ(Run(Load, folder.DataPath()), 0);
    ASSERT_EQ(Run(Save, folder.DataPath()), 0);
    EXPECT_TRUE(Script.Delays.empty());
    EXPECT_EQ(Content(folder / "HOURS.DAT"), "new");
  }
  // Nor is a link followed to a lock elsewhere, or anything but a file used.
  TempFolder folder;
  WriteRecordFile(folder / "HOURS.DAT", CurRecord);
  WriteRecordFile(folder / "HOURS.BAK", OldRecord);
  OtherRunsLock other(Folder / "elsewhere.lck");
  fs::create_symlink(Folder / "elsewhere.lck", folder / "HOURS.LCK");
  ASSERT_EQ(Run(Load, folder.DataPath()), 0);
  EXPECT_TRUE(Script.Delays.empty());
  fs::remove(folder / "HOURS.LCK");
  ASSERT_EQ(mkfifo((folder / "HOURS.LCK").c_str(), 0600), 0);
  ASSERT_EQ(Run(Save, folder.DataPath()), 0);
  EXPECT_EQ(Content(folder / "HOURS.DAT"), "new");
}

// --- names that another user may have planted ---

TEST_F(HoursFileTest, ACaseVariantOfAnotherUserInAFolderOthersMayWriteIsNeverTaken) {
  if (geteuid() != 0) GTEST_SKIP() << "making files of another user needs root";
  chmod(Folder.Path.c_str(), 01777);  // a shared folder, as /tmp
  auto make = [&](const std::string& name, uid_t owner) {
    fs::create_directory(Folder / name);
    WriteRecordFile(Folder / name / "HOURS.DAT", owner == 0 ? CurRecord : OldRecord);
    WriteRecordFile(Folder / name / "HOURS.BAK", OldRecord);
    chown((Folder / name).c_str(), owner, owner);
  };
  make("hours", 0);
  make("HOURS", 65534);
  // Any case finds the run's own folder, the other's very name too.
  for (const char* given : {"hours", "Hours", "HOURS"}) {
    SCOPED_TRACE(given);
    ASSERT_EQ(Run(Load, Folder.DataPath() + given + "/"), 0);
    EXPECT_EQ(RecordBytes(RecordUnderTest), RecordBytes(CurRecord));
  }
  // Without it, the other's folder is refused even by its very name: it
  // could have been made there to catch the pair.
  fs::rename(Folder / "hours", Folder / "mine");
  EXPECT_EQ(Run(Load, Folder.DataPath() + "HOURS/"), 2);
  EXPECT_EQ(PrintableTranscript(), "\r\n<7> The folder " + Folder.DataPath() +
                                       "HOURS/ is refused for HOURS.DAT: it belongs to another user !!!<7>\r\n");
  EXPECT_EQ(Run(Load, Folder.DataPath() + "hours/"), 2);
  EXPECT_EQ(Script.Transcript, LongInvalidPath);
}

TEST_F(HoursFileTest, AnotherUsersBackupVariantBesideThePairLetsTheSaveGoOn) {
  if (geteuid() != 0) GTEST_SKIP() << "making files of another user needs root";
  chmod(Folder.Path.c_str(), 01777);
  NormalPair();
  WriteRecordFile(Folder / "Hours.bak", NewRecord);
  chown((Folder / "Hours.bak").c_str(), 65534, 65534);
  ASSERT_EQ(Run(Load, Folder.DataPath()), 0);
  ASSERT_EQ(Run(Save, Folder.DataPath()), 0);
  EXPECT_EQ(Content(Bak()), "cur");
  EXPECT_EQ(Content(Dat()), "new");
  EXPECT_EQ(Content(Folder / "Hours.bak"), "new");  // untouched, and never erased
  // A variant of the run's own is the backup as before: the save erases it.
  fs::remove(Folder / "Hours.bak");
  fs::rename(Bak(), Folder / "Hours.bak");
  ASSERT_EQ(Run(Load, Folder.DataPath()), 0);
  ASSERT_EQ(Run(Save, Folder.DataPath()), 0);
  EXPECT_EQ(Content(Folder / "Hours.bak"), "none");
  EXPECT_EQ(Content(Bak()), "new");
}

}  // namespace

namespace {

// --- folders on the way and files that another user made ---

// An entry made as another user would have made it (uid and gid 65534).
void OwnedByOther(const fs::path& path) { ASSERT_EQ(lchown(path.c_str(), 65534, 65534), 0) << path; }

std::string RefusedText(const std::string& folder, const std::string& why) {
  return "\r\n\x07 The folder " + folder + " is refused for HOURS.DAT: " + why + " !!!\x07\r\n";
}

TEST_F(HoursFileTest, AFolderAnyoneMayChangeIsRefusedAndAStickyOneIsNot) {
  fs::create_directory(Folder / "open");
  WriteRecordFile(Folder / "open" / "HOURS.DAT", CurRecord);
  chmod((Folder / "open").c_str(), 0777);
  std::string path = Folder.DataPath() + "open/";
  for (void (*operation)() : {Load, Create}) {
    EXPECT_EQ(Run(operation, path), 2);
    EXPECT_EQ(Script.Transcript, RefusedText(path, "anyone may change its files"));
  }
  EXPECT_EQ(Content(Folder / "open" / "HOURS.DAT"), "cur");
  EXPECT_EQ(PeekHoursFile(Text(path)).Result, PeekResult::Refused);
  // With the sticky bit nobody may take another's file away: the pair is used.
  chmod((Folder / "open").c_str(), 01777);
  EXPECT_EQ(Run(Load, path), 0);
}

TEST_F(HoursFileTest, ALinkOnTheWayIsFollowedOnlyWhereNobodyElseCouldHavePutIt) {
  if (geteuid() != 0) GTEST_SKIP() << "making files of another user needs root";
  // The other user's folder, holding a pair of its own.
  fs::create_directory(Folder / "theirs");
  WriteRecordFile(Folder / "theirs" / "HOURS.DAT", OldRecord);
  OwnedByOther(Folder / "theirs");
  struct Case {
    const char* What;
    mode_t Shared;  // the folder the link is in
    bool Others;    // the link is the other user's
    int Code;
  };
  const Case cases[] = {
      {"another user's link in a sticky folder anyone may write", 01777, true, 2},
      {"another user's link in a folder anyone may write", 0777, true, 2},
      {"the run's own link there", 01777, false, 0},
      {"another user's link in a folder of the run's alone", 0755, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TempFolder shared;
    chmod(shared.Path.c_str(), c.Shared);
    fs::create_directory_symlink(Folder / "theirs", shared / "hours");
    if (c.Others) OwnedByOther(shared / "hours");
    std::string path = shared.DataPath() + "hours/sub/../";  // the link, and a walk past it
    fs::create_directory(Folder / "theirs" / "sub");
    EXPECT_EQ(Run(Load, path), c.Code) << PrintableTranscript();
    if (c.Code == 2) {
      EXPECT_EQ(Script.Transcript, RefusedText(shared.DataPath() + "hours/", "another user's link is on the way"));
    }
    fs::remove(Folder / "theirs" / "sub");
  }
}

TEST_F(HoursFileTest, AFolderThatAnotherUserMadeFirstInASharedFolderGetsNoPair) {
  if (geteuid() != 0) GTEST_SKIP() << "making files of another user needs root";
  chmod(Folder.Path.c_str(), 01777);  // as /tmp
  fs::create_directory(Folder / "hours");
  OwnedByOther(Folder / "hours");
  std::string path = Folder.DataPath() + "hours/";
  EXPECT_EQ(Run(Create, path), 2);
  EXPECT_EQ(Script.Transcript, RefusedText(path, "it belongs to another user"));
  EXPECT_TRUE(fs::is_empty(Folder / "hours"));
}

TEST_F(HoursFileTest, AnotherUsersFileAtANameOfThePairIsNeverReadOrWritten) {
  if (geteuid() != 0) GTEST_SKIP() << "making files of another user needs root";
  chmod(Folder.Path.c_str(), 01777);
  const std::string othersDat = "\r\n\x07 HOURS.DAT belongs to another user !!!  Nothing was read or written.\x07\r\n";
  // Only the other user's HOURS.DAT: neither loaded nor written over.
  WriteRecordFile(Dat(), OldRecord);
  OwnedByOther(Dat());
  EXPECT_EQ(Run(Load, Folder.DataPath()), 2);
  EXPECT_EQ(Script.Transcript, othersDat);
  EXPECT_EQ(Run(Create, Folder.DataPath()), 2);
  EXPECT_EQ(Script.Transcript, othersDat);
  EXPECT_EQ(Content(Dat()), "old");
  EXPECT_EQ(PeekHoursFile(Text(Folder.DataPath())).Result, PeekResult::Others);
  fs::remove(Dat());

  // The run's pair beside the other user's HOURS.BAK: the save goes on and
  // keeps no backup; the other's file stays as it is.
  WriteRecordFile(Dat(), CurRecord);
  WriteRecordFile(Bak(), OldRecord);
  OwnedByOther(Bak());
  ASSERT_EQ(Run(Load, Folder.DataPath()), 0);
  EXPECT_EQ(Run(Save, Folder.DataPath()), 0);
  EXPECT_TRUE(PairUnderTest.NoBackup);
  EXPECT_EQ(Content(Dat()), "new");
  EXPECT_EQ(Content(Bak()), "old");

  // The other user's HOURS.NEW is no save of the run's to complete, and a
  // save does not write through it.
  WriteRecordFile(New(), OldRecord);
  OwnedByOther(New());
  ASSERT_EQ(Run(Load, Folder.DataPath()), 0);
  EXPECT_EQ(PairUnderTest.Mended, PairMend::None);
  EXPECT_EQ(RecordBytes(RecordUnderTest), RecordBytes(NewRecord));
  RecordUnderTest = CurRecord;
  EXPECT_EQ(RunScripted(Save), 5);
  EXPECT_EQ(Script.Transcript, "\r\n\x07 HOURS.NEW belongs to another user !!!  Nothing was saved.\x07\r\n");
  EXPECT_EQ(Content(Dat()), "new");
  EXPECT_EQ(Content(New()), "old");

  // The other user's HOURS.RUN is no heartbeat: it is neither read nor written.
  fs::remove(New());
  RunState planted;
  planted.Valid = true;
  planted.UnrecordedSwitchOffs = 99;
  RunSlotBytes slot = EncodeRunSlot(planted);
  WriteFileBytes(RunFile(), Bytes(slot.begin(), slot.end()));
  OwnedByOther(RunFile());
  ASSERT_EQ(Run(Load, Folder.DataPath()), 0);
  EXPECT_FALSE(PairUnderTest.Run.Valid);
  EXPECT_EQ(Run(Create, Folder.DataPath()), 0);
  EXPECT_EQ(*ReadFileBytes(RunFile()), Bytes(slot.begin(), slot.end()));
}

// The run's user's own lock of a folder, as TryLockPair names it.
fs::path OwnLockFile(const fs::path& folder) {
  struct stat st;
  EXPECT_EQ(stat(folder.c_str(), &st), 0);
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  EXPECT_NE(runtime, nullptr) << "the tests give every run a runtime folder of its own";
  char name[80];
  std::snprintf(name, sizeof name, "hours-%llx-%llx.lck", static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  return fs::path(runtime ? runtime : "/nonexistent") / name;
}

TEST_F(HoursFileTest, WhereTheFoldersLockCannotBeUsedTheRunsOfOneUserStillWaitForEachOther) {
  if (geteuid() != 0) GTEST_SKIP() << "making files of another user needs root";
  chmod(Folder.Path.c_str(), 01777);
  NormalPair();
  // Another user's lock file, held: passed over, never waited for.
  OtherRunsLock planted(Folder / "HOURS.LCK");
  OwnedByOther(Folder / "HOURS.LCK");
  ASSERT_EQ(Run(Load, Folder.DataPath()), 0);
  EXPECT_TRUE(Script.Delays.empty());
  // But another run of the same user, holding the user's own lock of this
  // folder, is waited for as it would be at the folder's own.
  OtherRunsLock sameUser(OwnLockFile(Folder.Path));
  ResetScript();
  PathUnderTest = Text(Folder.DataPath());
  EXPECT_EQ(RunScripted(Save), PairBusyCode);
  EXPECT_EQ(Script.Transcript, BusyText);
  EXPECT_EQ(Content(Dat()), "cur");
}

TEST_F(HoursFileTest, RootMakesTheLockFileOfAnotherUsersFolderForThatUser) {
  if (geteuid() != 0) GTEST_SKIP() << "making files of another user needs root";
  // The user's own folder, as in a home folder (in /tmp another user's
  // folder is refused to root: it could have been made there to catch it).
  fs::path home = Folder / "home" / "user";
  fs::create_directories(home);
  chmod(Folder.Path.c_str(), 0755);
  WriteRecordFile(home / "HOURS.DAT", CurRecord);
  WriteRecordFile(home / "HOURS.BAK", OldRecord);
  chown(home.c_str(), 65534, 65534);
  std::string path = Folder.DataPath() + "home/user/";
  ASSERT_EQ(Run(Load, path), 0) << PrintableTranscript();
  struct stat st;
  ASSERT_EQ(stat((home / "HOURS.LCK").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // One that root made there before is given back to the folder's owner.
  chown((home / "HOURS.LCK").c_str(), 0, 0);
  ASSERT_EQ(Run(Load, path), 0);
  ASSERT_EQ(stat((home / "HOURS.LCK").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
}

}  // namespace

namespace {

TEST_F(HoursFileTest, TheRunsOwnLinkToNothingAtAFileOfThePairIsTakenAway) {
  // At HOURS.NEW a link of the run's own that leads nowhere, or to what is
  // no file, is no save to complete: the mend takes it and saves go on. At
  // HOURS.BAK the save's erase takes the link, as it takes a file.
  for (const char* to : {"nowhere", "/dev/null"}) {
    SCOPED_TRACE(to);
    Renew();
    NormalPair();
    fs::create_symlink(to, New());
    ASSERT_EQ(Run(Load, Folder.DataPath()), 0);
    EXPECT_EQ(PairUnderTest.Mended, PairMend::RemovedNew);
    EXPECT_EQ(Content(New()), "none");
    fs::remove(Bak());
    fs::create_symlink(to, Bak());
    EXPECT_EQ(Run(Save, Folder.DataPath()), 0) << PrintableTranscript();
    EXPECT_EQ(Content(Dat()), "new");
    EXPECT_EQ(Content(Bak()), "cur");
  }
}

TEST_F(HoursFileTest, CreateReplacesTheRunsOwnLinkToADeviceAtHoursBakAndWritesNothingThroughIt) {
  fs::remove(Bak());
  fs::create_symlink("/dev/full", Bak());
  EXPECT_EQ(Run(Create, Folder.DataPath()), 0) << PrintableTranscript();
  EXPECT_FALSE(fs::is_symlink(Bak()));
  EXPECT_EQ(Content(Dat()), "new");
  EXPECT_EQ(Content(Bak()), "new");
}

TEST_F(HoursFileTest, ASaveLeavesThePairWithTheOwnerAndTheModeItHad) {
  // A pair its user made readable to the group stays so: the new HOURS.DAT
  // takes the mode of the one it replaces, not the run's umask.
  NormalPair();
  ASSERT_EQ(chmod(Dat().c_str(), 0640), 0);
  const mode_t savedMask = umask(077);
  EXPECT_EQ(Run(Save, Folder.DataPath()), 0) << PrintableTranscript();
  umask(savedMask);
  struct stat dat {
  }, bak{};
  ASSERT_EQ(stat(Dat().c_str(), &dat), 0);
  ASSERT_EQ(stat(Bak().c_str(), &bak), 0);
  EXPECT_EQ(dat.st_mode & 07777, 0640u);
  EXPECT_EQ(dat.st_uid, getuid());
  EXPECT_EQ(bak.st_mode & 07777, 0640u);  // the HOURS.DAT that was
  EXPECT_EQ(Content(Dat()), "new");
}

}  // namespace
