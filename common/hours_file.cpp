// The operations on the hours file pair, their messages, the mend of what an
// interrupted save left, and the places of their run-time stops, above the
// platform's file calls (pair_files.h).
//
// Every failure that an operation does not catch is the run-time stop with
// the step's place (the offset in the stop line):
//
//   0x0010 load: read HOURS.DAT            0x0011 load: close it
//   0x0020 save: erase HOURS.BAK           0x0021 save: HOURS.DAT to HOURS.BAK
//   0x0022 save: create HOURS.NEW          0x0023 write it     0x0024 close it
//   0x0025 save: the look at HOURS.DAT     0x0026 save: HOURS.NEW to HOURS.DAT
//   0x0030 rewrite: create HOURS.NEW       0x0031 write it     0x0032 close it
//   0x0033 rewrite: the look at HOURS.DAT  0x0034 rewrite: HOURS.NEW to HOURS.DAT
//   0x0040 create: write HOURS.NEW         0x0041 close it
//   0x0042 create: a new HOURS.NEW for HOURS.BAK, 0x0043 write it, 0x0044 close it
//   0x0045 create: HOURS.NEW to HOURS.DAT  0x0046 create: HOURS.NEW to HOURS.BAK
//   0x0047 create: erase a HOURS.NEW left behind
//   0x0050 mend: erase HOURS.NEW           0x0051 mend: read HOURS.BAK
//   0x0052 mend: create HOURS.NEW          0x0053 write it     0x0054 close it
//   0x0057 mend: HOURS.NEW to HOURS.DAT    0x0058 mend: the look at the pair
//   0x0060 the heartbeat: write HOURS.RUN
//
// No file outlives an operation, and the lock is a scope: every way out of
// an operation closes the pair and lets the lock go before the program says
// a word.

#include "hours_file.h"

#include "save_guard.h"
#include "stop_numbers.h"

