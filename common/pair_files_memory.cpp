// The pair's file calls in memory (pair_files_memory.h), with the rules of
// the real ones that the operations above rely on: an exclusive create, a
// rename to HOURS.BAK that never replaces, HOURS.NEW moved over the run's own
// file, a read-only file never opened for writing nor erased, another
// user's file never touched, and what is durable when: a written file's
// bytes at its close, and the folder's names after every create (at the
// written file's close), erase, rename and link.

#include "pair_files_memory.h"

#include <map>

#include "stop_numbers.h"

namespace {

// Now is what the calls read and write; Disk is what a power cut leaves. Bytes pass from Now to
// Disk in CloseFile and AppendToFile, and back in CutThePower.
struct File {
  MemoryBytes Now, Disk;
  bool ReadOnly = false, Others = false, Plain = true;
};

// Names lead to files by id, so two names with one id are a hard link. Ids start at 1 and are not
// reused, which leaves 0 free to mean no file.
struct MemoryFolder {
  std::map<int, File> Files;          // by identity, as inodes
  std::map<PairName, int> Names;      // what the programs see
  std::map<PairName, int> DiskNames;  // what the disk holds
  int NextId = 1;
  bool Open = false;  // the folder
  int OpenFile = 0;   // the file open, 0: none
  bool Written = false;
  bool ForWriting = false;
  int64_t Position = 0;
  bool Locked = false;
  bool LockElsewhere = false;
  bool WithoutLinks = false;
  int Calls = 0;
  // FailAt and CutAt are absolute values of Calls, with 0 for none.
  int FailAt = 0, FailNumber = 0;
  int CutAt = 0;
  FolderRefusal Refusal;
};

MemoryFolder Folder;

// Every call passes here first: the power cut, or the fault, at its count.
bool Faulted(int& number) {
  // Counted before the comparison, and before the call does anything: with 7 calls made, a cut set
  // before call 1 stands at 8, and the next call throws with the folder untouched.
  ++Folder.Calls;
  if (Folder.CutAt != 0 && Folder.Calls == Folder.CutAt) throw MemoryPowerCut{};
  if (Folder.FailAt != 0 && Folder.Calls == Folder.FailAt) {
    number = Folder.FailNumber;
    return true;
  }
  return false;
}

// A macro, since it has to return from the file call itself. Calls without it are neither counted
// nor able to fail.
#define FAULT_POINT()                     \
  do {                                    \
    int faulted = 0;                      \
    if (Faulted(faulted)) return faulted; \
  } while (false)

// The pointer stays good while other files are added, as a std::map does not move its elements; it
// ends when DropUnnamed erases the file.
File* At(PairName name) {
  auto it = Folder.Names.find(name);
  return it == Folder.Names.end() ? nullptr : &Folder.Files[it->second];
}

// Takes all the names at once, so a file created but not yet closed gets its name on the disk too
// if another call syncs first; its Disk bytes are still empty then.
void SyncFolder() { Folder.DiskNames = Folder.Names; }

// A file that no name holds any more, on the disk or now, is gone.
void DropUnnamed() {
  for (auto it = Folder.Files.begin(); it != Folder.Files.end();) {
    bool named = false;
    for (const auto& [name, id] : Folder.Names) named = named || id == it->first;
    for (const auto& [name, id] : Folder.DiskNames) named = named || id == it->first;
    it = named ? std::next(it) : Folder.Files.erase(it);
  }
}

// Refusals come before any change, so a failed open leaves the open file and its position as they
// were.
int OpenAt(PairName name, bool forWriting) {
  File* f = At(name);
  if (!f) return FileNotFound;
  if (f->Others || !f->Plain) return AccessDenied;
  if (forWriting && f->ReadOnly) return AccessDenied;
  Folder.OpenFile = Folder.Names[name];
  Folder.ForWriting = forWriting;
  Folder.Written = false;
  Folder.Position = 0;
  return 0;
}

}  // namespace

// --- what tests set and look at ---

void ResetMemoryPair() { Folder = MemoryFolder{}; }

// On the disk at once and not counted as a call. The file gets a new id even where the name was
// taken, so a second name of the old file keeps the old bytes.
void PutMemoryFile(PairName name, const MemoryFileOnDisk& file) {
  int id = Folder.NextId++;
  File& f = Folder.Files[id];
  f.Now = f.Disk = file.Bytes;
  f.ReadOnly = file.ReadOnly;
  f.Others = file.Others;
  f.Plain = file.Plain;
  Folder.Names[name] = id;
  Folder.DiskNames[name] = id;
  DropUnnamed();
}

void PutMemoryFile(PairName name, const MemoryBytes& bytes) { PutMemoryFile(name, MemoryFileOnDisk{bytes}); }

