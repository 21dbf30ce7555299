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
//   - a file without any write permission bit is read-only for everybody,
//     root included: opening it for writing, creating over it and erasing it
//     are refused (5); renaming it is allowed;
//   - a missing folder, or a file where a folder is expected, is "path not
//     found" (3);
//   - a rename never replaces an existing file (5): renameat2 with
//     RENAME_NOREPLACE, and where the file system has no such rename a look
//     first;
//   - a written file is synced before it is closed, and its folder after
//     every create, rename and erase, since ONOFF OFF runs just before the
//     power goes.
//
// Names that are not plain files never hold a run up: the kind of what is
// at a name is looked at before it is opened, and the open itself never
// waits (O_NONBLOCK, then cleared), so a FIFO, a socket, a device or a
// folder is refused (5) without a byte read or written. A symbolic link is
// followed only when it cannot have been planted by somebody else: when it
// belongs to the user of the run or to root, or to the owner of a folder
// that nobody else may write to (the rule of the kernel's protected
// symlinks, for any folder).
//
// The lock of the pair is flock() on a lock file of its own beside it,
// HOURS.LCK (the leaf of HOURS.DAT with LCK), empty, made by the first run
// that locks and only ever opened for reading and writing. Only who may open
// it can take the lock, and it is used only where nobody else can: a
// regular file of the run's user, of root or of the owner of a folder
// nobody else may write to, with no permission for its group or others. Any
// other lock file (another user's, planted in a folder others may write to,
// or one opened up with chmod) is passed over, and the run goes on
// unlocked, as on a file system without locks: a user who may not write
// the pair can never hold its runs up.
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
#include <cstring>

#include "pair_files_posix.h"
#include "stop_numbers.h"

int DosErrorNumber(int errnoValue) {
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
  int Lock = -1;  // the lock file, open and locked while the lock is held
  struct stat DirStat {};
  char DatName[NAME_MAX + 1] = {};  // the leaf names as given (after the last separator)
  char BakName[NAME_MAX + 1] = {};
  char LockName[NAME_MAX + 1] = {};
};

PosixPair Pair;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool SameIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (UpCase(*a) != UpCase(*b)) return false;
  return *a == *b;
}

bool IsReadOnly(const struct stat& st) { return (st.st_mode & 0222) == 0; }

const char* LeafName(PairName name) { return name == PairName::Dat ? Pair.DatName : Pair.BakName; }

