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
//   no file at HOURS.DAT but a folder or a device   DatNotAFile   that thing moved away
//   HOURS.DAT, which another program holds open     DatHeld       wait for that program
//   HOURS.DAT with the read-only attribute          DatReadOnly   attrib -r
//   HOURS.DAT that the service may not open         DatDenied     icacls /reset
//   HOURS.DAT, opened now                           OpensNow      whatever it was has passed
//   anything else (what is left of a pair that      Unknown       show_data
//     onoff could not mend), any other refusal
//
// A save cut short is no cause: onoff mends the pair from what the save
// left (HOURS.NEW, or HOURS.BAK) before it reads it.

#include <cstdint>

enum class PairCause : uint8_t {
  Unknown,
  FolderMissing,
  NotAFolder,
  PairMissing,
  DatNotAFile,
  DatHeld,
  DatReadOnly,
  DatDenied,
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