std::optional<MemoryBytes> MemoryFile(PairName name) {
  File* f = At(name);
  if (!f) return std::nullopt;
  return f->Now;
}

bool MemorySameFile(PairName a, PairName b) {
  // The counts are checked first because operator[] would add a missing name, with id 0.
  return Folder.Names.count(a) && Folder.Names.count(b) && Folder.Names[a] == Folder.Names[b];
}

int MemoryCalls() { return Folder.Calls; }

void FailMemoryCall(int call, int number) {
  // Counted from now: after 3 calls, call 2 sets FailAt to 5. Only that call fails; the ones after
  // it go through.
  Folder.FailAt = call == 0 ? 0 : Folder.Calls + call;
  Folder.FailNumber = number;
}

void CutMemoryPowerBefore(int call) { Folder.CutAt = call == 0 ? 0 : Folder.Calls + call; }

// The names go back first, so that DropUnnamed also removes files whose names never reached the
// disk. The pending cut and fault are cleared, or they could strike the load that follows; Calls
// runs on.
void CutThePower() {
  Folder.Names = Folder.DiskNames;
  for (auto& [id, f] : Folder.Files) f.Now = f.Disk;
  DropUnnamed();
  Folder.Open = false;
  Folder.OpenFile = 0;
  Folder.Locked = false;
  Folder.CutAt = 0;
  Folder.FailAt = 0;
}

void MemoryWithoutLinks(bool without) { Folder.WithoutLinks = without; }

void MemoryLockHeldElsewhere(bool held) { Folder.LockElsewhere = held; }

// --- the file calls ---

int OpenPairFolder(const Text& DataPath) {
  // Closed before the fault point, so a failed open leaves no earlier folder open.
  ClosePair();
  FAULT_POINT();
  if (DataPath.Cut || DataPath.View().find("missing/") != std::string_view::npos) return PathNotFound;
  Folder.Open = true;
  return 0;
}

// Makes nothing durable: bytes written without a CloseFile(true) stay in Now only. The lock is
// kept.
void ClosePair() {
  Folder.OpenFile = 0;
  Folder.Open = false;
}

const FolderRefusal& PairFolderRefusal() { return Folder.Refusal; }

int LookAtFile(PairName name, FileFacts& facts) {
  // Cleared before the fault point, so a failed look leaves no old facts with the caller.
  facts = FileFacts{};
  FAULT_POINT();
  File* f = At(name);
  if (!f) return 0;
  facts.Exists = true;
  facts.Others = f->Others;
  // Another user's file, or what is no plain file, shows no size or identity, so SameFile never
  // matches it.
  if (f->Others || !f->Plain) return 0;
  facts.Plain = true;
  facts.ReadOnly = f->ReadOnly;
  facts.Size = static_cast<int64_t>(f->Now.size());
  facts.Identity[1] = static_cast<uint64_t>(Folder.Names[name]);
  return 0;
}

bool SameFile(const FileFacts& a, const FileFacts& b) {
  return a.Plain && b.Plain && a.Identity[1] != 0 && a.Identity[1] == b.Identity[1];
}

int OpenExistingFile(PairName name) {
  FAULT_POINT();
  return OpenAt(name, true);
}

int OpenFileForReading(PairName name) {
  FAULT_POINT();
  return OpenAt(name, false);
}

int CreateNewFile(PairName name) {
  FAULT_POINT();
  if (At(name)) return AccessDenied;
  int id = Folder.NextId++;
  Folder.Files[id] = File{};
  Folder.Names[name] = id;  // on the disk at the close's sync of the folder
  Folder.OpenFile = id;
  Folder.ForWriting = true;
  Folder.Written = false;
  Folder.Position = 0;
  return 0;
}

int TakeOwnerAndModeOf(PairName) { return 0; }

int EraseFile(PairName name) {
  FAULT_POINT();
  File* f = At(name);
  if (!f) return FileNotFound;
  // Read-only refuses here, but not in MoveNewTo, which replaces such a file.
  if (f->Others || !f->Plain || f->ReadOnly) return AccessDenied;
  Folder.Names.erase(name);
  SyncFolder();
  DropUnnamed();
  return 0;
}

int RenameDatToBak() {
  FAULT_POINT();
  File* f = At(PairName::Dat);
  if (!f) return FileNotFound;
  if (f->Others || !f->Plain) return AccessDenied;
  if (At(PairName::Bak)) return AccessDenied;
  Folder.Names[PairName::Bak] = Folder.Names[PairName::Dat];
  Folder.Names.erase(PairName::Dat);
  SyncFolder();
  return 0;
}