namespace {

enum : uint16_t {
  PlaceLoadRead = 0x0010,
  PlaceLoadClose = 0x0011,
  PlaceSaveErase = 0x0020,
  PlaceSaveRotate = 0x0021,
  PlaceSaveCreate = 0x0022,
  PlaceSaveWrite = 0x0023,
  PlaceSaveClose = 0x0024,
  PlaceSaveLook = 0x0025,
  PlaceSavePut = 0x0026,
  PlaceRewriteCreate = 0x0030,
  PlaceRewriteWrite = 0x0031,
  PlaceRewriteClose = 0x0032,
  PlaceRewriteLook = 0x0033,
  PlaceRewritePut = 0x0034,
  PlaceCreateDatWrite = 0x0040,
  PlaceCreateDatClose = 0x0041,
  PlaceCreateBakCreate = 0x0042,
  PlaceCreateBakWrite = 0x0043,
  PlaceCreateBakClose = 0x0044,
  PlaceCreateDatPut = 0x0045,
  PlaceCreateBakPut = 0x0046,
  PlaceCreateErase = 0x0047,
  PlaceMendErase = 0x0050,
  PlaceMendRead = 0x0051,
  PlaceMendCreate = 0x0052,
  PlaceMendWrite = 0x0053,
  PlaceMendClose = 0x0054,
  PlaceMendPut = 0x0057,
  PlaceMendLook = 0x0058,
  PlaceRunWrite = 0x0060,
};

constexpr std::string_view InvalidPathLong =
    " Invalid path for HOURS.DAT !!!  ( correct would be e.g. \"C:\\TOOLS\\START\\\" )";
constexpr std::string_view InvalidPathShort = " Invalid path for HOURS.DAT !!!";
constexpr std::string_view BusyMessage = " HOURS.DAT is in use by another program !!!  Nothing was saved.";
constexpr std::string_view ChangedMessage =
    " HOURS.DAT was changed by another program meanwhile !!!  Nothing was saved.";
constexpr std::string_view OthersDatMessage = " HOURS.DAT belongs to another user !!!  Nothing was read or written.";
constexpr std::string_view OthersNewMessage = " HOURS.NEW belongs to another user !!!  Nothing was saved.";

// Another run holds the lock only while it reads or writes the pair
// (milliseconds) unless it is stuck: 500 tries 20 ms apart, about 10 s, are
// plenty.
constexpr int LockTries = 500;
constexpr int LockPauseMs = 20;
constexpr int PeekTries = 25;

PairOutcome Told(std::string_view message, int code) {
  PairOutcome outcome;
  outcome.What = PairOutcome::Kind::Told;
  outcome.Message = Text(message);
  outcome.Code = code;
  return outcome;
}

PairOutcome Stopped(int number, uint16_t place) {
  PairOutcome outcome;
  outcome.What = PairOutcome::Kind::Stopped;
  outcome.Code = number;
  outcome.Place = place;
  return outcome;
}

PairOutcome Changed() {
  PairOutcome outcome = Told(ChangedMessage, PairBusyCode);
  outcome.ChangedMeanwhile = true;
  return outcome;
}

const PairOutcome Done{};

// The folder refused, named as DataPath names it, and why.
PairOutcome RefusedFolder() {
  const FolderRefusal& refusal = PairFolderRefusal();
  Text message(" The folder ");
  message.Append(refusal.Folder.Empty() ? std::string_view(".") : refusal.Folder.View());
  message.Append(" is refused for HOURS.DAT: ");
  switch (refusal.Reason) {
    case FolderRefusalReason::OthersMayWrite:
      message.Append("anyone may change its files");
      break;
    case FolderRefusalReason::OthersFolder:
      message.Append("it belongs to another user");
      break;
    case FolderRefusalReason::OthersLink:
      message.Append("another user's link is on the way");
      break;
  }
  message.Append(" !!!");
  return Told(message.View(), 2);
}

// The folder and the lock of one operation: every way out closes the one
// and lets the other go.
struct PairScope {
  PairScope() = default;
  PairScope(const PairScope&) = delete;
  PairScope& operator=(const PairScope&) = delete;
  ~PairScope() {
    ClosePair();
    UnlockPair();
  }
};

// Waits up to 10 s for the lock of the folder just opened. A lock that
// cannot be had at all does not hold the run up: it goes on without.
PairOutcome TakeLock() {
  for (int tries = 1;; ++tries) {
    int result = TryLockPair();
    if (result != PairBusy) return Done;
    if (tries == LockTries) return Told(BusyMessage, PairBusyCode);
    PauseBetweenTries(LockPauseMs);
  }
}

// The file open, if any: a failing open may have left it open.
void DropFile() { CloseFile(false); }

// The first 20 bytes of a file of the pair, for reading only: 0, ShortRead,
// or the error number.
int ReadRecordOf(PairName name, HoursRecordBytes& bytes, int& count) {
  count = 0;
  int result = OpenFileForReading(name);
  if (result == 0) result = ReadRecordBytes(bytes, count);
  int closed = CloseFile(false);
  return result != 0 ? result : closed;
}

// What stands at the three names. The look opens nothing; only a HOURS.NEW
// of a record's size is read, to see whether it is whole.
int LookAtPair(PairFacts& facts, bool readNew) {
  facts = PairFacts{};
  int result = LookAtFile(PairName::Dat, facts.Dat);
  if (result == 0) result = LookAtFile(PairName::Bak, facts.Bak);
  if (result == 0) result = LookAtFile(PairName::New, facts.New);
  if (result != 0 || !readNew) return result;
  if (facts.New.Plain && !facts.New.Others && facts.New.Size == HoursRecordSize) {
    HoursRecordBytes bytes{};
    int count = 0;
    result = ReadRecordOf(PairName::New, bytes, count);
    if (result == ShortRead) return 0;  // shorter since the look: not whole
    if (result != 0) return result;
    facts.NewWhole = bytes[0] == 1;
  }
  return 0;
}

// --- HOURS.RUN ---

// The heartbeat as it stands; nothing (Valid false) where there is none, or
// only another user's, or none that can be read.
RunState ReadRunFile() {
  FileFacts facts;
  if (LookAtFile(PairName::Run, facts) != 0 || !facts.Plain || facts.Others) return RunState{};
  uint8_t bytes[RunFileSize] = {};
  int count = 0;
  int result = OpenFileForReading(PairName::Run);
  if (result == 0) result = ReadBytesAt(0, bytes, RunFileSize, count);
  CloseFile(false);
  if (result != 0 && result != ShortRead) return RunState{};
  return DecodeRunFile(bytes, count);
}

// Writes run into the slot that does not hold the newest, one sequence
// further; run takes its new sequence and slot. Another user's HOURS.RUN,
// or what is no file, is left alone (and told as AccessDenied).
int WriteRunFile(RunState& run) {
  FileFacts facts;
  int result = LookAtFile(PairName::Run, facts);
  if (result != 0) return result;
  if (facts.Others || (facts.Exists && !facts.Plain)) return AccessDenied;
  result = facts.Exists ? OpenExistingFile(PairName::Run) : CreateNewFile(PairName::Run);
  if (result == 0 && PairOnReadOnlyDisk()) result = WriteProtected;
  uint8_t bytes[RunFileSize] = {};
  int count = 0;
  if (result == 0 && facts.Exists) {
    result = ReadBytesAt(0, bytes, RunFileSize, count);
    if (result == ShortRead) result = 0;
  }
  if (result != 0) {
    DropFile();
    return result;
  }
  RunState now = DecodeRunFile(bytes, count);
  run.Valid = true;
  run.Sequence = now.Valid ? now.Sequence + 1 : 1;
  run.Slot = now.Valid ? 1 - now.Slot : 0;
  RunSlotBytes slot = EncodeRunSlot(run);
  result = WriteBytesAt(int64_t{run.Slot} * RunSlotSize, slot.data(), RunSlotSize);
  int closed = CloseFile(result == 0);
  return result != 0 ? result : closed;
}

// --- HOURS.LOG ---

// A line of the log, after a header where the log is new, and after a line
// end where a power cut left the last line unfinished (that part stays a
// line of its own, which readers pass over). The log is for people: a
// switch stands without its line, and another user's log is never written.
void AppendLog(const LogEntry& entry) {
  FileFacts facts;
  if (LookAtFile(PairName::Log, facts) != 0 || facts.Others || (facts.Exists && !facts.Plain)) return;
  char bytes[160];
  int n = 0;
  if (!facts.Exists || facts.Size == 0) {
    for (char c : LogHeader) bytes[n++] = c;
  } else {
    uint8_t last = '\n';
    int count = 0;
    if (OpenFileForReading(PairName::Log) == 0) ReadBytesAt(facts.Size - 1, &last, 1, count);
    CloseFile(false);
    if (count == 1 && last != '\n') bytes[n++] = '\n';
  }
  Text line = FormatLogLine(entry);
  for (int i = 0; i < line.Length; ++i) bytes[n++] = line.Chars[i];
  AppendToFile(PairName::Log, reinterpret_cast<const uint8_t*>(bytes), n);
}

// --- the mend ---

// HOURS.DAT to HOURS.BAK, keeping HOURS.DAT where it is where the file
// system has links, so the name is never missing.
int RotateDatToBak() {
  int result = LinkDatToBak();
  if (result == NotSupported) result = RenameDatToBak();
  return result;
}

// Puts right what the plan says, in its order. changed: the pair was
// touched, even if a later step failed.
PairOutcome ApplyMend(const MendPlan& plan, bool& changed) {
  int result = 0;
  if (plan.RemoveNew) {
    if ((result = EraseFile(PairName::New)) != 0) return Stopped(result, PlaceMendErase);
    changed = true;
  }
  if (plan.CompleteSave) {
    // The backup is the lesser part: where HOURS.BAK cannot be erased or
    // HOURS.DAT not made it (another program has it open), the record still
    // goes in place, and HOURS.BAK keeps what it held.
    bool rotate = plan.Rotate;
    if (plan.EraseBak) {
      rotate = EraseFile(PairName::Bak) == 0;
      changed = changed || rotate;
    }
    if (rotate && RotateDatToBak() == 0) changed = true;
    if ((result = MoveNewTo(PairName::Dat)) != 0) return Stopped(result, PlaceMendPut);
    changed = true;
  }
  if (plan.PutBack) {
    // HOURS.DAT is missing or short, looked at once more: a whole one is
    // never written over.
    FileFacts dat;
    if ((result = LookAtFile(PairName::Dat, dat)) != 0) return Stopped(result, PlaceMendLook);
    if (dat.Plain && dat.Size >= HoursRecordSize) return Done;
    HoursRecordBytes bytes{};
    int count = 0;
    if ((result = ReadRecordOf(PairName::Bak, bytes, count)) != 0) return Stopped(result, PlaceMendRead);
    if ((result = CreateNewFile(PairName::New)) != 0) {
      DropFile();
      return Stopped(result, PlaceMendCreate);
    }
    changed = true;
    if ((result = TakeOwnerAndModeOf(PairName::Bak)) != 0) {
      DropFile();
      return Stopped(result, PlaceMendCreate);
    }
    if ((result = WriteRecordBytes(bytes)) != 0) {
      DropFile();
      return Stopped(result, PlaceMendWrite);
    }
    if ((result = CloseFile(true)) != 0) return Stopped(result, PlaceMendClose);
    if ((result = MoveNewTo(PairName::Dat)) != 0) return Stopped(result, PlaceMendPut);
  }
  return Done;
}

// The mend of the pair under the lock, and its mark in HOURS.RUN.
PairOutcome MendPair(const RunMoment& now, PairMend& mended, bool& began, bool& written) {
  PairFacts facts;
  int result = LookAtPair(facts, true);
  if (result != 0) return Stopped(result, PlaceMendLook);
  MendPlan plan = PlanMend(facts);
  mended = plan.Mend;
  if (plan.Mend == PairMend::None) return Done;
  BeginSave();
  began = true;
  PairOutcome outcome = ApplyMend(plan, written);
  if (!outcome.Ok()) return outcome;
  RunState run = ReadRunFile();
  ++run.Mends;
  run.MendAtUtc = now.UtcSeconds;
  WriteRunFile(run);  // the count is for people; the mend stands without it
  return Done;
}

// The look before a save: HOURS.DAT must still hold what the load read, or
// another run has recorded something since that this save would undo.
PairOutcome LookAgain(const HoursPair& pair, uint16_t lookPlace) {
  HoursRecordBytes now{};
  int count = 0;
  int result = ReadRecordOf(PairName::Dat, now, count);
  if (result == FileNotFound || result == ShortRead) return Changed();
  if (result != 0) return Stopped(result, lookPlace);
  if (now != pair.Bytes) return Changed();
  return Done;
}

// The three steps that put a record into a new HOURS.NEW; an unfinished one
// is taken away again (and would be by the next run).
// like: the file whose place it takes, whose owner and mode it gets.
PairOutcome WriteNewFile(const HoursRecordBytes& bytes, PairName like, uint16_t createPlace, uint16_t writePlace,
                         uint16_t closePlace) {
  int result = CreateNewFile(PairName::New);
  if (result != 0) {
    DropFile();
    return Stopped(result, createPlace);
  }
  uint16_t place = createPlace;
  if ((result = TakeOwnerAndModeOf(like)) == 0) {
    result = WriteRecordBytes(bytes);
    place = writePlace;
  }
  if (result == 0) {
    result = CloseFile(true);
    place = closePlace;
  }
  if (result == 0) return Done;
  DropFile();
  EraseFile(PairName::New);
  return Stopped(result, place);
}

bool DiskFull(const PairOutcome& outcome) {
  return outcome.What == PairOutcome::Kind::Stopped && outcome.Code == ShortWrite;
}

// HOURS.BAK is the run's own, and a file of its own, not HOURS.DAT again.
bool BakMayGoFirst(const PairFacts& facts) {
  const FileFacts& bak = facts.Bak;
  return bak.Exists && !bak.Others && (bak.Link || (bak.Plain && !bak.ReadOnly)) && !SameFile(bak, facts.Dat);
}

struct SavePlaces {
  uint16_t Look, Create, Write, Close, Put;
};
constexpr SavePlaces SaveSteps{PlaceSaveLook, PlaceSaveCreate, PlaceSaveWrite, PlaceSaveClose, PlaceSavePut};
constexpr SavePlaces RewriteSteps{PlaceRewriteLook, PlaceRewriteCreate, PlaceRewriteWrite, PlaceRewriteClose,
                                  PlaceRewritePut};

// A save or a rewrite under the lock: began and written tell the caller how
// to end the save once the lock is let go.
PairOutcome SaveUnderLock(HoursPair& pair, const HoursRecord& record, const RunState* run, const LogEntry* log,
                          bool rotate, const SavePlaces& places, bool& began, bool& written) {
  PairScope scope;
  int opened = OpenPairFolder(pair.DataPath);
  if (opened == FolderRefused) return RefusedFolder();
  if (opened != 0) return Stopped(opened, places.Look);
  PairOutcome outcome = TakeLock();
  if (!outcome.Ok()) return outcome;
  if (!pair.Loaded) return Changed();
  PairFacts facts;
  int result = LookAtPair(facts, true);
  if (result != 0) return Stopped(result, places.Look);
  // A save cut since this run's load left something to mend: the record
  // may be another now. The next load mends it.
  if (PlanMend(facts).Mend != PairMend::None) return Changed();
  if (facts.Dat.Others) return Changed();
  outcome = LookAgain(pair, places.Look);
  if (!outcome.Ok()) return outcome;
  // What no file is at HOURS.BAK (a folder, a FIFO) is never written
  // through, and a read-only one never erased: the save stops before it
  // has changed anything, as a rewrite does at a read-only HOURS.DAT.
  // (The run's own link there goes, whatever it leads to: the erase takes
  // the link.)
  if (rotate && facts.Bak.Exists && !facts.Bak.Others && !facts.Bak.Link && (!facts.Bak.Plain || facts.Bak.ReadOnly) &&
      !SameFile(facts.Bak, facts.Dat))
    return Stopped(AccessDenied, PlaceSaveErase);
  if (!rotate && facts.Dat.ReadOnly) return Stopped(AccessDenied, places.Create);
  if (facts.New.Others) return Told(OthersNewMessage, AccessDenied);
  BeginSave();
  began = true;
  // The heartbeat names the new session before HOURS.NEW is begun: a save
  // cut from there on, which the next run completes, leaves a switch-on
  // that the heartbeat ties to this boot. (A save that fails after all
  // leaves a heartbeat of a session that no record names, which is never
  // used.)
  if (run) {
    RunState next = *run;
    if (WriteRunFile(next) == 0) pair.Run = next;
  }
  HoursRecordBytes bytes = EncodeHoursRecord(record);
  outcome = WriteNewFile(bytes, PairName::Dat, places.Create, places.Write, places.Close);
  // A full disk: HOURS.BAK, which the save replaces anyway, goes first to
  // make room for HOURS.NEW, which is made once more. A switch is still
  // recorded on a disk with no room to spare; should even that not do, the
  // pair is left with HOURS.DAT alone, a state that every run reads.
  if (DiskFull(outcome) && rotate && BakMayGoFirst(facts)) {
    if ((result = EraseFile(PairName::Bak)) != 0) return Stopped(result, PlaceSaveErase);
    written = true;
    facts.Bak.Exists = false;
    outcome = WriteNewFile(bytes, PairName::Dat, places.Create, places.Write, places.Close);
  }
  if (!outcome.Ok()) return outcome;
  // From here on every step leaves a state that the next run completes.
  pair.NoBackup = false;
  if (rotate && facts.Bak.Others) {
    pair.NoBackup = true;  // another user's HOURS.BAK is neither erased nor written
  } else if (rotate && !SameFile(facts.Bak, facts.Dat)) {
    // A step that fails before HOURS.NEW is in place takes HOURS.NEW away
    // again: the pair is left as a save that never began would leave it
    // (or without HOURS.BAK), not for the next run to finish.
    if (facts.Bak.Exists && (result = EraseFile(PairName::Bak)) != 0) {
      EraseFile(PairName::New);
      return Stopped(result, PlaceSaveErase);
    }
    if (facts.Bak.Exists) written = true;
    result = RotateDatToBak();
    if (result == AccessDenied) {
      // A file came to HOURS.BAK in the moment it was free: another user's
      // is left as it is, and this save keeps no backup.
      FileFacts bak;
      if (LookAtFile(PairName::Bak, bak) == 0 && bak.Others) {
        pair.NoBackup = true;
        result = 0;
      }
    }
    if (result != 0) {
      EraseFile(PairName::New);
      return Stopped(result, PlaceSaveRotate);
    }
    written = true;
  }
  if ((result = MoveNewTo(PairName::Dat)) != 0) return Stopped(result, places.Put);
  written = true;
  pair.Bytes = bytes;  // what a second save of this run expects
  if (log) AppendLog(*log);
  return Done;
}

PairOutcome LoadUnderLock(const Text& DataPath, const RunMoment& now, HoursPair& pair, HoursRecord& record, bool& began,
                          bool& written) {
  PairScope scope;
  int opened = OpenPairFolder(DataPath);
  if (opened == FolderRefused) return RefusedFolder();
  if (opened != 0) return Told(InvalidPathLong, 2);
  // The names first, opening nothing: only a folder that holds a pair, or
  // what is left of one, gets a lock file.
  PairFacts facts;
  if (LookAtPair(facts, false) != 0) return Told(InvalidPathLong, 2);
  if (!facts.Dat.Exists && !facts.Bak.Exists && !facts.New.Exists) return Told(InvalidPathLong, 2);
  PairOutcome outcome = TakeLock();
  if (!outcome.Ok()) return outcome;
  outcome = MendPair(now, pair.Mended, began, written);
  if (!outcome.Ok()) return outcome;
  FileFacts dat;
  if (LookAtFile(PairName::Dat, dat) != 0) return Told(InvalidPathLong, 2);
  if (dat.Others) return Told(OthersDatMessage, 2);
  if (OpenExistingFile(PairName::Dat) != 0) {
    DropFile();
    return Told(InvalidPathLong, 2);
  }
  pair.ReadOnlyDisk = PairOnReadOnlyDisk();
  HoursRecordBytes bytes{};
  int count = 0;
  int result = ReadRecordBytes(bytes, count);
  if (result != 0) {
    DropFile();
    return Stopped(result, PlaceLoadRead);
  }
  if ((result = CloseFile(false)) != 0) return Stopped(result, PlaceLoadClose);
  pair.Run = ReadRunFile();
  pair.Bytes = bytes;
  pair.Loaded = true;
  record = DecodeHoursRecord(bytes);
  if (pair.Mended != PairMend::None)
    AppendLog(LogEntry{now.UtcSeconds, now.UtcOffsetMinutes, LogEvent::Mend, 0, LogTotal(record.TotalHours)});
  return Done;
}

// The end of a save that began, once the lock is let go: the signals held
// meanwhile act, and a Ctrl-Break is given back where nothing was written.
PairOutcome EndedSave(const PairOutcome& outcome, bool began, bool written) {
  if (began) EndSave(written);
  return outcome;
}

}  // namespace

