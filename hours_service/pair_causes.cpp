#include "pair_causes.h"

PairCause CauseOfUnopenedPair(const PairLook& look) {
  using Entry = PairLook::Entry;
  if (look.Folder == Entry::Absent) return PairCause::FolderMissing;
  if (look.Folder != Entry::Folder) return PairCause::NotAFolder;
  if (look.Dat == Entry::Absent) {
    if (look.Bak == Entry::File) return PairCause::OnlyBak;
    if (look.New == Entry::File) return PairCause::OnlyNew;
    if (look.Bak == Entry::Absent && look.New == Entry::Absent) return PairCause::PairMissing;
    return PairCause::Unknown;  // something that is no file at HOURS.BAK or HOURS.NEW
  }
  if (look.Dat != Entry::File) return PairCause::DatNotAFile;
  switch (look.DatOpen) {
    case PairLook::Open::Held:
      return PairCause::DatHeld;
    case PairLook::Open::Denied:
      return look.DatReadOnly ? PairCause::DatReadOnly : PairCause::DatDenied;
    case PairLook::Open::Failed:
      return PairCause::Unknown;
    case PairLook::Open::Opened:
      break;
  }
  return look.Bak == Entry::Absent ? PairCause::OnlyDat : PairCause::OpensNow;
}
