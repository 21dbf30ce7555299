#pragma once
// The platform's file calls under the four hours-file operations
// (hours_file.cpp): one pair folder, and in it at most one open file, at a
// time, both kept inside the platform's file. Every call gives 0 or a
// run-time stop number (stop_numbers.h). pair_files_posix.cpp and
// pair_files_windows.cpp provide them.
//
// - The full names are DataPath followed directly by "HOURS.DAT" and
//   "HOURS.BAK", used whole, never cut. A DataPath that was cut (Text::Cut)
//   names no folder: PathNotFound, and nothing is touched.
// - Names are matched without regard to case (letters A to Z); a file that
//   does not exist yet is created with its name as given.
// - Only a regular file is a file: anything else at a name (a folder, a
//   FIFO, a socket, a device) is refused as AccessDenied without being read
//   or written, so nothing ever waits on it.
// - A file that nobody may write to is read-only for every user, root
//   included: opening it for writing, creating over it and erasing it are
//   refused (AccessDenied).
// - In a folder that other users may write to, a link at HOURS.DAT or
//   HOURS.BAK that another user made is refused (AccessDenied); a user's own
//   link in a folder of their own is followed. Where names differ only in
//   case, one that another user made in such a folder is never taken for the
//   name given.
// - A written file is made durable before it is closed, and the folder after
//   every create, rename and erase.

#include <cstdint>

#include "hours_record.h"
#include "text.h"

enum class PairName : uint8_t { Dat, Bak };

int OpenPairFolder(const Text& DataPath);
void ClosePair();  // the open file, if any, and the folder; never fails

// Whether the name finds an entry, without opening it: 0, FileNotFound, or
// the stop number of a look that failed.
int LookForFile(PairName name);
// A failing open may leave the file open: ClosePair closes it.
int OpenExistingFile(PairName name);   // for reading and writing
int OpenFileForReading(PairName name); // for a reader that writes nothing: a read-only file opens too
int CreateOrEmptyFile(PairName name);  // an existing file is emptied, through a user's own link
int CreateNewFile(PairName name);      // the name as given, exclusive: anything there refuses (AccessDenied)
int EraseFile(PairName name);
int RenameDatToBak();                  // never replaces: a HOURS.BAK in any case refuses
// Reads the first 20 bytes; count tells how many came (ShortRead when fewer).
int ReadRecordBytes(HoursRecordBytes& bytes, int& count);
int WriteRecordBytes(const HoursRecordBytes& bytes);
int CloseFile(bool written);

// The lock that serialises runs on one pair, for the moments its files are
// read and written; only who may write the pair can take it. One try, no
// wait: 0 when held, PairBusy when another run holds it, or a stop number
// when no lock can be had (a file system without locks, a lock that others
// could take too), in which case the run goes on without one. It outlasts
// ClosePair; it goes with UnlockPair, and with the end of the process.
constexpr int PairBusy = -1;
int TryLockPair();
void UnlockPair();
bool PairLocked();  // held by this run