std::string_view MendLine(PairMend mend) {
  switch (mend) {
    case PairMend::None:
      break;
    case PairMend::Completed:
      return "Mended: an interrupted save was completed.";
    case PairMend::PutBack:
      return "Mended: HOURS.DAT was put back from HOURS.BAK.";
    case PairMend::RemovedNew:
      return "Mended: an unfinished HOURS.NEW was removed.";
  }
  return {};
}

MendPlan PlanMend(const PairFacts& facts) {
  auto ours = [](const FileFacts& f) { return f.Exists && !f.Others && f.Plain; };
  bool datWhole = ours(facts.Dat) && facts.Dat.Size >= HoursRecordSize;
  bool datGone = !facts.Dat.Exists || (ours(facts.Dat) && facts.Dat.Size < HoursRecordSize);
  bool bakWhole = ours(facts.Bak) && facts.Bak.Size >= HoursRecordSize;
  MendPlan plan;
  // The run's own link at HOURS.NEW to what is no file (or to nothing) is
  // no save of anybody's: it goes, and saves can make HOURS.NEW again.
  if (facts.New.Link && !facts.New.Plain) {
    plan.RemoveNew = true;
    plan.Mend = PairMend::RemovedNew;
  }
  if (ours(facts.New)) {
    if (facts.NewWhole && (datWhole || datGone)) {
      // The save had its record on the disk: it is finished. A whole
      // HOURS.DAT becomes HOURS.BAK first, unless it is that already (the
      // link was made) or HOURS.BAK is no file of the pair's.
      plan.CompleteSave = true;
      plan.Mend = PairMend::Completed;
      bool bakFree = !facts.Bak.Exists || (ours(facts.Bak) && !facts.Bak.ReadOnly);
      if (datWhole && bakFree && !SameFile(facts.Bak, facts.Dat)) {
        plan.Rotate = true;
        plan.EraseBak = facts.Bak.Exists;
      }
      return plan;
    }
    // A whole record beside a HOURS.DAT that is no file of the pair's waits
    // for that to be set right; an unfinished one goes.
    if (!facts.NewWhole) {
      plan.RemoveNew = true;
      plan.Mend = PairMend::RemovedNew;
    }
  }
  if (datGone && bakWhole) {
    plan.PutBack = true;
    plan.Mend = PairMend::PutBack;
  }
  return plan;
}

