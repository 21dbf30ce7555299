// The pair's file calls on Linux, with the behaviour of the original disk
// operations:
//
//   - "\" and "/" both separate folders; every component of the name is
//     looked up without regard to case (letters A to Z only): the name as
//     given first, without listing the folder, so a folder that may be
//     passed but not listed works whenever the name is right; otherwise the
//     smallest of the names that differ only in case. In a folder that
//     other users may write to, an entry of another user (neither the run's
//     user nor root) may have been planted there to be taken for the one
//     meant: it is taken only where its name is exactly the one given; a
//     file that does not exist yet is created with the name as given, in
//     the folder found;
//   - the folders on the way are walked one at a time, each opened from the
//     one before, and a link among them is followed only where nobody else
//     could have put it there: in a folder that others may write to, only a
//     link of the run's user, of root or of the folder's owner (the kernel's
//     protected-symlinks rule, for every folder and every user); the link's
//     target is walked the same way, up to 40 links;
//   - a folder of another user inside a folder that others may write to
//     could have been made there first, to catch the pair: it is refused, and
//     so is a pair folder that anyone may write to without the sticky bit
//     (anyone could swap its files);
//   - a file without any write permission bit is read-only for everybody,
//     root included: opening it for writing, creating over it and erasing it
//     are refused (5); renaming it, or putting HOURS.NEW in its place, is
//     allowed;
//   - a missing folder, or a file where a folder is expected, is "path not
//     found" (3);
//   - a rename to HOURS.BAK never replaces an existing file (5): renameat2
//     with RENAME_NOREPLACE, and where the file system has no such rename a
//     look first. HOURS.NEW takes the place of the run's own HOURS.DAT or
//     HOURS.BAK in one rename, so that name is never missing;
//   - a written file is synced before it is closed, and its folder after
//     every create, rename, link and erase, since ONOFF OFF runs just before
//     the power goes.
//
// Names that are not plain files never hold a run up: the kind of what is
// at a name is looked at before it is opened, and the open itself never
// waits (O_NONBLOCK, then cleared), so a FIFO, a socket, a device or a
// folder is refused (5) without a byte read or written. A symbolic link at
// a name of the pair is followed only when it cannot have been planted by
// somebody else: when it belongs to the user of the run or to root, or to
// the owner of a folder that nobody else may write to.
//
// The lock of the pair is flock() on a lock file of its own beside it,
// HOURS.LCK (the leaf of HOURS.DAT with LCK), empty, made by the first run
// that locks and only ever opened for reading and writing. Only who may open
// it can take the lock, and it is used only where nobody else can: a
// regular file of the run's user, of root or of the owner of a folder
// nobody else may write to, with no permission for its group or others.
// Root makes it for the folder's owner, so that the owner's own runs can
// take it too. Where it cannot be used (another user's, planted in a folder
// others may write to, opened up with chmod, or a folder where none can be
// made), the lock is a file of the run's user's own runtime folder, named
// after the folder's device and inode: a user who may not write the pair can
// never hold its runs up, and two runs of one user are serialised whatever
// others planted.
// No memory is allocated: names live in fixed buffers of PATH_MAX.

#include "pair_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>  // renameat, renameat2
#include <cstdlib>
#include <cstring>

#include "pair_files_posix.h"
#include "stop_numbers.h"

int StopNumberForErrno(int errnoValue) {
  switch (errnoValue) {
    case ENOENT:
      return FileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return PathNotFound;
    case EMFILE:
    case ENFILE:
      return TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
    case ETXTBSY:
    case EBUSY:
      return AccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return ShortWrite;  // the disk is full: the write could not be completed
    case EROFS:
      return WriteProtected;
    case EIO:
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return DriveNotReady;
    default:
      return DiskFailure;
  }
}

namespace {

// The descriptors of the pair: its folder, at most one file, and the lock
// file while the lock is held.
struct PosixPair {
  int Dir = -1;
  int File = -1;
  int Lock = -1;     // the lock file, open and locked while the lock is held
  int OwnLock = -1;  // the run's user's own lock of the folder, where the folder's cannot be used
  bool ReadOnlyDisk = false;
  struct stat DirStat {};
  char DatName[NAME_MAX + 1] = {};  // the leaf names as given (after the last separator)
  char BakName[NAME_MAX + 1] = {};
  char NewName[NAME_MAX + 1] = {};
  char RunName[NAME_MAX + 1] = {};
  char LogName[NAME_MAX + 1] = {};
  char LockName[NAME_MAX + 1] = {};
  FolderRefusal Refusal;
};

PosixPair Pair;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool SameIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (UpCase(*a) != UpCase(*b)) return false;
  return *a == *b;
}

