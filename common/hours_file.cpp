// The four operations on the hours file pair, their messages and the places
// of their run-time stops, above the platform's file calls (pair_files.h).
//
// Every failure that an operation does not catch is the run-time stop with
// the step's place (the offset in the stop line):
//
//   0x0010 LoadHoursFile: read        0x0011 LoadHoursFile: close
//   0x0020 SaveWithBackup: erase BAK  0x0021 rename DAT to BAK
//   0x0022 create DAT                 0x0023 write DAT       0x0024 close DAT
//   0x0025 SaveWithBackup: the look at HOURS.DAT after a wait
//   0x0030 RewriteHoursFile: create   0x0031 write           0x0032 close
//   0x0033 RewriteHoursFile: the look at HOURS.DAT after a wait
//   0x0040 CreateHoursFiles: write DAT 0x0041 close DAT
//   0x0042 create BAK                 0x0043 write BAK       0x0044 close BAK
//
// No file outlives an operation: the pair is closed before a stop.

#include "hours_file.h"

#include "console.h"
#include "pair_files.h"
#include "stop_numbers.h"

namespace {

enum : uint16_t {
  PlaceLoadRead = 0x0010,
  PlaceLoadClose = 0x0011,
  PlaceSaveErase = 0x0020,
  PlaceSaveRename = 0x0021,
  PlaceSaveCreate = 0x0022,
  PlaceSaveWrite = 0x0023,
  PlaceSaveClose = 0x0024,
  PlaceSaveLook = 0x0025,
  PlaceRewriteCreate = 0x0030,
  PlaceRewriteWrite = 0x0031,
  PlaceRewriteClose = 0x0032,
  PlaceRewriteLook = 0x0033,
  PlaceCreateDatWrite = 0x0040,
  PlaceCreateDatClose = 0x0041,
  PlaceCreateBakCreate = 0x0042,
  PlaceCreateBakWrite = 0x0043,
  PlaceCreateBakClose = 0x0044,
};

constexpr std::string_view InvalidPathLong =
    " Invalid path for HOURS.DAT !!!  ( correct would be e.g. \"C:\\TOOLS\\START\\\" )";
constexpr std::string_view InvalidPathShort = " Invalid path for HOURS.DAT !!!";
constexpr std::string_view BusyMessage = " HOURS.DAT is in use by another program !!!  Nothing was saved.";
constexpr std::string_view ChangedMessage =
    " HOURS.DAT was changed by another program meanwhile !!!  Nothing was saved.";

// Another run holds the lock only while it reads or writes the pair
// (milliseconds) unless it is stuck: 500 tries 20 ms apart, about 10 s, are
// plenty.
constexpr int LockTries = 500;
constexpr int LockPauseMs = 20;
constexpr int PeekTries = 25;

// What the last load read, for the look before its save: whatever happened
// between the two, HOURS.DAT must still hold it.
struct LoadedRecord {
  bool Known = false;
  Text Path;
  HoursRecordBytes Bytes{};
};

LoadedRecord Loaded;

// Every way out of an operation lets the pair and its lock go first: no
// output, no pause and no key is ever waited for with the lock held.
void LetGo() {
  ClosePair();
  UnlockPair();
}

void StopOnError(int errorNumber, uint16_t place) {
  if (errorNumber == 0) return;
  LetGo();
  RuntimeStop(errorNumber, place);
}

[[noreturn]] void Fail(std::string_view message, int code) {
  LetGo();
  EndSave(false);  // the failures told here come before any write
  FailWith(message, code);
}

// Waits up to 10 s for the lock of the folder just opened. A lock that
// cannot be had at all does not hold the run up: it goes on without.
void TakeLock() {
  for (int tries = 1;; ++tries) {
    int result = TryLockPair();
    if (result != PairBusy) return;
    if (tries == LockTries) Fail(BusyMessage, PairBusyCode);
    Delay(LockPauseMs);
  }
}

// The start of a save: the folder and the lock, and then HOURS.DAT must
// still hold what the load read, or another run has recorded something
// since that this save would undo.
void ClaimForSave(const Text& DataPath, uint16_t firstPlace, uint16_t lookPlace) {
  bool look = Loaded.Known && Loaded.Path == DataPath;
  StopOnError(OpenPairFolder(DataPath), look ? lookPlace : firstPlace);
  TakeLock();
  if (!look) return;
  int opened = OpenFileForReading(PairName::Dat);
  if (opened == FileNotFound) Fail(ChangedMessage, PairBusyCode);
  StopOnError(opened, lookPlace);
  HoursRecordBytes now{};
  int count = 0;
  int read = ReadRecordBytes(now, count);
  if (read == ShortRead) Fail(ChangedMessage, PairBusyCode);
  StopOnError(read, lookPlace);
  StopOnError(CloseFile(false), lookPlace);
  if (now != Loaded.Bytes) Fail(ChangedMessage, PairBusyCode);
}

// The end of a save: the pair is whole again, and others may go on.
void FinishSave() {
  LetGo();
  Loaded.Known = false;
  EndSave(true);
}

// The two steps that put the record into a file just created.
void WriteAndClose(const HoursRecord& record, uint16_t writePlace, uint16_t closePlace) {
  StopOnError(WriteRecordBytes(EncodeHoursRecord(record)), writePlace);
  StopOnError(CloseFile(true), closePlace);
}

}  // namespace

