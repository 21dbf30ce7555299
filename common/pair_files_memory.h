#pragma once
// The pair's file calls on a folder in memory, for tests: the file layer's
// twin of the scripted console. One folder (every DataPath names it, but
// for one that holds "missing/", which names none) with the pair's files,
// each kept twice: as the program sees it now, and as the disk holds it
// (what was synced: a file's bytes at its close after a write, the folder's
// names at every sync of the folder, as pair_files_posix.cpp syncs them).
// A test can make any call fail with a stop number, or cut the power just
// before it: the run then ends by MemoryPowerCut (thrown), and
// CutThePower() leaves only what the disk held.

#include <cstdint>
#include <optional>
#include <vector>

#include "pair_files.h"

using MemoryBytes = std::vector<uint8_t>;

struct MemoryPowerCut {};  // thrown at the call the power was cut before

struct MemoryFileOnDisk {
  MemoryBytes Bytes;
  bool ReadOnly = false;
  bool Others = false;  // another user's, in a folder others may write to
  bool Plain = true;    // false: a FIFO or a folder at the name
};

// A fresh folder: no files, no faults, links and the lock as on a disk.
void ResetMemoryPair();
// A file on the disk (synced, its name too).
void PutMemoryFile(PairName name, const MemoryFileOnDisk& file);
void PutMemoryFile(PairName name, const MemoryBytes& bytes);
// The bytes at a name as the programs see them now; none where there is none.
std::optional<MemoryBytes> MemoryFile(PairName name);
// Whether two names are one file (a hard link).
bool MemorySameFile(PairName a, PairName b);

// The calls made since the reset (each call of pair_files.h is one).
int MemoryCalls();
// The call-th call from now on fails with number (a stop number, or
// NotSupported), doing nothing; 0: none.
void FailMemoryCall(int call, int number);
// The power goes just before the call-th call from now on: it throws MemoryPowerCut.
void CutMemoryPowerBefore(int call);
// What the disk held is all there is; nothing is open, nothing locked.
void CutThePower();
// A file system without hard links (FAT, some network ones).
void MemoryWithoutLinks(bool without);
// Another run holds the lock.
void MemoryLockHeldElsewhere(bool held);
