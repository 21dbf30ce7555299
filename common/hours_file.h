#pragma once
// The operations on the hours file pair, on every platform. The full names
// are DataPath followed directly by "HOURS.DAT" and "HOURS.BAK" (so
// DataPath is empty or ends in a separator; "/" and "\" both separate
// folders); pair_files.h tells how names are found and which files count.
//
// An operation reports, the program decides: each gives back what happened
// (PairOutcome), and the program tells the user and ends the run
// (TellOutcome, console.h: the message with its pause, or the run-time
// stop). What an operation needs of the program around it, a save's guard
// against the signals that would stop it and the pause between tries of
// the lock, is save_guard.h's, so the operations link without a console.
// No file stays open after an operation returns, and the lock never
// outlasts one.
// The run-time stop's number is the error number (stop_numbers.h: 2 file
// not found, 3 path not found, 4 too many open files, 5 access denied, 100
// short read, 101 short write or disk full, 150 write-protected, 152 drive
// not ready, 162 any other failure).
//
// A save never leaves the pair worse than it found it: the new record is
// written and made durable in HOURS.NEW beside the pair first (a full disk
// fails there, before anything changed), then HOURS.DAT becomes HOURS.BAK
// and HOURS.NEW takes its place. Whatever step a power cut, a kill or a
// full disk interrupts, every operation first mends what it finds (under
// the lock): a whole HOURS.NEW is put in place, an unfinished one removed,
// and a HOURS.DAT that is missing or short beside a whole HOURS.BAK is put
// back from it. Only where no file holds a whole record does a run end as
// before: the invalid-path message, or the stop 100 of a short HOURS.DAT.
//
// Runs at once on one pair are serialised by its lock (pair_files.h), held
// only inside these operations, while the files are read and written, and
// let go before any output, pause or key: a run that is slow to show what it
// found, or that waits for a person, holds nobody up. So a save first looks
// whether HOURS.DAT still holds what this run loaded. A lock that another
// run keeps for 10 s, and a HOURS.DAT changed since the load, end the
// operation with code 6, nothing written.

#include <cstdint>
#include <string_view>

#include "hours_record.h"
#include "pair_files.h"
#include "run_state.h"
#include "switch_log.h"
#include "system_clock.h"
#include "text.h"

constexpr int PairBusyCode = 6;

// What an operation did.
struct PairOutcome {
  enum class Kind : uint8_t { Done, Told, Stopped };
  Kind What = Kind::Done;
  Text Message;                   // Told: the message, for FailWith
  int Code = 0;                   // Told: the exit code; Stopped: the error number
  uint16_t Place = 0;             // Stopped: the step that failed
  bool ChangedMeanwhile = false;  // Told, code 6: HOURS.DAT is not what this run loaded
  bool Ok() const { return What == Kind::Done; }
};

// What a run found interrupted, and mended, before it read the record.
enum class PairMend : uint8_t {
  None,
  Completed,   // a save's HOURS.NEW was whole: it is in place now
  PutBack,     // HOURS.DAT was missing or short: it holds HOURS.BAK's record again
  RemovedNew,  // a save's HOURS.NEW was unfinished: removed, the pair as before that save
};
// The one line that says so ("Mended: ..."); empty for None.
std::string_view MendLine(PairMend mend);

// The moment of a run, for the heartbeat, the count of mends and the log.
struct RunMoment {
  int64_t UtcSeconds = 0;
  BootIdentity Boot;
  int32_t UtcOffsetMinutes = 0;  // of local time then
};

// The pair as a run holds it between its load and its save: what it loaded
// is what its save expects to find.
struct HoursPair {
  Text DataPath;
  bool Loaded = false;
  HoursRecordBytes Bytes{};  // HOURS.DAT as loaded
  PairMend Mended = PairMend::None;
  RunState Run;               // HOURS.RUN as loaded: Valid false when none (or another user's)
  bool ReadOnlyDisk = false;  // loaded from a file system that may not be written
  bool NoBackup = false;      // the last save kept no HOURS.BAK: another user's file is at its name
};

// Mends the pair, then reads the first 20 bytes of HOURS.DAT. A folder
// without a pair, or a HOURS.DAT that cannot be opened for reading and
// writing, is told with the invalid-path message, code 2.
PairOutcome LoadHoursFile(const Text& DataPath, const RunMoment& now, HoursPair& pair, HoursRecord& record);

// HOURS.NEW with the record, HOURS.DAT to HOURS.BAK, HOURS.NEW to HOURS.DAT;
// then HOURS.RUN takes run and HOURS.LOG gets the line of log, each when
// given. A missing HOURS.BAK is nothing to erase.
PairOutcome SaveWithBackup(HoursPair& pair, const HoursRecord& record, const RunMoment& now,
                           const RunState* run = nullptr, const LogEntry* log = nullptr);

// HOURS.NEW with the record takes the place of HOURS.DAT; HOURS.BAK is not
// touched; HOURS.LOG gets the line of log, when given.
PairOutcome RewriteHoursFile(HoursPair& pair, const HoursRecord& record, const RunMoment& now,
                             const LogEntry* log = nullptr);

// The record in HOURS.DAT, then in HOURS.BAK, whatever they held, a fresh
// HOURS.RUN and a line "new" in HOURS.LOG. A HOURS.DAT that cannot be made
// is told with the short invalid-path message, code 2.
PairOutcome CreateHoursFiles(const Text& DataPath, const HoursRecord& record, const RunMoment& now);

// HOURS.RUN takes run, if HOURS.DAT still holds what was loaded (else
// nothing is written, and that is no failure): the heartbeat.
PairOutcome WriteRunState(HoursPair& pair, const RunState& run);

// For a reader that changes nothing: the record a run would read after its
// mend, never a half-written one, read without the lock; a read-only file
// is read too. Ends the program only by Ctrl-Break (in a pause of a
// program with a console); everything else it tells.
enum class PeekResult { Read, NoFolder, Refused, CannotOpen, Others, Short, Failed };
struct HoursPeek {
  PeekResult Result = PeekResult::Failed;
  HoursRecordBytes Bytes{};
  int Count = 0;                      // bytes read (fewer than 20 for Short)
  int ErrorNumber = 0;                // the stop number of a failure
  PairMend Pending = PairMend::None;  // what the next run will mend; Bytes are what it will then read
  RunState Run;
};
HoursPeek PeekHoursFile(const Text& DataPath);

// --- the pure rule of the mend, which the operations and the reader share ---

// What stands at the three names, and whether HOURS.NEW holds a record
// whole: 20 bytes with a Status of one character, as every save writes it.
struct PairFacts {
  FileFacts Dat, Bak, New;
  bool NewWhole = false;
};
struct MendPlan {
  bool RemoveNew = false;     // HOURS.NEW is unfinished
  bool CompleteSave = false;  // HOURS.NEW goes in place of HOURS.DAT
  bool Rotate = false;        //   HOURS.DAT, whole, becomes HOURS.BAK first
  bool EraseBak = false;      //     the HOURS.BAK it replaces goes first
  bool PutBack = false;       // HOURS.BAK's record goes in place of HOURS.DAT
  PairMend Mend = PairMend::None;
};
MendPlan PlanMend(const PairFacts& facts);