// The lock comes before HOURS.DAT is opened, so that no open meets another
// run's save; but only a folder that holds a pair gets a lock file. A save
// under way leaves no HOURS.DAT for a moment, but a HOURS.BAK: then that run
// holds the lock, and once it has let go HOURS.DAT is there again.
void LoadHoursFile(const Text& DataPath, HoursRecord& Record) {
  Loaded.Known = false;
  if (OpenPairFolder(DataPath) != 0) Fail(InvalidPathLong, 2);
  int found = LookForFile(PairName::Dat);
  if (found == FileNotFound) found = LookForFile(PairName::Bak);
  if (found != 0) Fail(InvalidPathLong, 2);
  TakeLock();
  if (OpenExistingFile(PairName::Dat) != 0) Fail(InvalidPathLong, 2);
  HoursRecordBytes bytes{};
  int count = 0;
  StopOnError(ReadRecordBytes(bytes, count), PlaceLoadRead);
  StopOnError(CloseFile(false), PlaceLoadClose);
  LetGo();
  Record = DecodeHoursRecord(bytes);
  Loaded.Known = true;
  Loaded.Path = DataPath;
  Loaded.Bytes = bytes;
}

void SaveWithBackup(const Text& DataPath, const HoursRecord& Record) {
  ClaimForSave(DataPath, PlaceSaveErase, PlaceSaveLook);
  BeginSave();
  StopOnError(EraseFile(PairName::Bak), PlaceSaveErase);
  StopOnError(RenameDatToBak(), PlaceSaveRename);
  // The name was freed a moment ago: whatever is there now came from
  // elsewhere, and nothing is written through it.
  StopOnError(CreateNewFile(PairName::Dat), PlaceSaveCreate);
  WriteAndClose(Record, PlaceSaveWrite, PlaceSaveClose);
  FinishSave();
}

void RewriteHoursFile(const Text& DataPath, const HoursRecord& Record) {
  ClaimForSave(DataPath, PlaceRewriteCreate, PlaceRewriteLook);
  BeginSave();
  StopOnError(CreateOrEmptyFile(PairName::Dat), PlaceRewriteCreate);
  WriteAndClose(Record, PlaceRewriteWrite, PlaceRewriteClose);
  FinishSave();
}

void CreateHoursFiles(const Text& DataPath, const HoursRecord& Record) {
  Loaded.Known = false;
  if (OpenPairFolder(DataPath) != 0) Fail(InvalidPathShort, 2);
  TakeLock();
  BeginSave();
  if (CreateOrEmptyFile(PairName::Dat) != 0) Fail(InvalidPathShort, 2);
  WriteAndClose(Record, PlaceCreateDatWrite, PlaceCreateDatClose);
  StopOnError(CreateOrEmptyFile(PairName::Bak), PlaceCreateBakCreate);
  WriteAndClose(Record, PlaceCreateBakWrite, PlaceCreateBakClose);
  FinishSave();
}

namespace {

// One look at HOURS.DAT for a reader.
HoursPeek PeekOnce(const Text& DataPath) {
  HoursPeek peek;
  if (OpenPairFolder(DataPath) != 0) {
    peek.Result = PeekResult::NoFolder;
  } else if (OpenFileForReading(PairName::Dat) != 0) {
    peek.Result = PeekResult::CannotOpen;
  } else {
    int read = ReadRecordBytes(peek.Bytes, peek.Count);
    int closed = CloseFile(false);
    if (read == ShortRead)
      peek.Result = PeekResult::Short;
    else if (read != 0 || closed != 0)
      peek.ErrorNumber = read != 0 ? read : closed;
    else
      peek.Result = PeekResult::Read;
  }
  ClosePair();
  return peek;
}

}  // namespace

// A save shows others, for a few milliseconds each, a HOURS.DAT that is
// missing (between its rename and the create) or short (between the create
// and the write): a reader that finds either looks again for half a second
// before it believes it. So it reads whole records without the lock, which
// it could otherwise keep from a writer.
HoursPeek PeekHoursFile(const Text& DataPath) {
  for (int tries = 1;; ++tries) {
    HoursPeek peek = PeekOnce(DataPath);
    bool passing = peek.Result == PeekResult::CannotOpen || peek.Result == PeekResult::Short;
    if (!passing || tries == PeekTries) return peek;
    Delay(LockPauseMs);
  }
}
