#pragma once
// The platform's file calls under the operations on the hours file pair
// (hours_file.cpp): one pair folder, and in it at most one open file, at a
// time, both kept inside the platform's file. Every call gives 0 or a
// run-time stop number (stop_numbers.h). pair_files_posix.cpp and
// pair_files_windows.cpp provide them.
//
// - The full names are DataPath followed directly by the file's name
//   (HOURS.DAT, HOURS.BAK, and beside them HOURS.NEW, the record a save is
//   putting in place, HOURS.RUN, the heartbeat, and HOURS.LOG, the log of
//   switches), used whole, never cut.
//   A DataPath that was cut (Text::Cut) names no folder: PathNotFound, and
//   nothing is touched.
// - Names are matched without regard to case (letters A to Z); a file that
//   does not exist yet is created with its name as given.
// - Only a regular file is a file: anything else at a name (a folder, a
//   FIFO, a socket, a device) is refused as AccessDenied without being read
//   or written, so nothing ever waits on it.
// - A file that nobody may write to is read-only for every user, root
//   included: opening it for writing, creating over it and erasing it are
//   refused (AccessDenied); renaming it, or putting another file in its
//   place, is allowed.
// - In a folder that other users may write to, a file or a link at a name
//   of the pair that another user made (neither the run's user nor root) is
//   another user's: LookAtFile says so, and no call reads, writes, erases or
//   follows it (AccessDenied). Where names differ only in case, one that
//   another user made in such a folder is never taken for the name given.
// - A written file is made durable before it is closed, and the folder after
//   every create, rename, link and erase.

#include <cstdint>

#include "hours_record.h"
#include "text.h"

enum class PairName : uint8_t { Dat, Bak, New, Run, Log };

// Opens the folder of DataPath. Every folder on the way is looked up as the
// names are, and a link on the way is followed only where nobody else could
// have put it there (its owner is the run's user or root, or, in a folder
// that only its owner may write to, that owner). The pair's own folder is
// refused where others could have made or changed what it holds:
// FolderRefused, with the reason in PairFolderRefusal.
int OpenPairFolder(const Text& DataPath);
void ClosePair();  // the open file, if any, and the folder; never fails

constexpr int FolderRefused = -2;
enum class FolderRefusalReason : uint8_t {
  OthersMayWrite,  // anyone may write to the folder, and its sticky bit is not set
  OthersFolder,    // another user's folder in a folder that others may write to
  OthersLink,      // a link on the way that another user put into a folder others may write to
};
struct FolderRefusal {
  FolderRefusalReason Reason = FolderRefusalReason::OthersMayWrite;
  Text Folder;  // the folder as DataPath names it, up to and with the one refused
};
const FolderRefusal& PairFolderRefusal();

// What stands at a name, looked at without opening it.
struct FileFacts {
  bool Exists = false;
  bool Others = false;            // another user's, in a folder others may write to
  bool Plain = false;             // a regular file (or a link that may be followed to one)
  bool Link = false;              // a link the run may follow (its own), to whatever: an erase takes the link
  bool ReadOnly = false;          // no write permission for anybody
  int64_t Size = 0;               // of a plain file
  uint64_t Identity[2] = {0, 0};  // the file itself, the same through every name that links it
};
// 0 with the facts, or the stop number of a look that failed; a missing
// name is 0 with Exists false.
int LookAtFile(PairName name, FileFacts& facts);
bool SameFile(const FileFacts& a, const FileFacts& b);

// A failing open may leave the file open: ClosePair closes it.
int OpenExistingFile(PairName name);    // for reading and writing
int OpenFileForReading(PairName name);  // for a reader that writes nothing: a read-only file opens too
int CreateNewFile(PairName name);       // the name as given, exclusive: anything there refuses (AccessDenied)
// The file just created takes the owner and the mode of the file at a name
// of the pair (where the platform has them, and as far as the run may give
// them): a save leaves the pair as its owner had it. Nothing there, or
// nothing of the run's own: nothing.
int TakeOwnerAndModeOf(PairName name);
int EraseFile(PairName name);
int RenameDatToBak();  // never replaces: a HOURS.BAK in any case refuses
// HOURS.BAK becomes a second name of HOURS.DAT, which stays where it is:
// NotSupported where the file system has no such links (then RenameDatToBak).
constexpr int NotSupported = -3;
int LinkDatToBak();
// HOURS.NEW takes the name of HOURS.DAT or HOURS.BAK, in one step: a file
// of the run's own at that name is replaced, so the name is never missing;
// another user's is never replaced (AccessDenied).
int MoveNewTo(PairName target);
// Reads the first 20 bytes; count tells how many came (ShortRead when fewer).
int ReadRecordBytes(HoursRecordBytes& bytes, int& count);
int WriteRecordBytes(const HoursRecordBytes& bytes);
// Any bytes at an offset of the open file, for HOURS.RUN.
int ReadBytesAt(int64_t offset, uint8_t* bytes, int size, int& count);
int WriteBytesAt(int64_t offset, const uint8_t* bytes, int size);
int CloseFile(bool written);
// Appends bytes to a file of the pair in one write, the file made (with
// nothing in it) where there is none: the log. Another user's, or what is no
// file, is never written (AccessDenied). Durable when it returns.
int AppendToFile(PairName name, const uint8_t* bytes, int size);

// Whether the last open of a file for reading and writing found a file
// system that may not be written (read-only), and opened it for reading
// instead: a run that only reads goes on, and a save then stops with 150.
bool PairOnReadOnlyDisk();

// The lock that serialises runs on one pair, for the moments its files are
// read and written; only who may write the pair can take it. One try, no
// wait: 0 when held, PairBusy when another run holds it, or a stop number
// when no lock can be had at all, in which case the run goes on without one.
// Where the folder's own lock cannot be used (it cannot be made there, or
// another user could take it too), the run's user's own lock for that
// folder serialises the runs of that user. It outlasts ClosePair; it goes
// with UnlockPair, and with the end of the process.
constexpr int PairBusy = -1;
int TryLockPair();
void UnlockPair();
bool PairLocked();  // held by this run
