#pragma once
// The four operations on the hours file pair, on every platform. The full
// names are DataPath followed directly by "HOURS.DAT" and "HOURS.BAK" (so
// DataPath is empty or ends in a separator; "/" and "\" both separate
// folders); pair_files.h tells how names are found and which files count.
//
// No file stays open after an operation returns. A failure that an operation
// does not catch ends the program with the run-time stop; its exit code is
// the error number (stop_numbers.h: 2 file not found, 3 path not found, 4 too
// many open files, 5 access denied, 100 short read, 101 short write or disk
// full, 150 write-protected, 152 drive not ready, 162 any other failure).
// Closing a written file makes it durable.
//
// Runs at once on one pair are serialised by its lock (pair_files.h), held
// only inside these operations, while the files are read and written, and
// let go before any output, pause or key: a run that is slow to show what it
// found, or that waits for a person, holds nobody up. So a save first looks
// whether HOURS.DAT still holds what this run loaded. A lock that another
// run keeps for 10 s, and a HOURS.DAT changed since the load, end the run
// with a message and exit code 6, nothing written.

#include "hours_record.h"
#include "text.h"

constexpr int PairBusyCode = 6;

// Reads the first 20 bytes of HOURS.DAT. A file that cannot be opened for
// reading and writing ends the program with the invalid-path message, code 2.
void LoadHoursFile(const Text& DataPath, HoursRecord& Record);

// Erases HOURS.BAK, renames HOURS.DAT to HOURS.BAK, writes a new HOURS.DAT.
// A missing HOURS.BAK stops the program with error 002 before anything changed.
void SaveWithBackup(const Text& DataPath, const HoursRecord& Record);

// Overwrites HOURS.DAT with the record; HOURS.BAK is not touched.
void RewriteHoursFile(const Text& DataPath, const HoursRecord& Record);

// Writes the record to a new HOURS.DAT, then to a new HOURS.BAK. A HOURS.DAT
// that cannot be created ends the program with the short invalid-path message, code 2.
void CreateHoursFiles(const Text& DataPath, const HoursRecord& Record);

// For a reader that changes nothing: the first 20 bytes of HOURS.DAT, never
// a half-written record, read without the lock; a read-only file is read
// too. Ends the program only by Ctrl-Break; everything else it tells.
enum class PeekResult { Read, NoFolder, CannotOpen, Short, Failed };
struct HoursPeek {
  PeekResult Result = PeekResult::Failed;
  HoursRecordBytes Bytes{};
  int Count = 0;        // bytes read (fewer than 20 for Short)
  int ErrorNumber = 0;  // the stop number of a failure
};
HoursPeek PeekHoursFile(const Text& DataPath);
