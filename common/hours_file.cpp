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

// Another run holds the lock at most for a save (milliseconds) unless it is
// stuck: 500 tries 20 ms apart, about 10 s, are plenty.
constexpr int LockTries = 500;
constexpr int LockPauseMs = 20;

// The lock this run holds, and what its load read, for the look before a
// save that follows a wait.
struct HoursLock {
  bool Held = false;
  Text Path;
  bool Loaded = false;
  Text LoadedPath;
  HoursRecordBytes LoadedBytes{};
};

HoursLock Lock;

void Check(int errorNumber, uint16_t place) {
  if (errorNumber == 0) return;
  ClosePair();
  RuntimeStop(errorNumber, place);
}

[[noreturn]] void Fail(std::string_view message, int code) {
  ClosePair();
  EndSave(false);  // the failures told here come before any write
  ReleaseHoursLock();
  FailWith(message, code);
}

// Waits up to 10 s for the lock of the folder just opened. A lock that
// cannot be had at all does not hold the run up: it goes on without.
bool WaitForLock(const Text& DataPath, bool shared) {
  for (int tries = 1;; ++tries) {
    int result = TryLockPair(shared);
    if (result == 0) {
      Lock.Held = true;
      Lock.Path = DataPath;
      return true;
    }
    if (result != PairBusy) return true;
    if (tries == LockTries) return false;
    Delay(LockPauseMs);
  }
}

void TakeLock(const Text& DataPath) {
  if (!WaitForLock(DataPath, false)) Fail(BusyMessage, PairBusyCode);
}

// Before a save: the lock again if the run let it go, and then HOURS.DAT
// must still hold what the load read, or another run has recorded something
// that this save would undo.
void ClaimForSave(const Text& DataPath, uint16_t lookPlace) {
  if (Lock.Held && Lock.Path == DataPath) return;
  ReleaseHoursLock();
  bool look = Lock.Loaded && Lock.LoadedPath == DataPath;
  int folder = OpenPairFolder(DataPath);
  if (folder != 0) {
    if (look) Check(folder, lookPlace);
    return;  // nothing to look at: the save stops at its own first step
  }
  TakeLock(DataPath);
  if (!look) {
    ClosePair();
    return;
  }
  int opened = OpenFileForReading(PairName::Dat);
  if (opened == FileNotFound) Fail(ChangedMessage, PairBusyCode);
  Check(opened, lookPlace);
  HoursRecordBytes now{};
  int count = 0;
  int read = ReadRecordBytes(now, count);
  if (read == ShortRead) Fail(ChangedMessage, PairBusyCode);
  Check(read, lookPlace);
  Check(CloseFile(false), lookPlace);
  ClosePair();
  if (now != Lock.LoadedBytes) Fail(ChangedMessage, PairBusyCode);
}

// The end of a save: the pair is whole again, and others may go on.
void FinishSave() {
  ClosePair();
  EndSave(true);
  Lock.Loaded = false;
  ReleaseHoursLock();
}

// The two steps that put the record into a file just created.
void WriteAndClose(const HoursRecord& record, uint16_t writePlace, uint16_t closePlace) {
  Check(WriteRecordBytes(EncodeHoursRecord(record)), writePlace);
  Check(CloseFile(true), closePlace);
}

}  // namespace

void ReleaseHoursLock() {
  if (Lock.Held) UnlockPair();
  Lock.Held = false;
}

void LoadHoursFile(const Text& DataPath, HoursRecord& Record) {
  Lock.Loaded = false;
  ReleaseHoursLock();
  if (OpenPairFolder(DataPath) != 0) Fail(InvalidPathLong, 2);
  TakeLock(DataPath);
  if (OpenExistingFile(PairName::Dat) != 0) Fail(InvalidPathLong, 2);
  HoursRecordBytes bytes{};
  int count = 0;
  Check(ReadRecordBytes(bytes, count), PlaceLoadRead);
  Check(CloseFile(false), PlaceLoadClose);
  ClosePair();
  Record = DecodeHoursRecord(bytes);
  Lock.Loaded = true;
  Lock.LoadedPath = DataPath;
  Lock.LoadedBytes = bytes;
}

void SaveWithBackup(const Text& DataPath, const HoursRecord& Record) {
  ClaimForSave(DataPath, PlaceSaveLook);
  BeginSave();
  Check(OpenPairFolder(DataPath), PlaceSaveErase);
  Check(EraseFile(PairName::Bak), PlaceSaveErase);
  Check(RenameDatToBak(), PlaceSaveRename);
  // The name was freed a moment ago: whatever is there now came from
  // elsewhere, and nothing is written through it.
  Check(CreateNewFile(PairName::Dat), PlaceSaveCreate);
  WriteAndClose(Record, PlaceSaveWrite, PlaceSaveClose);
  FinishSave();
}

void RewriteHoursFile(const Text& DataPath, const HoursRecord& Record) {
  ClaimForSave(DataPath, PlaceRewriteLook);
  BeginSave();
  Check(OpenPairFolder(DataPath), PlaceRewriteCreate);
  Check(CreateOrEmptyFile(PairName::Dat), PlaceRewriteCreate);
  WriteAndClose(Record, PlaceRewriteWrite, PlaceRewriteClose);
  FinishSave();
}

void CreateHoursFiles(const Text& DataPath, const HoursRecord& Record) {
  Lock.Loaded = false;
  ReleaseHoursLock();
  if (OpenPairFolder(DataPath) != 0) Fail(InvalidPathShort, 2);
  TakeLock(DataPath);
  BeginSave();
  if (CreateOrEmptyFile(PairName::Dat) != 0) Fail(InvalidPathShort, 2);
  WriteAndClose(Record, PlaceCreateDatWrite, PlaceCreateDatClose);
  Check(CreateOrEmptyFile(PairName::Bak), PlaceCreateBakCreate);
  WriteAndClose(Record, PlaceCreateBakWrite, PlaceCreateBakClose);
  FinishSave();
}

HoursPeek PeekHoursFile(const Text& DataPath) {
  HoursPeek peek;
  Lock.Loaded = false;
  ReleaseHoursLock();
  if (OpenPairFolder(DataPath) != 0) {
    peek.Result = PeekResult::CannotOpen;
  } else if (!WaitForLock(DataPath, true)) {
    peek.Result = PeekResult::Busy;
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
  ReleaseHoursLock();
  return peek;
}