bool IsReadOnly(const struct stat& st) { return (st.st_mode & 0222) == 0; }

const char* LeafName(PairName name) {
  switch (name) {
    case PairName::Dat:
      return Pair.DatName;
    case PairName::Bak:
      return Pair.BakName;
    case PairName::New:
      return Pair.NewName;
    case PairName::Run:
      return Pair.RunName;
    case PairName::Log:
      break;
  }
  return Pair.LogName;
}

bool OthersMayWrite(const struct stat& folder) { return (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

bool OwnedByRunOrRoot(const struct stat& entry) { return entry.st_uid == geteuid() || entry.st_uid == 0; }

// Could another user have put this entry into the folder, to be taken for
// the one meant? In a folder that others may write to, everything that is
// neither the run's user's nor root's.
bool MayBePlanted(const struct stat& entry, const struct stat& folder) {
  return OthersMayWrite(folder) && !OwnedByRunOrRoot(entry);
}

// Finds the entry of dirFd (whose folder is dirStat) that is called name,
// ignoring case, copied to found (NAME_MAX + 1 bytes): the name as given
// when it exists and cannot have been planted, without listing the folder;
// otherwise the smallest of the names that differ only in case and cannot
// have been planted; otherwise the name as given, whoever made it. A
// folder that the run may pass but not list has no other names it could
// see. Gives 0, FileNotFound, or the error number.
int FindEntry(int dirFd, const struct stat& dirStat, const char* name, char* found) {
  struct stat st;
  bool given = fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (!given && errno != ENOENT) return StopNumberForErrno(errno);
  if (given && !MayBePlanted(st, dirStat)) {
    std::strcpy(found, name);
    return 0;
  }
  bool any = false;
  // The pair's own folder is open for reading and lists itself; a folder
  // on the way is only passed, and needs an opening of its own for a list.
  int listFd = dirFd;
  if (lseek(dirFd, 0, SEEK_SET) < 0) {
    do listFd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (listFd < 0 && errno == EINTR);
    if (listFd < 0 && errno != EACCES) return StopNumberForErrno(errno);
  }
  alignas(struct dirent64) char buffer[4096];
  while (listFd >= 0) {
    ssize_t n = getdents64(listFd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int number = StopNumberForErrno(errno);
      if (listFd != dirFd) close(listFd);
      return number;
    }
    if (n == 0) break;
    for (ssize_t at = 0; at < n;) {
      const struct dirent64* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
      at += entry->d_reclen;
      if (!SameIgnoringCase(entry->d_name, name)) continue;
      if (given && std::strcmp(entry->d_name, name) == 0) continue;  // looked at already
      if (any && std::strcmp(entry->d_name, found) >= 0) continue;
      if (fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) continue;  // gone since the list was read
        int number = StopNumberForErrno(errno);
        if (listFd != dirFd) close(listFd);
        return number;
      }
      if (MayBePlanted(st, dirStat)) continue;
      std::strcpy(found, entry->d_name);
      any = true;
    }
  }
  if (listFd >= 0 && listFd != dirFd) close(listFd);
  if (any) return 0;
  if (!given) return FileNotFound;
  std::strcpy(found, name);
  return 0;
}

// A folder that cannot be reached is "path not found", whatever is missing.
int DirectoryErrorNumber(int errnoValue) {
  return errnoValue == ENOENT ? PathNotFound : StopNumberForErrno(errnoValue);
}

// --- the walk to the pair's folder ---

// The components still to walk, the next on top: those of DataPath's folder
// part, and in front of them the target of each link followed. givenEnd is
// where in DataPath the component (or the one whose link it came from)
// ends, for a refusal to name the folder as DataPath spells it.
struct Component {
  const char* Chars;
  int Length;
  int GivenEnd;
};
constexpr int MaxLinks = 40;  // as the kernel follows, before ELOOP
constexpr int MaxComponents = 4096;

struct FolderWalk {
  Component Stack[MaxComponents];
  int Depth = 0;
  char Targets[MaxLinks][PATH_MAX];
  int Links = 0;
  int Fd = -1;  // the folder reached so far, for passing (O_PATH)
  struct stat Stat {};
};

FolderWalk Walk;

// Pushes the components of text (ended at length), last first, so the first
// is on top. backslash: "\" separates too, as in DataPath.
bool PushComponents(const char* text, int length, bool backslash, int givenEnd, bool givenPositions) {
  int end = length;
  while (end > 0) {
    int start = end;
    while (start > 0 && !(text[start - 1] == '/' || (backslash && text[start - 1] == '\\'))) --start;
    if (start < end) {
      if (Walk.Depth == MaxComponents) return false;
      Walk.Stack[Walk.Depth++] = {text + start, end - start, givenPositions ? end : givenEnd};
    }
    end = start - 1;
  }
  return true;
}

void Refuse(FolderRefusalReason reason, const Text& DataPath, int givenEnd) {
  Pair.Refusal.Reason = reason;
  Pair.Refusal.Folder = Text(DataPath.View().substr(0, static_cast<size_t>(givenEnd)));
  // The folder is named with its separator, as a DataPath is given.
  if (givenEnd < DataPath.Length && IsSeparator(DataPath.Chars[givenEnd]))
    Pair.Refusal.Folder.Append(DataPath.Chars[givenEnd]);
}

int StartWalkAt(const char* folder) {
  if (Walk.Fd >= 0) close(Walk.Fd);
  do Walk.Fd = open(folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
  while (Walk.Fd < 0 && errno == EINTR);
  if (Walk.Fd < 0) return DirectoryErrorNumber(errno);
  if (fstat(Walk.Fd, &Walk.Stat) != 0) return StopNumberForErrno(errno);
  return 0;
}

// May a link in the folder walked be followed? In a folder that others may
// write to, anybody could have put it there: only the run's user's, root's
// and the folder owner's are.
bool PathLinkMayBeFollowed(const struct stat& link) {
  if (!OthersMayWrite(Walk.Stat)) return true;
  return OwnedByRunOrRoot(link) || link.st_uid == Walk.Stat.st_uid;
}

// One step of the walk: the component's entry in the folder walked, a
// folder (entered) or a link (its target pushed). Gives 0, FolderRefused,
// or the error number.
int WalkOneComponent(const Component& component, const Text& DataPath) {
  char name[NAME_MAX + 1];
  if (component.Length > NAME_MAX) return StopNumberForErrno(ENAMETOOLONG);
  std::memcpy(name, component.Chars, component.Length);
  name[component.Length] = 0;
  if (std::strcmp(name, ".") == 0) return 0;
  char found[NAME_MAX + 1];
  if (std::strcmp(name, "..") == 0) {
    std::strcpy(found, name);
  } else {
    int result = FindEntry(Walk.Fd, Walk.Stat, name, found);
    if (result == FileNotFound) return PathNotFound;
    if (result != 0) return result;
  }
  struct stat entry;
  if (fstatat(Walk.Fd, found, &entry, AT_SYMLINK_NOFOLLOW) != 0) return DirectoryErrorNumber(errno);
  if (S_ISLNK(entry.st_mode)) {
    if (!PathLinkMayBeFollowed(entry)) {
      Refuse(FolderRefusalReason::OthersLink, DataPath, component.GivenEnd);
      return FolderRefused;
    }
    if (Walk.Links == MaxLinks) return PathNotFound;
    char* target = Walk.Targets[Walk.Links++];
    ssize_t size = readlinkat(Walk.Fd, found, target, PATH_MAX - 1);
    if (size < 0) return DirectoryErrorNumber(errno);
    target[size] = 0;
    if (size == 0) return PathNotFound;
    if (!PushComponents(target, static_cast<int>(size), false, component.GivenEnd, false)) return PathNotFound;
    if (target[0] == '/') return StartWalkAt("/");
    return 0;
  }
  if (!S_ISDIR(entry.st_mode)) return PathNotFound;
  // A folder of another user where others may write could have been made
  // there to catch the pair.
  if (std::strcmp(found, "..") != 0 && MayBePlanted(entry, Walk.Stat)) {
    Refuse(FolderRefusalReason::OthersFolder, DataPath, component.GivenEnd);
    return FolderRefused;
  }
  int fd;
  do fd = openat(Walk.Fd, found, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return DirectoryErrorNumber(errno);
  struct stat opened;
  if (fstat(fd, &opened) != 0) {
    int number = StopNumberForErrno(errno);
    close(fd);
    return number;
  }
  if (!S_ISDIR(opened.st_mode) ||
      (std::strcmp(found, "..") != 0 && (opened.st_dev != entry.st_dev || opened.st_ino != entry.st_ino))) {
    close(fd);
    return PathNotFound;  // swapped between the look and the opening
  }
  close(Walk.Fd);
  Walk.Fd = fd;
  Walk.Stat = opened;
  return 0;
}

// Forms the leaf names from DataPath, walks its folders component by
// component and opens the last one. Gives 0 and the folder's descriptor in
// dirFd, FolderRefused, or the error number.
int FindFolder(const Text& DataPath, int& dirFd) {
  dirFd = -1;
  // A DataPath cut to 255 bytes would name another folder, or another file.
  if (DataPath.Cut) return PathNotFound;
  if (std::memchr(DataPath.Chars, 0, DataPath.Length)) return PathNotFound;  // no system name holds a NUL
  // The full name: DataPath, then the file name; what follows the last
  // separator is the leaf, so "C:\TOOLS" gives the leaf "TOOLSHOURS.DAT".
  char full[TextCapacity + 10];
  std::memcpy(full, DataPath.Chars, DataPath.Length);
  std::memcpy(full + DataPath.Length, "HOURS.DAT", 10);
  int leafStart = 0;
  for (int i = 0; i < DataPath.Length; ++i)
    if (IsSeparator(full[i])) leafStart = i + 1;
  const char* leaf = full + leafStart;
  size_t leafLength = std::strlen(leaf);
  if (leafLength > NAME_MAX) return StopNumberForErrno(ENAMETOOLONG);
  // HOURS.BAK, HOURS.NEW, HOURS.RUN, HOURS.LOG, HOURS.LCK: the leaf with another ending.
  char* names[] = {Pair.DatName, Pair.BakName, Pair.NewName, Pair.RunName, Pair.LogName, Pair.LockName};
  const char* endings[] = {"DAT", "BAK", "NEW", "RUN", "LOG", "LCK"};
  for (int i = 0; i < 6; ++i) {
    std::strcpy(names[i], leaf);
    std::memcpy(names[i] + leafLength - 3, endings[i], 3);
  }

  Walk.Depth = 0;
  Walk.Links = 0;
  if (!PushComponents(full, leafStart, true, 0, true)) return PathNotFound;
  int result = StartWalkAt(leafStart > 0 && IsSeparator(full[0]) ? "/" : ".");
  while (result == 0 && Walk.Depth > 0) result = WalkOneComponent(Walk.Stack[--Walk.Depth], DataPath);
  if (result == 0) {
    do dirFd = openat(Walk.Fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (dirFd < 0 && errno == EINTR);
    if (dirFd < 0) result = DirectoryErrorNumber(errno);
  }
  close(Walk.Fd);
  Walk.Fd = -1;
  if (result != 0) return result;
  // The pair's own folder: one that anyone may write to without the sticky
  // bit lets anyone replace the pair's files.
  struct stat folder;
  if (fstat(dirFd, &folder) != 0) return StopNumberForErrno(errno);
  if ((folder.st_mode & S_IWOTH) && !(folder.st_mode & S_ISVTX)) {
    Refuse(FolderRefusalReason::OthersMayWrite, DataPath, leafStart > 0 ? leafStart - 1 : 0);
    return FolderRefused;
  }
  return 0;
}

int SyncDirectory() {
  // A file system that cannot sync a folder (EINVAL) has nothing to make durable.
  if (fsync(Pair.Dir) != 0 && errno != EINVAL) return StopNumberForErrno(errno);
  return 0;
}

// May a link at a name of the pair be followed, or could another user have
// planted it there?
bool OwnedSafely(const struct stat& entry) {
  if (OwnedByRunOrRoot(entry)) return true;
  return entry.st_uid == Pair.DirStat.st_uid && !OthersMayWrite(Pair.DirStat);
}

bool LinkMayBeFollowed(const struct stat& link) { return OwnedSafely(link); }

// Another user's entry at a name of the pair, in a folder others may write
// to: never read, written, erased or followed.
bool OthersEntry(const struct stat& entry) { return MayBePlanted(entry, Pair.DirStat); }

// Looks at what stands at the found name: a regular file, or a link that
// may be followed to one. Gives 0 with the entry (not followed) in entry and
// the file in file, FileNotFound, or the error number.
int LookAt(const char* found, struct stat& entry, struct stat& file) {
  if (fstatat(Pair.Dir, found, &entry, AT_SYMLINK_NOFOLLOW) != 0) return StopNumberForErrno(errno);
  if (OthersEntry(entry)) return AccessDenied;
  if (S_ISLNK(entry.st_mode)) {
    if (!LinkMayBeFollowed(entry)) return AccessDenied;
    if (fstatat(Pair.Dir, found, &file, 0) != 0) return StopNumberForErrno(errno);
  } else {
    file = entry;
  }
  return S_ISREG(file.st_mode) ? 0 : AccessDenied;
}

bool SameStatFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Opens the regular file looked at, without waiting and without following
// anything but the link looked at, and makes sure it is still that file.
int OpenLookedAt(const char* found, const struct stat& entry, const struct stat& file, int flags) {
  bool link = S_ISLNK(entry.st_mode);
  int fd;
  do fd = openat(Pair.Dir, found, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (link ? 0 : O_NOFOLLOW));
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno == ELOOP ? AccessDenied : StopNumberForErrno(errno);
  Pair.File = fd;
  struct stat opened, again;
  if (fstat(fd, &opened) != 0) return StopNumberForErrno(errno);
  if (!S_ISREG(opened.st_mode) || !SameStatFile(opened, file)) return AccessDenied;
  // A link swapped for another between the look and the open is refused too.
  if (link) {
    if (fstatat(Pair.Dir, found, &again, AT_SYMLINK_NOFOLLOW) != 0) return StopNumberForErrno(errno);
    if (!SameStatFile(again, entry)) return AccessDenied;
  }
  // From now on reads and writes wait as they do on any file (an append
  // stays one).
  if (fcntl(fd, F_SETFL, flags & O_APPEND) != 0) return StopNumberForErrno(errno);
  return 0;
}

// An entry found, looked at and opened; one to be written only if it is not
// read-only. A file that cannot be looked at is not opened: the look is what
// keeps a read-only file (for root too) from being written.
int OpenEntry(const char* found, int flags) {
  struct stat entry, file;
  int result = LookAt(found, entry, file);
  if (result != 0) return result;
  if ((flags & O_ACCMODE) != O_RDONLY && IsReadOnly(file)) return AccessDenied;
  return OpenLookedAt(found, entry, file, flags);
}

int OpenFound(PairName name, int flags) {
  char found[NAME_MAX + 1];
  int result = FindEntry(Pair.Dir, Pair.DirStat, LeafName(name), found);
  return result != 0 ? result : OpenEntry(found, flags);
}

// The entry itself, not followed, for an erase or a rename: a regular file,
// or a link that may be followed (the link is what goes).
int LookAtEntry(const char* found, struct stat& entry) {
  if (fstatat(Pair.Dir, found, &entry, AT_SYMLINK_NOFOLLOW) != 0) return StopNumberForErrno(errno);
  if (OthersEntry(entry)) return AccessDenied;
  if (S_ISLNK(entry.st_mode)) return LinkMayBeFollowed(entry) ? 0 : AccessDenied;
  if (!S_ISREG(entry.st_mode)) return AccessDenied;
  return 0;
}

int WriteAll(int fd, const uint8_t* bytes, size_t size, off_t offset) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = offset < 0 ? write(fd, bytes + done, size - done)
                           : pwrite(fd, bytes + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return StopNumberForErrno(errno);
    }
    if (n == 0) return ShortWrite;
    done += static_cast<size_t>(n);
  }
  return 0;
}

int ReadAll(int fd, uint8_t* bytes, int size, off_t offset, int& count) {
  count = 0;
  while (count < size) {
    ssize_t n = offset < 0 ? read(fd, bytes + count, static_cast<size_t>(size - count))
                           : pread(fd, bytes + count, static_cast<size_t>(size - count), offset + count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return StopNumberForErrno(errno);
    }
    if (n == 0) return ShortRead;
    count += static_cast<int>(n);
  }
  return 0;
}

}  // namespace

int OpenPairFolder(const Text& DataPath) {
  ClosePair();
  Pair.ReadOnlyDisk = false;
  int result = FindFolder(DataPath, Pair.Dir);
  if (result == 0 && fstat(Pair.Dir, &Pair.DirStat) != 0) result = StopNumberForErrno(errno);
  if (result != 0) ClosePair();
  return result;
}

const FolderRefusal& PairFolderRefusal() { return Pair.Refusal; }

void ClosePair() {
  if (Pair.File >= 0) close(Pair.File);
  if (Pair.Dir >= 0) close(Pair.Dir);
  Pair.File = Pair.Dir = -1;
}

int LookAtFile(PairName name, FileFacts& facts) {
  facts = FileFacts{};
  char found[NAME_MAX + 1];
  int result = FindEntry(Pair.Dir, Pair.DirStat, LeafName(name), found);
  if (result == FileNotFound) return 0;
  if (result != 0) return result;
  struct stat entry;
  if (fstatat(Pair.Dir, found, &entry, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return 0;
    return StopNumberForErrno(errno);
  }
  facts.Exists = true;
  if (OthersEntry(entry)) {
    facts.Others = true;
    return 0;
  }
  struct stat file = entry;
  if (S_ISLNK(entry.st_mode)) {
    // A link that may not be followed, or leads nowhere, is no file of the pair.
    if (!LinkMayBeFollowed(entry)) return 0;
    facts.Link = true;
    if (fstatat(Pair.Dir, found, &file, 0) != 0) return 0;
  }
  if (!S_ISREG(file.st_mode)) return 0;
  facts.Plain = true;
  facts.ReadOnly = IsReadOnly(file);
  facts.Size = file.st_size;
  facts.Identity[0] = file.st_dev;
  facts.Identity[1] = file.st_ino;
  return 0;
}

bool SameFile(const FileFacts& a, const FileFacts& b) {
  return a.Plain && b.Plain && a.Identity[0] == b.Identity[0] && a.Identity[1] == b.Identity[1];
}

// A file system that may not be written is read for a run that only reads:
// the first write of a save then stops with 150.
int OpenExistingFile(PairName name) {
  int result = OpenFound(name, O_RDWR);
  if (result == WriteProtected) {
    if (Pair.File >= 0) close(Pair.File);  // the file alone: the folder stays open
    Pair.File = -1;
    result = OpenFound(name, O_RDONLY);
    if (result == 0) Pair.ReadOnlyDisk = true;
  }
  return result;
}

int OpenFileForReading(PairName name) { return OpenFound(name, O_RDONLY); }

bool PairOnReadOnlyDisk() { return Pair.ReadOnlyDisk; }

// The name as given, exclusively: an entry of that very name refuses. A
// name that differs only in case (which no disk of the programs' origin
// could hold) stays beside it; the exact name is what a load finds first.
int CreateNewFile(PairName name) {
  int fd;
  do fd = openat(Pair.Dir, LeafName(name), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return StopNumberForErrno(errno);  // EEXIST: something came meanwhile
  Pair.File = fd;
  return 0;
}

int TakeOwnerAndModeOf(PairName name) {
  if (Pair.File < 0) return 0;
  char found[NAME_MAX + 1];
  int result = FindEntry(Pair.Dir, Pair.DirStat, LeafName(name), found);
  if (result == FileNotFound) return 0;
  if (result != 0) return result;
  struct stat entry;
  if (fstatat(Pair.Dir, found, &entry, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? 0 : StopNumberForErrno(errno);
  // Nothing of the run's own to take after (another user's file, a link, a
  // device): the new file keeps what it was made with.
  if (!S_ISREG(entry.st_mode) || OthersEntry(entry)) return 0;
  // Root writing a user's pair gives the files back to that user. A file
  // system that lets root give nothing away (a share that maps root to
  // nobody) keeps the file root's: the record still goes in.
  if (geteuid() == 0 && (entry.st_uid != 0 || entry.st_gid != 0)) (void)fchown(Pair.File, entry.st_uid, entry.st_gid);
  if (fchmod(Pair.File, entry.st_mode & 07777) != 0) return StopNumberForErrno(errno);
  return 0;
}

int EraseFile(PairName name) {
  char found[NAME_MAX + 1];
  int result = FindEntry(Pair.Dir, Pair.DirStat, LeafName(name), found);
  if (result != 0) return result;
  struct stat entry;
  result = LookAtEntry(found, entry);
  if (result != 0) return result;
  if (IsReadOnly(entry) && !S_ISLNK(entry.st_mode)) return AccessDenied;
  if (unlinkat(Pair.Dir, found, 0) != 0) return StopNumberForErrno(errno);
  return SyncDirectory();
}

int RenameDatToBak() {
  char found[NAME_MAX + 1];
  int result = FindEntry(Pair.Dir, Pair.DirStat, Pair.DatName, found);
  if (result != 0) return result;
  struct stat entry;
  result = LookAtEntry(found, entry);
  if (result != 0) return result;
  char existing[NAME_MAX + 1];
  result = FindEntry(Pair.Dir, Pair.DirStat, Pair.BakName, existing);
  if (result == 0) return AccessDenied;  // the new name is taken, in whatever case
  if (result != FileNotFound) return result;
  if (renameat2(Pair.Dir, found, Pair.Dir, Pair.BakName, RENAME_NOREPLACE) != 0) {
    // A file system without the flag: the look above has to do.
    if (errno != EINVAL && errno != ENOSYS) return StopNumberForErrno(errno);
    if (renameat(Pair.Dir, found, Pair.Dir, Pair.BakName) != 0) return StopNumberForErrno(errno);
  }
  return SyncDirectory();
}

// HOURS.BAK as a second name of the file of HOURS.DAT: the file itself, never
// what a link at HOURS.DAT points to (that is linked, as a rename would move
// the link). A name taken meanwhile refuses.
int LinkDatToBak() {
  char found[NAME_MAX + 1];
  int result = FindEntry(Pair.Dir, Pair.DirStat, Pair.DatName, found);
  if (result != 0) return result;
  struct stat entry;
  result = LookAtEntry(found, entry);
  if (result != 0) return result;
  char existing[NAME_MAX + 1];
  result = FindEntry(Pair.Dir, Pair.DirStat, Pair.BakName, existing);
  if (result == 0) return AccessDenied;
  if (result != FileNotFound) return result;
  if (linkat(Pair.Dir, found, Pair.Dir, Pair.BakName, 0) != 0) {
    // File systems without links (FAT, some network ones) and a file with
    // all the links it may have: the rename does it instead.
    if (errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK || errno == ENOSYS || errno == ENOSPC ||
        errno == EDQUOT)
      return NotSupported;
    return StopNumberForErrno(errno);
  }
  return SyncDirectory();
}

int MoveNewTo(PairName target) {
  char source[NAME_MAX + 1];
  int result = FindEntry(Pair.Dir, Pair.DirStat, Pair.NewName, source);
  if (result != 0) return result;
  struct stat entry;
  result = LookAtEntry(source, entry);
  if (result != 0) return result;
  if (S_ISLNK(entry.st_mode)) return AccessDenied;  // HOURS.NEW is made by a save, never a link
  // The run's own file at the target is replaced in the same step; another
  // user's, or what is no file, never.
  char existing[NAME_MAX + 1];
  const char* to = LeafName(target);
  result = FindEntry(Pair.Dir, Pair.DirStat, to, existing);
  if (result == 0) {
    struct stat there;
    result = LookAtEntry(existing, there);
    if (result != 0) return result;
    to = existing;
  } else if (result != FileNotFound) {
    return result;
  }
  if (renameat(Pair.Dir, source, Pair.Dir, to) != 0) return StopNumberForErrno(errno);
  return SyncDirectory();
}

int ReadRecordBytes(HoursRecordBytes& bytes, int& count) {
  return ReadAll(Pair.File, bytes.data(), HoursRecordSize, -1, count);
}

int WriteRecordBytes(const HoursRecordBytes& bytes) { return WriteAll(Pair.File, bytes.data(), bytes.size(), -1); }

int ReadBytesAt(int64_t offset, uint8_t* bytes, int size, int& count) {
  return ReadAll(Pair.File, bytes, size, static_cast<off_t>(offset), count);
}

int WriteBytesAt(int64_t offset, const uint8_t* bytes, int size) {
  return WriteAll(Pair.File, bytes, static_cast<size_t>(size), static_cast<off_t>(offset));
}

// A written file is synced first, and its folder after, since the file was
// created or emptied in this operation.
int CloseFile(bool written) {
  int fd = Pair.File;
  if (fd < 0) return 0;  // nothing open: a failed open left nothing behind
  Pair.File = -1;
  int number = 0;
  if (written && fsync(fd) != 0 && errno != EINVAL) number = StopNumberForErrno(errno);
  if (close(fd) != 0 && number == 0 && errno != EINTR) number = StopNumberForErrno(errno);
  if (number == 0 && written) number = SyncDirectory();
  return number;
}

// The file as it is found (the run's own, or a link of the run's), else
// made with the name as given; appended to in one write, synced, closed.
int AppendToFile(PairName name, const uint8_t* bytes, int size) {
  char found[NAME_MAX + 1];
  int result = FindEntry(Pair.Dir, Pair.DirStat, LeafName(name), found);
  bool made = result == FileNotFound;
  if (made) {
    int fd;
    do fd = openat(Pair.Dir, LeafName(name), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return StopNumberForErrno(errno);
    Pair.File = fd;
  } else if (result != 0) {
    return result;
  } else if ((result = OpenEntry(found, O_WRONLY | O_APPEND)) != 0) {
    return result;
  }
  result = WriteAll(Pair.File, bytes, static_cast<size_t>(size), -1);
  int closed = CloseFile(result == 0);
  return result != 0 ? result : closed;
}

namespace {

// A lock file that only its owner may open, of an owner the run may trust:
// 0 with it held, PairBusy, or the reason it cannot serve.
int TakeLockFile(int fd, bool trusted) {
  struct stat st;
  if (fstat(fd, &st) != 0) return StopNumberForErrno(errno);
  if (!S_ISREG(st.st_mode) || !trusted || (st.st_mode & 077) != 0) return AccessDenied;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK ? PairBusy : StopNumberForErrno(errno);
  return 0;
}

int OpenLockFile(int dirFd, const char* name) {
  int fd;
  do fd = openat(dirFd, name, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno == ELOOP ? -AccessDenied : -StopNumberForErrno(errno);
  return fd;
}

// The folder's own lock, HOURS.LCK. Root makes it for the owner of a folder
// nobody else may write to, and gives back one it made there before: a lock
// file that the pair's owner cannot open would leave the owner's runs
// unlocked for ever.
int TakeFolderLock() {
  int fd = OpenLockFile(Pair.Dir, Pair.LockName);
  if (fd < 0) return -fd;
  struct stat st;
  if (fstat(fd, &st) == 0 && geteuid() == 0 && st.st_uid == 0 && Pair.DirStat.st_uid != 0 &&
      !OthersMayWrite(Pair.DirStat) && S_ISREG(st.st_mode))
    if (fchown(fd, Pair.DirStat.st_uid, static_cast<gid_t>(-1)) == 0) st.st_uid = Pair.DirStat.st_uid;
  int number = fstat(fd, &st) != 0 ? StopNumberForErrno(errno) : TakeLockFile(fd, OwnedSafely(st));
  if (number != 0) {
    close(fd);
    return number;
  }
  Pair.Lock = fd;
  return 0;
}

// A folder of the run's user alone: theirs, and nobody else may write to it
// or through a link at its name.
bool OwnFolder(const char* path) {
  struct stat st;
  if (lstat(path, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The run's user's own lock of the folder: in the user's runtime folder
// (XDG_RUNTIME_DIR, else /run/user/UID; /run for root), named after the
// folder's device and inode, so every name of the folder gives the same lock.
int TakeOwnLock() {
  char folder[PATH_MAX];
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/' && std::strlen(runtime) < PATH_MAX - 64 && OwnFolder(runtime)) {
    std::strcpy(folder, runtime);
  } else {
    std::snprintf(folder, sizeof folder, "/run/user/%u", static_cast<unsigned>(geteuid()));
    if (!OwnFolder(folder)) {
      if (geteuid() != 0 || !OwnFolder("/run")) return AccessDenied;
      std::strcpy(folder, "/run");
    }
  }
  int dirFd;
  do dirFd = open(folder, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  while (dirFd < 0 && errno == EINTR);
  if (dirFd < 0) return StopNumberForErrno(errno);
  char name[80];
  std::snprintf(name, sizeof name, "hours-%llx-%llx.lck", static_cast<unsigned long long>(Pair.DirStat.st_dev),
                static_cast<unsigned long long>(Pair.DirStat.st_ino));
  int fd = OpenLockFile(dirFd, name);
  close(dirFd);
  if (fd < 0) return -fd;
  struct stat st;
  int number = fstat(fd, &st) != 0 ? StopNumberForErrno(errno) : TakeLockFile(fd, st.st_uid == geteuid());
  if (number != 0) {
    close(fd);
    return number;
  }
  Pair.OwnLock = fd;
  return 0;
}

}  // namespace

int TryLockPair() {
  if (Pair.Dir < 0) return PathNotFound;
  if (Pair.Lock >= 0 || Pair.OwnLock >= 0) return 0;
  int number = TakeFolderLock();
  if (number == 0 || number == PairBusy) return number;
  // The folder's lock cannot be had (read-only, another user's, one others
  // could take): the user's own runs are serialised all the same.
  return TakeOwnLock();
}

bool PairLocked() { return Pair.Lock >= 0 || Pair.OwnLock >= 0; }

void UnlockPair() {
  for (int* fd : {&Pair.Lock, &Pair.OwnLock}) {
    if (*fd < 0) continue;
    flock(*fd, LOCK_UN);
    close(*fd);
    *fd = -1;
  }
}
