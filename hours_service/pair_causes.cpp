/*
 * Settles on one cause by asking in order about the folder, the presence of HOURS.DAT and then how
 * its open went; the first answer decides, so fields that were not reached may keep their
 * defaults.
 */
#include "pair_causes.h"

PairCause CauseOfUnopenedPair(const PairLook& look) {
  using Entry = PairLook::Entry;
  if (look.Folder == Entry::Absent) return PairCause::FolderMissing;
  if (look.Folder != Entry::Folder) return PairCause::NotAFolder;
  if (look.Dat == Entry::Absent) {
    if (look.Bak == Entry::Absent && look.New == Entry::Absent) return PairCause::PairMissing;
    return PairCause::Unknown;  // what is left of a pair, and onoff could not mend
  }
  if (look.Dat != Entry::File) return PairCause::DatNotAFile;
  switch (look.DatOpen) {
    case PairLook::Open::Held:
      return PairCause::DatHeld;
    case PairLook::Open::Denied:
      // The attribute counts only after a denied open: a read-only file that is held gives
      // DatHeld.
      return look.DatReadOnly ? PairCause::DatReadOnly : PairCause::DatDenied;
    case PairLook::Open::Failed:
      return PairCause::Unknown;
    case PairLook::Open::Opened:
      break;
  }
  return PairCause::OpensNow;
}