PairOutcome LoadHoursFile(const Text& DataPath, const RunMoment& now, HoursPair& pair, HoursRecord& record) {
  pair = HoursPair{};
  pair.DataPath = DataPath;
  bool began = false, written = false;
  PairOutcome outcome = LoadUnderLock(DataPath, now, pair, record, began, written);
  return EndedSave(outcome, began, written);
}

PairOutcome SaveWithBackup(HoursPair& pair, const HoursRecord& record, const RunMoment& now, const RunState* run,
                           const LogEntry* log) {
  (void)now;
  bool began = false, written = false;
  PairOutcome outcome = SaveUnderLock(pair, record, run, log, true, SaveSteps, began, written);
  return EndedSave(outcome, began, written);
}

PairOutcome RewriteHoursFile(HoursPair& pair, const HoursRecord& record, const RunMoment& now, const LogEntry* log) {
  (void)now;
  bool began = false, written = false;
  PairOutcome outcome = SaveUnderLock(pair, record, nullptr, log, false, RewriteSteps, began, written);
  return EndedSave(outcome, began, written);
}

namespace {

PairOutcome CreateUnderLock(const Text& DataPath, const HoursRecord& record, const RunMoment& now, bool& began,
                            bool& written) {
  PairScope scope;
  int opened = OpenPairFolder(DataPath);
  if (opened == FolderRefused) return RefusedFolder();
  if (opened != 0) return Told(InvalidPathShort, 2);
  PairOutcome outcome = TakeLock();
  if (!outcome.Ok()) return outcome;
  PairFacts facts;
  if (LookAtPair(facts, false) != 0) return Told(InvalidPathShort, 2);
  if (facts.Dat.Others) return Told(OthersDatMessage, 2);
  if (facts.New.Others) return Told(OthersNewMessage, 2);
  // What cannot be written over is told as a HOURS.DAT that cannot be made.
  if (facts.Dat.Exists && (!facts.Dat.Plain || facts.Dat.ReadOnly)) return Told(InvalidPathShort, 2);
  if (facts.New.Exists && !facts.New.Plain && !facts.New.Link) return Told(InvalidPathShort, 2);
  BeginSave();
  began = true;
  int result = 0;
  if (facts.New.Exists && (result = EraseFile(PairName::New)) != 0) return Stopped(result, PlaceCreateErase);
  HoursRecordBytes bytes = EncodeHoursRecord(record);
  if ((result = CreateNewFile(PairName::New)) != 0) {
    DropFile();
    return Told(InvalidPathShort, 2);
  }
  uint16_t place = PlaceCreateDatWrite;
  if ((result = TakeOwnerAndModeOf(PairName::Dat)) == 0) result = WriteRecordBytes(bytes);
  if (result == 0) {
    result = CloseFile(true);
    place = PlaceCreateDatClose;
  }
  if (result != 0) {
    DropFile();
    EraseFile(PairName::New);
    return Stopped(result, place);
  }
  if ((result = MoveNewTo(PairName::Dat)) != 0) return Stopped(result, PlaceCreateDatPut);
  written = true;
  // HOURS.BAK after: a failure there leaves the new record in HOURS.DAT.
  FileFacts bak;
  if ((result = LookAtFile(PairName::Bak, bak)) != 0) return Stopped(result, PlaceCreateBakCreate);
  if (!bak.Others) {
    if (bak.Exists && !bak.Link && (!bak.Plain || bak.ReadOnly)) return Stopped(AccessDenied, PlaceCreateBakCreate);
    outcome = WriteNewFile(bytes, PairName::Bak, PlaceCreateBakCreate, PlaceCreateBakWrite, PlaceCreateBakClose);
    if (!outcome.Ok()) return outcome;
    if ((result = MoveNewTo(PairName::Bak)) != 0) return Stopped(result, PlaceCreateBakPut);
  }
  // A fresh heartbeat: the pair's session is this boot's, nothing found or
  // mended yet.
  RunState run;
  run.Boot = now.Boot.Id;
  run.LastSeenUtc = now.UtcSeconds;
  SetRunSession(run, record);
  WriteRunFile(run);
  AppendLog(LogEntry{now.UtcSeconds, now.UtcOffsetMinutes, LogEvent::New, 0, LogTotal(record.TotalHours)});
  return Done;
}

PairOutcome WriteRunUnderLock(HoursPair& pair, const RunState& run) {
  PairScope scope;
  int opened = OpenPairFolder(pair.DataPath);
  if (opened == FolderRefused) return RefusedFolder();
  if (opened != 0) return Told(InvalidPathLong, 2);
  PairOutcome outcome = TakeLock();
  if (!outcome.Ok()) return outcome;
  if (!pair.Loaded) return Done;
  PairFacts facts;
  if (LookAtPair(facts, false) != 0 || facts.Dat.Others) return Done;
  if (!LookAgain(pair, PlaceRunWrite).Ok()) return Done;  // a switch came meanwhile: its own run says it
  RunState next = run;
  int result = WriteRunFile(next);
  if (result != 0) return Stopped(result, PlaceRunWrite);
  pair.Run = next;
  return Done;
}

}  // namespace

