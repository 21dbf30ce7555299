// What the pair in memory (pair_files_memory.h), on which the program tests
// and the fuzzers cut the power and fail calls, takes for granted of the
// Linux file calls:
//
//   - what is durable when: a written file is synced before it is closed,
//     and the folder after every create (at the written file's close),
//     erase, rename and link, before the call returns. A rename that no
//     sync of the folder follows is lost at a power cut, and a later sync
//     of another step would hide that from every test that only looks at
//     the order of a whole run's calls;
//   - one file at each name of the pair: an operation over files named in
//     another case writes them under the names they have, and never makes
//     a second name that differs only in case.
//
// The system calls are seen through the link (-Wl,--wrap): each change of
// the folder's names, and each sync of a file or of a folder, in order.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "console_script.h"
#include "hours_file.h"
#include "pair_files.h"
#include "test_support.h"

namespace {

enum class Step { Change, FileSynced, FolderSynced };
std::vector<Step> Journal;
bool Recording = false;
bool WithoutNoReplace = false;  // renameat2 as a file system without RENAME_NOREPLACE fails it

void Note(int result, Step step) {
  if (Recording && result == 0) Journal.push_back(step);
}

}  // namespace

extern "C" {
int __real_fsync(int);
int __real_renameat(int, const char*, int, const char*);
int __real_renameat2(int, const char*, int, const char*, unsigned);
int __real_linkat(int, const char*, int, const char*, int);
int __real_unlinkat(int, const char*, int);
int __real_openat(int, const char*, int, ...);

int __wrap_fsync(int fd) {
  struct stat st;
  bool folder = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  int result = __real_fsync(fd);
  Note(result, folder ? Step::FolderSynced : Step::FileSynced);
  return result;
}
int __wrap_renameat(int from, const char* a, int to, const char* b) {
  int result = __real_renameat(from, a, to, b);
  Note(result, Step::Change);
  return result;
}
int __wrap_renameat2(int from, const char* a, int to, const char* b, unsigned flags) {
  if (WithoutNoReplace && flags != 0) {
    errno = EINVAL;
    return -1;
  }
  int result = __real_renameat2(from, a, to, b, flags);
  Note(result, Step::Change);
  return result;
}
int __wrap_linkat(int from, const char* a, int to, const char* b, int flags) {
  int result = __real_linkat(from, a, to, b, flags);
  Note(result, Step::Change);
  return result;
}
int __wrap_unlinkat(int dir, const char* name, int flags) {
  int result = __real_unlinkat(dir, name, flags);
  Note(result, Step::Change);
  return result;
}
// Only an exclusive create makes a name; the lock file's open may find its own.
int __wrap_openat(int dir, const char* name, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  int fd = __real_openat(dir, name, flags, mode);
  if ((flags & O_CREAT) && (flags & O_EXCL)) Note(fd >= 0 ? 0 : -1, Step::Change);
  return fd;
}
}

