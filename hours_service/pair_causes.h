#pragma once
// Why onoff could not open HOURS.DAT (its exit code 2), as the service
// finds out by itself from the data folder, so that its advice follows the
// cause: new_data, which starts the count from 0, only where no file of the
// pair is there at all. Pure, so that the table is proved on every
// platform; pair_look_windows.cpp looks at the folder.
//
//   what the folder holds                           cause         advice
//   no folder at the DataPath                       FolderMissing configure creates it and the pair
//   something else at it (a file)                   NotAFolder    the path is wrong
//   none of HOURS.DAT, HOURS.BAK, HOURS.NEW         PairMissing   new_data
//   HOURS.BAK, no HOURS.DAT (a save cut, or the     OnlyBak       HOURS.BAK copied to HOURS.DAT
//     file removed)
//   HOURS.NEW alone (a save cut after its first     OnlyNew       HOURS.NEW copied to both
//     step)
//   no file at HOURS.DAT but a folder or a device   DatNotAFile   that thing moved away
//   HOURS.DAT, which another program holds open     DatHeld       wait for that program
//   HOURS.DAT with the read-only attribute          DatReadOnly   attrib -r
//   HOURS.DAT that the service may not open         DatDenied     icacls /reset
//   HOURS.DAT, no HOURS.BAK                         OnlyDat       HOURS.DAT copied to HOURS.BAK
//   HOURS.DAT and HOURS.BAK, opened now             OpensNow      whatever it was has passed
//   any other refusal (its error number)            Unknown       the error number
//
// The rows are taken in order: a cut save is told before a HOURS.DAT that
// happens to be held, and HOURS.BAK is looked at only once HOURS.DAT opens.

#include <cstdint>

enum class PairCause : uint8_t {
  Unknown,
  FolderMissing,
  NotAFolder,
  PairMissing,
  OnlyBak,
  OnlyNew,
  DatNotAFile,
  DatHeld,
  DatReadOnly,
  DatDenied,
  OnlyDat,
  OpensNow,
};

struct PairLook {
  enum class Entry : uint8_t { Absent, File, Folder, Other };  // Other: a device, a link, what cannot be looked at
  enum class Open : uint8_t { Opened, Held, Denied, Failed };  // HOURS.DAT opened for reading and writing
  Entry Folder = Entry::Absent;
  Entry Dat = Entry::Absent;
  Entry Bak = Entry::Absent;
  Entry New = Entry::Absent;
  Open DatOpen = Open::Failed;
  bool DatReadOnly = false;  // its read-only attribute
  uint32_t DatError = 0;     // the system's error number when the open failed
};

PairCause CauseOfUnopenedPair(const PairLook& look);

// Whether no file of the pair, nor of a save under way, is there: the one
// case where creating the pair anew loses nothing.
inline bool NothingOfThePair(PairCause cause) {
  return cause == PairCause::FolderMissing || cause == PairCause::PairMissing;
}