bool OthersMayWrite(const struct stat& folder) { return (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

// Could another user have put this entry into the folder, to be taken for
// the one meant? In a folder that others may write to, everything that is
// neither the run's user's nor root's.
bool MayBePlanted(const struct stat& entry, const struct stat& folder) {
  return OthersMayWrite(folder) && entry.st_uid != geteuid() && entry.st_uid != 0;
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
  if (!given && errno != ENOENT) return DosErrorNumber(errno);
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
    if (listFd < 0 && errno != EACCES) return DosErrorNumber(errno);
  }
  alignas(struct dirent64) char buffer[4096];
  while (listFd >= 0) {
    ssize_t n = getdents64(listFd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int number = DosErrorNumber(errno);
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
        int number = DosErrorNumber(errno);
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

// The folders on the way need only be passed (O_PATH); the pair's own
// folder is read, written and synced.
int OpenDirectory(const char* path, bool passedOnly) {
  int fd;
  do fd = open(*path ? path : ".", (passedOnly ? O_PATH : O_RDONLY) | O_DIRECTORY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  return fd;
}

// A folder that cannot be reached is "path not found", whatever is missing.
int DirectoryErrorNumber(int errnoValue) {
  return errnoValue == ENOENT ? PathNotFound : DosErrorNumber(errnoValue);
}

// Forms the two leaf names from DataPath, walks its folders component by
// component and opens the last one. Gives 0 and the folder's descriptor in
// dirFd, or the error number.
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
  if (std::strlen(leaf) > NAME_MAX) return DosErrorNumber(ENAMETOOLONG);
  std::strcpy(Pair.DatName, leaf);
  std::strcpy(Pair.BakName, leaf);
  std::memcpy(Pair.BakName + std::strlen(leaf) - 3, "BAK", 3);
  std::strcpy(Pair.LockName, leaf);
  std::memcpy(Pair.LockName + std::strlen(leaf) - 3, "LCK", 3);

  // The folder, resolved one component at a time. Resolved names have the
  // length of the names given, so the walk never outgrows the buffer.
  char resolved[PATH_MAX];
  int length = 0;
  int i = 0;
  if (leafStart > 0 && IsSeparator(full[0])) {
    resolved[length++] = '/';
    i = 1;
  }
  resolved[length] = 0;
  while (i < leafStart) {
    int start = i;
    while (!IsSeparator(full[i])) ++i;
    int size = i - start;
    ++i;
    if (size == 0) continue;  // "a//b" is "a/b"
    char component[NAME_MAX + 1];
    if (size > NAME_MAX) return DosErrorNumber(ENAMETOOLONG);
    std::memcpy(component, full + start, size);
    component[size] = 0;
    char found[NAME_MAX + 1];
    if (std::strcmp(component, ".") == 0 || std::strcmp(component, "..") == 0) {
      std::strcpy(found, component);
    } else {
      int fd = OpenDirectory(resolved, true);
      if (fd < 0) return DirectoryErrorNumber(errno);
      struct stat folder;
      int result = fstat(fd, &folder) == 0 ? FindEntry(fd, folder, component, found) : DosErrorNumber(errno);
      close(fd);
      if (result == FileNotFound) return PathNotFound;
      if (result != 0) return result;
    }
    int foundSize = static_cast<int>(std::strlen(found));
    if (length + foundSize + 2 > PATH_MAX) return DosErrorNumber(ENAMETOOLONG);
    std::memcpy(resolved + length, found, foundSize);
    length += foundSize;
    resolved[length++] = '/';
    resolved[length] = 0;
  }
  dirFd = OpenDirectory(resolved, false);
  if (dirFd < 0) return DirectoryErrorNumber(errno);
  return 0;
}

int SyncDirectory() {
  // A file system that cannot sync a folder (EINVAL) has nothing to make durable.
  if (fsync(Pair.Dir) != 0 && errno != EINVAL) return DosErrorNumber(errno);
  return 0;
}

// May a link at a name of the pair be followed, or could another user have
// planted it there?
bool OwnedSafely(const struct stat& entry) {
  if (entry.st_uid == geteuid() || entry.st_uid == 0) return true;
  return entry.st_uid == Pair.DirStat.st_uid && !OthersMayWrite(Pair.DirStat);
}

bool LinkMayBeFollowed(const struct stat& link) { return OwnedSafely(link); }

// Looks at what stands at the found name: a regular file, or a link that
// may be followed to one. Gives 0 with the entry (not followed) in entry and
// the file in file, FileNotFound, or the error number.
int LookAt(const char* found, struct stat& entry, struct stat& file) {
  if (fstatat(Pair.Dir, found, &entry, AT_SYMLINK_NOFOLLOW) != 0) return DosErrorNumber(errno);
  if (S_ISLNK(entry.st_mode)) {
    if (!LinkMayBeFollowed(entry)) return AccessDenied;
    if (fstatat(Pair.Dir, found, &file, 0) != 0) return DosErrorNumber(errno);
  } else {
    file = entry;
  }
  return S_ISREG(file.st_mode) ? 0 : AccessDenied;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Opens the regular file looked at, without waiting and without following
// anything but the link looked at, and makes sure it is still that file.
int OpenLookedAt(const char* found, const struct stat& entry, const struct stat& file, int flags) {
  bool link = S_ISLNK(entry.st_mode);
  int fd;
  do fd = openat(Pair.Dir, found, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (link ? 0 : O_NOFOLLOW));
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno == ELOOP ? AccessDenied : DosErrorNumber(errno);
  Pair.File = fd;
  struct stat opened, again;
  if (fstat(fd, &opened) != 0) return DosErrorNumber(errno);
  if (!S_ISREG(opened.st_mode) || !SameFile(opened, file)) return AccessDenied;
  // A link swapped for another between the look and the open is refused too.
  if (link) {
    if (fstatat(Pair.Dir, found, &again, AT_SYMLINK_NOFOLLOW) != 0) return DosErrorNumber(errno);
    if (!SameFile(again, entry)) return AccessDenied;
  }
  // From now on reads and writes wait as they do on any file.
  if (fcntl(fd, F_SETFL, 0) != 0) return DosErrorNumber(errno);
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
  if (fstatat(Pair.Dir, found, &entry, AT_SYMLINK_NOFOLLOW) != 0) return DosErrorNumber(errno);
  if (S_ISLNK(entry.st_mode)) return LinkMayBeFollowed(entry) ? 0 : AccessDenied;
  if (!S_ISREG(entry.st_mode)) return AccessDenied;
  return 0;
}

int WriteAll(int fd, const uint8_t* bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, bytes + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return DosErrorNumber(errno);
    }
    if (n == 0) return ShortWrite;
    done += static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace

int OpenPairFolder(const Text& DataPath) {
  ClosePair();
  int result = FindFolder(DataPath, Pair.Dir);
  if (result != 0) return result;
  if (fstat(Pair.Dir, &Pair.DirStat) != 0) {
    result = DosErrorNumber(errno);
    ClosePair();
  }
  return result;
}

void ClosePair() {
  if (Pair.File >= 0) close(Pair.File);
  if (Pair.Dir >= 0) close(Pair.Dir);
  Pair.File = Pair.Dir = -1;
}

int LookForFile(PairName name) {
  char found[NAME_MAX + 1];
  return FindEntry(Pair.Dir, Pair.DirStat, LeafName(name), found);
}

int OpenExistingFile(PairName name) { return OpenFound(name, O_RDWR); }

int OpenFileForReading(PairName name) { return OpenFound(name, O_RDONLY); }

int CreateOrEmptyFile(PairName name) {
  char found[NAME_MAX + 1];
  int result = FindEntry(Pair.Dir, Pair.DirStat, LeafName(name), found);
  if (result == FileNotFound) return CreateNewFile(name);
  if (result != 0) return result;
  result = OpenEntry(found, O_WRONLY);
  if (result != 0) return result;
  // Emptied only once it is known to be the file looked at.
  if (ftruncate(Pair.File, 0) != 0) return DosErrorNumber(errno);
  return 0;
}

// The name as given, exclusively: an entry of that very name refuses. A
// name that differs only in case (which no disk of the programs' origin
// could hold) stays beside it; the exact name is what a load finds first.
int CreateNewFile(PairName name) {
  int fd;
  do fd = openat(Pair.Dir, LeafName(name), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return DosErrorNumber(errno);  // EEXIST: something came meanwhile
  Pair.File = fd;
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
  if (unlinkat(Pair.Dir, found, 0) != 0) return DosErrorNumber(errno);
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
    if (errno != EINVAL && errno != ENOSYS) return DosErrorNumber(errno);
    if (renameat(Pair.Dir, found, Pair.Dir, Pair.BakName) != 0) return DosErrorNumber(errno);
  }
  return SyncDirectory();
}

int ReadRecordBytes(HoursRecordBytes& bytes, int& count) {
  count = 0;
  while (count < HoursRecordSize) {
    ssize_t n = read(Pair.File, bytes.data() + count, HoursRecordSize - count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return DosErrorNumber(errno);
    }
    if (n == 0) return ShortRead;
    count += static_cast<int>(n);
  }
  return 0;
}

int WriteRecordBytes(const HoursRecordBytes& bytes) { return WriteAll(Pair.File, bytes.data(), bytes.size()); }

// A written file is synced first, and its folder after, since the file was
// created or emptied in this operation.
int CloseFile(bool written) {
  int fd = Pair.File;
  Pair.File = -1;
  int number = 0;
  if (written && fsync(fd) != 0 && errno != EINVAL) number = DosErrorNumber(errno);
  if (close(fd) != 0 && number == 0 && errno != EINTR) number = DosErrorNumber(errno);
  if (number == 0 && written) number = SyncDirectory();
  return number;
}

int TryLockPair() {
  if (Pair.Dir < 0) return PathNotFound;
  if (Pair.Lock >= 0) return 0;
  // Made, when it is not there, for its owner alone; never through a link.
  int fd;
  do fd = openat(Pair.Dir, Pair.LockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno == ELOOP ? AccessDenied : DosErrorNumber(errno);
  struct stat st;
  int number = 0;
  if (fstat(fd, &st) != 0)
    number = DosErrorNumber(errno);
  else if (!S_ISREG(st.st_mode) || !OwnedSafely(st) || (st.st_mode & 077) != 0)
    number = AccessDenied;  // a lock that others could take too: none
  else if (flock(fd, LOCK_EX | LOCK_NB) != 0)
    number = errno == EWOULDBLOCK ? PairBusy : DosErrorNumber(errno);
  if (number != 0) {
    close(fd);
    return number;
  }
  Pair.Lock = fd;
  return 0;
}

bool PairLocked() { return Pair.Lock >= 0; }

void UnlockPair() {
  if (Pair.Lock < 0) return;
  flock(Pair.Lock, LOCK_UN);
  close(Pair.Lock);
  Pair.Lock = -1;
}