namespace {

const Bytes Record = {1, 'a', 8, 0, 0, 0, 0, 0, 5, 0, 1, 0, 0xEA, 7, 0, 0, 0, 0, 0, 0};

int WriteNew() {
  HoursRecordBytes bytes{};
  std::copy(Record.begin(), Record.end(), bytes.begin());
  int result = CreateNewFile(PairName::New);
  if (result == 0) result = WriteRecordBytes(bytes);
  int closed = CloseFile(result == 0);
  return result != 0 ? result : closed;
}

int AppendLine() {
  static const uint8_t line[] = "2026-01-05T08:00:00Z,+00:00,on,0,1.0000\n";
  return AppendToFile(PairName::Log, line, sizeof line - 1);
}

int WriteRunSlot() {
  static const uint8_t slot[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  int result = OpenExistingFile(PairName::Run);
  if (result == 0) result = WriteBytesAt(0, slot, sizeof slot);
  int closed = CloseFile(result == 0);
  return result != 0 ? result : closed;
}

struct SyncCase {
  const char* What;
  std::vector<const char*> Files;  // there before, each with the record
  std::function<int()> Calls;
  bool Writes;  // a file's bytes are written
};

TEST(PairFileSyncs, EveryChangeOfTheFolderIsSyncedBeforeTheCallReturns) {
  const SyncCase cases[] = {
      {"HOURS.BAK erased", {"HOURS.DAT", "HOURS.BAK"}, [] { return EraseFile(PairName::Bak); }, false},
      {"HOURS.DAT renamed to HOURS.BAK", {"HOURS.DAT"}, RenameDatToBak, false},
      {"HOURS.BAK linked to HOURS.DAT", {"HOURS.DAT"}, LinkDatToBak, false},
      {"HOURS.NEW in place of HOURS.DAT", {"HOURS.DAT", "HOURS.NEW"}, [] { return MoveNewTo(PairName::Dat); }, false},
      {"HOURS.NEW in place of HOURS.BAK", {"HOURS.BAK", "HOURS.NEW"}, [] { return MoveNewTo(PairName::Bak); }, false},
      {"HOURS.NEW to HOURS.DAT where there was none", {"HOURS.NEW"}, [] { return MoveNewTo(PairName::Dat); }, false},
      {"a HOURS.NEW created, written and closed", {"HOURS.DAT"}, WriteNew, true},
      {"HOURS.LOG made by its first line", {"HOURS.DAT"}, AppendLine, true},
      {"HOURS.LOG appended to", {"HOURS.DAT", "HOURS.LOG"}, AppendLine, true},
      {"HOURS.RUN written in place", {"HOURS.DAT", "HOURS.RUN"}, WriteRunSlot, true},
  };
  for (bool withoutNoReplace : {false, true}) {
    for (const SyncCase& c : cases) {
      SCOPED_TRACE(std::string(c.What) + (withoutNoReplace ? ", without RENAME_NOREPLACE" : ""));
      TempFolder folder;
      for (const char* name : c.Files) WriteFileBytes(folder / name, Record);
      ASSERT_EQ(OpenPairFolder(Text(folder.DataPath())), 0);
      WithoutNoReplace = withoutNoReplace;
      Journal.clear();
      Recording = true;
      int result = c.Calls();
      Recording = false;
      WithoutNoReplace = false;
      ClosePair();
      ASSERT_EQ(result, 0);
      int lastChange = -1, lastFolderSync = -1, lastFileSync = -1;
      for (int i = 0; i < static_cast<int>(Journal.size()); ++i) {
        if (Journal[i] == Step::Change) lastChange = i;
        if (Journal[i] == Step::FolderSynced) lastFolderSync = i;
        if (Journal[i] == Step::FileSynced) lastFileSync = i;
      }
      EXPECT_TRUE(c.Writes || lastChange >= 0) << "no change of the folder was seen";
      EXPECT_GT(lastFolderSync, lastChange) << "the folder was not synced after its last change";
      if (c.Writes) {
        EXPECT_GE(lastFileSync, 0) << "the written file was not synced";
        EXPECT_GT(lastFolderSync, lastFileSync) << "the folder was not synced after the file's close";
      }
    }
  }
}

// The names in a folder, upper-cased, and how many entries each has.
std::map<std::string, int> UpperNames(const std::filesystem::path& folder) {
  std::map<std::string, int> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    for (char& c : name) c = UpCase(c);
    ++names[name];
  }
  return names;
}

TEST(PairFileNames, AnOperationOverANameInAnotherCaseWritesItAndDoublesNone) {
  HoursRecord fresh;
  SetStatus(fresh, 'a');
  fresh.Hour = 9, fresh.Day = 5, fresh.Month = 1, fresh.Year = 2026;
  enum class Op { Create, Save, Rewrite };
  struct NameCase {
    const char* What;
    std::vector<const char*> Files;
    Op Operation;
  };
  const NameCase cases[] = {
      {"new_data over a pair in lower case", {"hours.dat", "hours.bak"}, Op::Create},
      {"new_data over a pair in mixed case and a HOURS.NEW left", {"Hours.Dat", "hOURS.bAK", "hours.new"}, Op::Create},
      {"new_data where only HOURS.BAK is, in lower case", {"hours.bak"}, Op::Create},
      {"a save over a pair in lower case", {"hours.dat", "hours.bak"}, Op::Save},
      {"a rewrite over a pair in mixed case", {"Hours.Dat", "Hours.Bak"}, Op::Rewrite},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.What);
    ResetScript();
    TempFolder folder;
    for (const char* name : c.Files) WriteFileBytes(folder / name, Record);
    Text path(folder.DataPath());
    RunMoment now{1767600000, Script.Boot, 0};
    HoursPair pair;
    HoursRecord loaded;
    if (c.Operation != Op::Create) {
      ASSERT_TRUE(LoadHoursFile(path, now, pair, loaded).Ok());
    }
    PairOutcome outcome = c.Operation == Op::Create ? CreateHoursFiles(path, fresh, now)
                          : c.Operation == Op::Save ? SaveWithBackup(pair, fresh, now)
                                                    : RewriteHoursFile(pair, fresh, now);
    ASSERT_TRUE(outcome.Ok());
    for (const auto& [name, count] : UpperNames(folder.Path)) EXPECT_EQ(count, 1) << name;
    EXPECT_FALSE(UpperNames(folder.Path).count("HOURS.NEW"));
    ASSERT_TRUE(LoadHoursFile(path, now, pair, loaded).Ok());
    EXPECT_EQ(RecordBytes(loaded), RecordBytes(fresh));
  }
}

}  // namespace
