#pragma once
// What the tests of the pair's file operations share on every platform: the
// messages and stop lines they expect, three records told apart by name, the
// operations as runs of a scripted program on one path and record, and the
// fixture and the tables' cases that hours_file_test.cpp runs on both
// platforms and each platform's test adds its own rows to.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

#include "console_script.h"
#include "hours_file.h"
#include "hours_record.h"
#include "local_time.h"
#include "pair_files.h"
#include "test_support.h"
#include "text.h"

inline const std::string LongInvalidPath =
    "\r\n\x07 Invalid path for HOURS.DAT !!!  ( correct would be e.g. \"C:\\TOOLS\\START\\\" )\x07\r\n";
inline const std::string ShortInvalidPath = "\r\n\x07 Invalid path for HOURS.DAT !!!\x07\r\n";

inline std::string StopLine(int number, uint16_t place) {
  char line[48];
  std::snprintf(line, sizeof line, "Runtime error %03d at 0000:%04X.\r\n", number, place);
  return line;
}

inline HoursRecord MakeRecord(char status, int16_t hour, int16_t day, uint8_t totalByte) {
  HoursRecord r;
  SetStatus(r, status);
  r.Hour = hour;
  r.Minute = 15;
  r.Second = 30;
  r.Day = day;
  r.Month = 12;
  r.Year = 1993;
  r.TotalHours.Bytes[0] = 0x8C;
  r.TotalHours.Bytes[5] = totalByte;
  return r;
}

// Three records that a test tells apart by name: what HOURS.BAK holds at the
// start ("old"), what HOURS.DAT holds ("cur"), what an operation writes ("new").
inline const HoursRecord OldRecord = MakeRecord('l', 7, 22, 0x11);
inline const HoursRecord CurRecord = MakeRecord('a', 8, 23, 0x22);
inline const HoursRecord NewRecord = MakeRecord('l', 9, 24, 0x33);

// The operation a run performs, on the path and record below, told as a
// program tells it. A save is a save of a run that loaded the pair first,
// as every program's is: where the pair under test was not loaded from the
// path, it is loaded first.
inline Text PathUnderTest;
inline HoursRecord RecordUnderTest;
inline HoursPair PairUnderTest;
inline RunMoment TestMoment() {
  ClockValues clock;
  ReadClock(clock);
  return RunMoment{ClockUtcSeconds(clock), ReadBootIdentity()};
}
inline void Tell(const PairOutcome& outcome) {
  if (!outcome.Ok()) TellOutcome(outcome);
}
inline void Load() { Tell(LoadHoursFile(PathUnderTest, TestMoment(), PairUnderTest, RecordUnderTest)); }
inline void LoadFirst() {
  if (PairUnderTest.Loaded && PairUnderTest.DataPath == PathUnderTest) return;
  HoursRecord loaded;
  Tell(LoadHoursFile(PathUnderTest, TestMoment(), PairUnderTest, loaded));
}
inline void Save() {
  LoadFirst();
  Tell(SaveWithBackup(PairUnderTest, RecordUnderTest, TestMoment()));
}
inline void Rewrite() {
  LoadFirst();
  Tell(RewriteHoursFile(PairUnderTest, RecordUnderTest, TestMoment()));
}
inline void Create() { Tell(CreateHoursFiles(PathUnderTest, RecordUnderTest, TestMoment())); }

// --- files, as the tables name them ---

inline void WriteRecordFile(const std::filesystem::path& path, const HoursRecord& record) {
  WriteFileBytes(path, RecordBytes(record));
}

// What a path holds, in the words of the tables: "none", "dir", "link",
// "old", "cur", "new", "cur+old" for those 40 bytes, "unreadable",
// otherwise "N bytes".
inline std::string Content(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::file_status status = fs::symlink_status(path, ec);
  if (!fs::exists(status)) return "none";
  if (fs::is_directory(status)) return "dir";
  if (fs::is_symlink(status)) return "link";
  std::optional<Bytes> bytes = ReadFileBytes(path);
  if (!bytes) return "unreadable";
  Bytes old = RecordBytes(OldRecord), cur = RecordBytes(CurRecord), neu = RecordBytes(NewRecord);
  Bytes curOld = cur;
  curOld.insert(curOld.end(), old.begin(), old.end());
  if (*bytes == old) return "old";
  if (*bytes == cur) return "cur";
  if (*bytes == neu) return "new";
  if (*bytes == curOld) return "cur+old";
  return std::to_string(bytes->size()) + " bytes";
}

// Read-only for everyone: the mode 0444 on POSIX, the read-only attribute on
// Windows.
inline void MakeReadOnly(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}

inline bool IsReadOnly(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  return (fs::status(path).permissions() & fs::perms::owner_write) == fs::perms::none;
}

