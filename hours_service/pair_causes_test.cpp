/*
 * Runs a table of looks through CauseOfUnopenedPair, and the cause it gives through
 * NothingOfThePair. The expected cause stands in each row, while the answer on creating a pair is
 * worked out from the row's entries, so that the second function is held to the folder's contents
 * and not to the list of causes.
 */
#include "pair_causes.h"

#include <gtest/gtest.h>

namespace {

using Entry = PairLook::Entry;
using Open = PairLook::Open;
constexpr Entry None = Entry::Absent;
constexpr Entry File = Entry::File;
constexpr Entry Dir = Entry::Folder;
constexpr Entry Odd = Entry::Other;

// Rows fill these by position, and the four entries share one type: two of them swapped would
// still compile.
struct Case {
  Entry Folder, Dat, Bak, New;
  Open DatOpen;
  bool ReadOnly;
  PairCause Cause;
};

// Where HOURS.DAT is no file the open is Failed, the default that a look keeps when no open was
// tried.
const Case Cases[] = {
    {None, None, None, None, Open::Failed, false, PairCause::FolderMissing},
    {File, None, None, None, Open::Failed, false, PairCause::NotAFolder},
    {Odd, None, None, None, Open::Failed, false, PairCause::NotAFolder},
    {Dir, None, None, None, Open::Failed, false, PairCause::PairMissing},
    // What is left of a pair that onoff did not mend: never replaced.
    {Dir, None, File, None, Open::Failed, false, PairCause::Unknown},
    {Dir, None, File, File, Open::Failed, false, PairCause::Unknown},
    {Dir, None, None, File, Open::Failed, false, PairCause::Unknown},
    {Dir, None, Dir, None, Open::Failed, false, PairCause::Unknown},
    {Dir, None, None, Odd, Open::Failed, false, PairCause::Unknown},
    {Dir, Dir, File, None, Open::Failed, false, PairCause::DatNotAFile},
    {Dir, Odd, File, None, Open::Failed, false, PairCause::DatNotAFile},
    // HOURS.DAT there: why it did not open.
    {Dir, File, File, None, Open::Held, false, PairCause::DatHeld},
    {Dir, File, None, None, Open::Held, false, PairCause::DatHeld},
    {Dir, File, File, None, Open::Denied, true, PairCause::DatReadOnly},
    {Dir, File, File, None, Open::Denied, false, PairCause::DatDenied},
    {Dir, File, File, None, Open::Failed, false, PairCause::Unknown},
    {Dir, File, None, None, Open::Opened, false, PairCause::OpensNow},
    {Dir, File, File, None, Open::Opened, false, PairCause::OpensNow},
};

TEST(PairCauses, EachLook) {
  // Counted from 0 in the table's order; EXPECT_EQ goes on after a failure, so one run names every
  // wrong row.
  int row = 0;
  for (const Case& c : Cases) {
    PairLook look;
    look.Folder = c.Folder;
    look.Dat = c.Dat;
    look.Bak = c.Bak;
    look.New = c.New;
    look.DatOpen = c.DatOpen;
    look.DatReadOnly = c.ReadOnly;
    EXPECT_EQ(CauseOfUnopenedPair(look), c.Cause) << "row " << row;
    // Creating a new pair is right only where nothing of one is there.
    bool nothing = c.Dat == None && c.Bak == None && c.New == None && c.Folder != File && c.Folder != Odd;
    // With only HOURS.BAK in the folder the cause is Unknown, and both sides must be false.
    EXPECT_EQ(NothingOfThePair(CauseOfUnopenedPair(look)), nothing) << "row " << row;
    ++row;
  }
}

}  // namespace