PairOutcome CreateHoursFiles(const Text& DataPath, const HoursRecord& record, const RunMoment& now) {
  bool began = false, written = false;
  PairOutcome outcome = CreateUnderLock(DataPath, record, now, began, written);
  return EndedSave(outcome, began, written);
}

PairOutcome WriteRunState(HoursPair& pair, const RunState& run) { return WriteRunUnderLock(pair, run); }

namespace {

// One look at the pair for a reader: the record that a run would read after
// its mend.
HoursPeek PeekOnce(const Text& DataPath) {
  HoursPeek peek;
  PairScope scope;  // no lock is taken: only the folder is closed
  int opened = OpenPairFolder(DataPath);
  if (opened == FolderRefused) {
    peek.Result = PeekResult::Refused;
    return peek;
  }
  if (opened != 0) {
    peek.Result = PeekResult::NoFolder;
    return peek;
  }
  PairFacts facts;
  int result = LookAtPair(facts, true);
  if (result != 0) {
    peek.ErrorNumber = result;
    return peek;
  }
  MendPlan plan = PlanMend(facts);
  peek.Pending = plan.Mend;
  PairName source = plan.CompleteSave ? PairName::New : plan.PutBack ? PairName::Bak : PairName::Dat;
  if (source == PairName::Dat && facts.Dat.Others) {
    peek.Result = PeekResult::Others;
    return peek;
  }
  result = OpenFileForReading(source);
  if (result != 0) {
    DropFile();
    peek.Result = PeekResult::CannotOpen;
    peek.ErrorNumber = result;  // FileNotFound: there is none
    return peek;
  }
  result = ReadRecordBytes(peek.Bytes, peek.Count);
  int closed = CloseFile(false);
  if (result == ShortRead)
    peek.Result = PeekResult::Short;
  else if (result != 0 || closed != 0)
    peek.ErrorNumber = result != 0 ? result : closed;
  else
    peek.Result = PeekResult::Read;
  peek.Run = ReadRunFile();
  return peek;
}

}  // namespace

// Another run's save or mend may show a reader, for a few milliseconds, a
// HOURS.DAT that is missing or short (where the file system has no links):
// a reader that finds either looks again for half a second before it
// believes it. So it reads whole records without the lock, which it could
// otherwise keep from a writer.
HoursPeek PeekHoursFile(const Text& DataPath) {
  for (int tries = 1;; ++tries) {
    HoursPeek peek = PeekOnce(DataPath);
    // (or a name that went between the folder's list and the look at it)
    bool passing = peek.Result == PeekResult::CannotOpen || peek.Result == PeekResult::Short ||
                   (peek.Result == PeekResult::Failed && peek.ErrorNumber == FileNotFound);
    if (!passing || tries == PeekTries) return peek;
    PauseBetweenTries(LockPauseMs);
  }
}