// The current directory for the length of a test.
struct InDirectory {
  std::filesystem::path Before = std::filesystem::current_path();
  explicit InDirectory(const std::filesystem::path& path) { std::filesystem::current_path(path); }
  ~InDirectory() { std::filesystem::current_path(Before); }
};

// --- what the platform's test of the file calls gives (pair_files_posix_test.cpp, pair_files_windows_test.cpp) ---

// Limits that hold only for the length of one run, where the platform can
// set them (POSIX: resource limits).
struct RunLimits {
  int FreeDescriptors = -1;  // how many more descriptors may be opened; -1: no limit set
  long FileSize = -1;        // the largest file a write may make; -1: no limit set
};

char FolderSeparator();
void BeforeFileTest();  // what the platform sets up for a test
void AfterFileTest();   // what no operation may leave behind beyond the lock
int RunLimited(void (*operation)(), const RunLimits& limits);

// A sub-path of the tables, "/" standing for the platform's separator.
inline std::string Separated(std::string sub) {
  for (char& c : sub)
    if (c == '/') c = FolderSeparator();
  return sub;
}

// Folders and files at names of any length, up to a DataPath of 255
// characters and a name of the pair: POSIX takes such a name as it is;
// Windows reaches past its old limit of 260 characters in the long form.
void MakeFolderAt(const std::string& name);
std::string ContentAt(const std::string& name);  // as Content tells it
void RemoveAt(const std::string& name);

// A DataPath of the given length through real nested folders.
inline std::string NestedDataPath(const TempFolder& folder, size_t length) {
  std::string path = folder.DataPath();
  int level = 0;
  while (path.size() < length) {
    // A name and its separator; what is left is none or enough for another.
    size_t room = length - path.size();
    size_t size = room <= 61 ? room - 1 : std::min<size_t>(60, room - 3);
    std::string name = "level" + std::to_string(level++) + std::string(60, 'n');
    path += name.substr(0, size) + FolderSeparator();
    MakeFolderAt(path);
  }
  return path;
}

// A DataPath as a person may type it in capitals: only a to z change.
inline std::string UpperCased(const std::string& path) { return std::string(UpCase(Text(path)).View()); }

// The names of a folder in their order, each with what it holds (Content).
using Listing = std::vector<std::pair<std::string, std::string>>;
inline Listing ListingOf(const std::filesystem::path& folder) {
  Listing names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.emplace_back(entry.path().filename().string(), Content(entry.path()));
  std::sort(names.begin(), names.end());
  return names;
}

// The folder after a save through a DataPath in capitals that found
// hours.dat and hours.bak there: the backup made with the name as given,
// HOURS.DAT as the platform names a file it replaces. POSIX keeps the name
// found, since another case is another file there, and leaves its lock
// file beside the pair; Windows takes the name as given, as its rename
// does, and locks no file.
Listing ListingAfterASaveInCapitals();

// --- the fixture ---

struct HoursFileTest : ::testing::Test {
  TempFolder Folder;

  void SetUp() override {
    ResetScript();
    PairUnderTest = HoursPair{};
    BeforeFileTest();
  }
  void TearDown() override {
    // No operation leaves the lock held, also when a stop ended it.
    EXPECT_FALSE(PairLocked());
    AfterFileTest();
  }

  std::filesystem::path Dat() const { return Folder / "HOURS.DAT"; }
  std::filesystem::path Bak() const { return Folder / "HOURS.BAK"; }
  std::filesystem::path New() const { return Folder / "HOURS.NEW"; }
  std::filesystem::path RunFile() const { return Folder / "HOURS.RUN"; }

  // The usual pair: HOURS.DAT holding "cur", HOURS.BAK holding "old".
  void NormalPair() const {
    WriteRecordFile(Dat(), CurRecord);
    WriteRecordFile(Bak(), OldRecord);
  }

  // The fixture's folder made afresh, read-only files and all.
  void Renew() const {
    namespace fs = std::filesystem;
    std::error_code ignored;  // a link has no mode of its own; a folder taken away has nothing
    for (auto i = fs::recursive_directory_iterator(Folder.Path, ignored); i != fs::recursive_directory_iterator();
         i.increment(ignored))
      fs::permissions(i->path(), fs::perms::owner_all, fs::perm_options::add | fs::perm_options::nofollow, ignored);
    fs::remove_all(Folder.Path, ignored);
    fs::create_directory(Folder.Path);
    PairUnderTest = HoursPair{};
  }

  int Run(void (*operation)(), const std::string& dataPath, RunLimits limits = {}) const {
    ResetScript();
    PathUnderTest = Text(dataPath);
    if (operation != Load) RecordUnderTest = NewRecord;
    return RunLimited(operation, limits);
  }

