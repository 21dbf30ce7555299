#pragma once
// The four operations on the hours file pair. The full names are DataPath
// followed directly by "HOURS.DAT" and "HOURS.BAK" (so DataPath is empty or
// ends in a separator; "/" and "\" both separate directories). Every path
// component is matched without regard to case, an exact match preferred; a
// file that does not exist yet is created with its name as given. A file
// without any write permission bit is read-only for every user, root included.
//
// No file stays open after an operation returns. A failure that an operation
// does not catch ends the program with the run-time stop; its exit code is
// the error number (2 file not found, 3 path not found, 4 too many open files,
// 5 access denied, 100 short read, 101 short write or disk full, 150
// write-protected, 152 drive not ready, 162 any other failure).
// Closing a written file makes it durable: the file and, after a create,
// rename or erase, its directory are synced.

#include "hours_record.h"
#include "text.h"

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

// The error number of the run-time stop for an errno value (one table for all).
int DosErrorNumber(int errnoValue);