int LinkDatToBak() {
  FAULT_POINT();
  if (Folder.WithoutLinks) return NotSupported;
  File* f = At(PairName::Dat);
  if (!f) return FileNotFound;
  if (f->Others || !f->Plain) return AccessDenied;
  if (At(PairName::Bak)) return AccessDenied;
  // Both names now hold one id. If that is 1 and HOURS.NEW is 3, MoveNewTo(Dat) leaves HOURS.DAT
  // at 3 and HOURS.BAK at 1, the old record, with no moment without a HOURS.DAT.
  Folder.Names[PairName::Bak] = Folder.Names[PairName::Dat];
  SyncFolder();
  return 0;
}

int MoveNewTo(PairName target) {
  FAULT_POINT();
  File* source = At(PairName::New);
  if (!source) return FileNotFound;
  File* there = At(target);
  if (there && (there->Others || !there->Plain)) return AccessDenied;
  Folder.Names[target] = Folder.Names[PairName::New];
  Folder.Names.erase(PairName::New);
  // Only names become durable here: HOURS.NEW must have been closed as written before, or a cut
  // would leave the target with its older Disk bytes.
  SyncFolder();
  DropUnnamed();
  return 0;
}

int ReadRecordBytes(HoursRecordBytes& bytes, int& count) {
  count = 0;
  FAULT_POINT();
  const MemoryBytes& data = Folder.Files[Folder.OpenFile].Now;
  // Reads on from Position, which an open sets to 0. A file of 12 bytes gives count 12 and
  // ShortRead.
  while (count < HoursRecordSize && static_cast<size_t>(Folder.Position) < data.size())
    bytes[count++] = data[Folder.Position++];
  return count < HoursRecordSize ? ShortRead : 0;
}

int WriteRecordBytes(const HoursRecordBytes& bytes) {
  FAULT_POINT();
  if (!Folder.ForWriting) return DiskFailure;
  MemoryBytes& data = Folder.Files[Folder.OpenFile].Now;
  // The file grows where needed but is never shortened, so bytes past the record stay.
  if (data.size() < static_cast<size_t>(Folder.Position) + bytes.size())
    data.resize(static_cast<size_t>(Folder.Position) + bytes.size());
  for (uint8_t b : bytes) data[Folder.Position++] = b;
  Folder.Written = true;
  return 0;
}

int ReadBytesAt(int64_t offset, uint8_t* bytes, int size, int& count) {
  count = 0;
  FAULT_POINT();
  const MemoryBytes& data = Folder.Files[Folder.OpenFile].Now;
  // Position is neither used nor moved. From a 30-byte file, 8 bytes at offset 24 give count 6 and
  // ShortRead.
  while (count < size && static_cast<size_t>(offset + count) < data.size()) {
    bytes[count] = data[offset + count];
    ++count;
  }
  return count < size ? ShortRead : 0;
}

int WriteBytesAt(int64_t offset, const uint8_t* bytes, int size) {
  FAULT_POINT();
  if (!Folder.ForWriting) return DiskFailure;
  MemoryBytes& data = Folder.Files[Folder.OpenFile].Now;
  // A gap before the offset is filled with zeros: 4 bytes at offset 8 of an empty file make it 12
  // long.
  if (data.size() < static_cast<size_t>(offset + size)) data.resize(static_cast<size_t>(offset + size));
  for (int i = 0; i < size; ++i) data[offset + i] = bytes[i];
  Folder.Written = true;
  return 0;
}

// A written file is made durable, and then its folder (its name), as the
// real close does.
int CloseFile(bool written) {
  if (Folder.OpenFile == 0) return 0;
  int id = Folder.OpenFile;
  // Cleared before the fault point, so a close that fails still leaves no file open, while Disk
  // keeps the bytes it had.
  Folder.OpenFile = 0;
  FAULT_POINT();
  if (written) {
    Folder.Files[id].Disk = Folder.Files[id].Now;
    SyncFolder();
  }
  return 0;
}

int AppendToFile(PairName name, const uint8_t* bytes, int size) {
  FAULT_POINT();
  File* f = At(name);
  if (f && (f->Others || !f->Plain || f->ReadOnly)) return AccessDenied;
  if (!f) {
    int id = Folder.NextId++;
    Folder.Files[id] = File{};
    Folder.Names[name] = id;
    f = &Folder.Files[id];
  }
  // Bytes and name become durable in the same call, and the open file and its position are not
  // touched.
  f->Now.insert(f->Now.end(), bytes, bytes + size);
  f->Disk = f->Now;
  SyncFolder();
  return 0;
}

bool PairOnReadOnlyDisk() { return false; }

// Needs an open folder, but the lock then outlasts ClosePair, until UnlockPair, a power cut or a
// reset.
int TryLockPair() {
  FAULT_POINT();
  if (!Folder.Open) return PathNotFound;
  if (Folder.LockElsewhere) return PairBusy;
  Folder.Locked = true;
  return 0;
}

void UnlockPair() { Folder.Locked = false; }

bool PairLocked() { return Folder.Locked; }