  // A load through the folder's DataPath where HOURS.DAT is there only as
  // the names in Files, each holding a record of its own (its hour the
  // name's place in the list): the load reads the file named Loaded.
  struct InAnotherCase {
    const char* What;
    std::vector<std::string> Files;
    std::string Loaded;
  };
  void Check(const InAnotherCase& c) const {
    SCOPED_TRACE(c.What);
    TempFolder folder;
    for (size_t i = 0; i < c.Files.size(); ++i) {
      HoursRecord r = CurRecord;
      r.Hour = static_cast<int16_t>(i);
      WriteRecordFile(folder / c.Files[i], r);
    }
    ASSERT_EQ(Run(Load, folder.DataPath()), 0);
    HoursRecordBytes expected{};
    std::copy_n(ReadFileBytes(folder / c.Loaded)->begin(), HoursRecordSize, expected.begin());
    EXPECT_EQ(EncodeHoursRecord(RecordUnderTest), expected);
  }

  // A load that cannot open HOURS.DAT ends with the invalid path text and
  // leaves what is there as it was.
  struct CannotLoad {
    const char* What;
    std::function<void(const TempFolder&)> Make;
    std::string Sub;  // appended to the folder's DataPath, "/" as the separator
    RunLimits Limits;
  };
  void Check(const CannotLoad& c) const {
    SCOPED_TRACE(c.What);
    TempFolder folder;
    c.Make(folder);
    std::string before = Content(folder / "HOURS.DAT");
    EXPECT_EQ(Run(Load, folder.DataPath() + Separated(c.Sub), c.Limits), 2);
    EXPECT_EQ(Script.Transcript, LongInvalidPath);
    EXPECT_EQ(PrintableTranscript(),
              "\r\n<7> Invalid path for HOURS.DAT !!!  ( correct would be e.g. \"C:\\TOOLS\\START\\\" )<7>\r\n");
    EXPECT_EQ(Script.Delays, std::vector<int>{3000});
    EXPECT_EQ(Content(folder / "HOURS.DAT"), before);
  }

  // A create that cannot create HOURS.DAT ends with the short text and
  // touches neither file.
  struct CannotCreate {
    const char* What;
    std::function<void(const TempFolder&)> Make;  // after HOURS.BAK is written
    std::string Sub;
    RunLimits Limits;
    std::string Dat;  // afterwards, as before
  };
  void Check(const CannotCreate& c) const {
    SCOPED_TRACE(c.What);
    TempFolder folder;
    WriteRecordFile(folder / "HOURS.BAK", OldRecord);
    c.Make(folder);
    EXPECT_EQ(Run(Create, folder.DataPath() + Separated(c.Sub), c.Limits), 2);
    EXPECT_EQ(Script.Transcript, ShortInvalidPath);
    EXPECT_EQ(Script.Delays, std::vector<int>{3000});
    EXPECT_EQ(Content(folder / "HOURS.DAT"), c.Dat);
    EXPECT_EQ(Content(folder / "HOURS.BAK"), "old");
  }

  // A save, a rewrite or a create whose step fails stops there with its
  // run-time stop and leaves what the steps before it did, every time a
  // state that the next load mends by itself. The fault comes between the
  // load and the operation, as it would between a program's two.
  struct FailingStep {
    const char* What;
    void (*Operation)();
    std::function<void(const TempFolder&)> Fault;  // once the normal pair is loaded
    RunLimits Limits;
    int Number;
    uint16_t Place;
    std::string Dat, Bak, New;  // the contents afterwards
    std::string Healed;         // HOURS.DAT after the next load, fault and all; empty: that load fails
  };
  void Check(const FailingStep& c) {
    SCOPED_TRACE(c.What);
    Renew();
    NormalPair();
    if (c.Operation != Create) {
      ASSERT_EQ(Run(Load, Folder.DataPath()), 0);
    }
    c.Fault(Folder);
    EXPECT_EQ(Run(c.Operation, Folder.DataPath(), c.Limits), c.Number);
    EXPECT_EQ(Script.Transcript, StopLine(c.Number, c.Place));
    EXPECT_TRUE(Script.Delays.empty());
    EXPECT_EQ(Content(Dat()), c.Dat);
    EXPECT_EQ(Content(Bak()), c.Bak);
    EXPECT_EQ(Content(New()), c.New);
    PairUnderTest = HoursPair{};
    int healed = Run(Load, Folder.DataPath());
    if (c.Healed.empty()) {
      EXPECT_NE(healed, 0);
    } else {
      EXPECT_EQ(healed, 0);
      EXPECT_EQ(Content(Dat()), c.Healed);
      EXPECT_EQ(Content(New()), "none");
    }
  }
};

// Faults that a Make of the tables puts in the folder.
inline void Remove(const TempFolder& f, const char* name) { std::filesystem::remove(f / name); }
inline void FolderInstead(const TempFolder& f, const char* name) {
  std::filesystem::remove(f / name);
  std::filesystem::create_directory(f / name);
}
