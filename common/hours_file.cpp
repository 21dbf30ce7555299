// The hours file pair on Linux, with the behaviour of the original disk
// operations:
//
//   - the full name is DataPath + "HOURS.DAT" (or "HOURS.BAK"), "\" and "/"
//     both separating directories; it is used whole, never cut, so the two
//     names always differ;
//   - every component is looked up without regard to case (letters A to Z
//     only), an exact match preferred and otherwise the smallest of the names
//     that differ only in case; a file that does not exist yet is created
//     with the name as given, in the directory found;
//   - a file without any write permission bit is read-only for everybody,
//     root included: opening it for writing, creating over it and erasing it
//     are refused (5); renaming it is allowed;
//   - a directory where the file is expected is refused (5); a missing
//     directory, or a file where a directory is expected, is "path not found" (3);
//   - a rename never replaces an existing file (5);
//   - a written file is synced before it is closed, and its directory after
//     every create, rename and erase, since ONOFF OFF runs just before the
//     power goes.
//
// Every failure that an operation does not catch is the run-time stop with
// the step's place (the offset in the stop line):
//
//   0x0010 LoadHoursFile: read        0x0011 LoadHoursFile: close
//   0x0020 SaveWithBackup: erase BAK  0x0021 rename DAT to BAK
//   0x0022 create DAT                 0x0023 write DAT       0x0024 close DAT
//   0x0030 RewriteHoursFile: create   0x0031 write           0x0032 close
//   0x0040 CreateHoursFiles: write DAT 0x0041 close DAT
//   0x0042 create BAK                 0x0043 write BAK       0x0044 close BAK
//
// No descriptor outlives an operation: each one is closed before a stop.
// No memory is allocated: names live in fixed buffers of PATH_MAX.

#include "hours_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>  // renameat
#include <cstddef>
#include <cstring>

#include "console.h"

int DosErrorNumber(int errnoValue) {
  switch (errnoValue) {
    case ENOENT:
      return 2;  // file not found
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return 3;  // path not found
    case EMFILE:
    case ENFILE:
      return 4;  // too many open files
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
    case ETXTBSY:
    case EBUSY:
      return 5;  // access denied
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return 101;  // disk full: the write could not be completed
    case EROFS:
      return 150;  // write-protected
    case EIO:
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return 152;  // drive not ready
    default:
      return 162;  // any other failure of the disk services
  }
}

namespace {

constexpr int FileNotFound = 2;
constexpr int PathNotFound = 3;
constexpr int AccessDenied = 5;
constexpr int ShortRead = 100;
constexpr int ShortWrite = 101;

enum : uint16_t {
  PlaceLoadRead = 0x0010,
  PlaceLoadClose = 0x0011,
  PlaceSaveErase = 0x0020,
  PlaceSaveRename = 0x0021,
  PlaceSaveCreate = 0x0022,
  PlaceSaveWrite = 0x0023,
  PlaceSaveClose = 0x0024,
  PlaceRewriteCreate = 0x0030,
  PlaceRewriteWrite = 0x0031,
  PlaceRewriteClose = 0x0032,
  PlaceCreateDatWrite = 0x0040,
  PlaceCreateDatClose = 0x0041,
  PlaceCreateBakCreate = 0x0042,
  PlaceCreateBakWrite = 0x0043,
  PlaceCreateBakClose = 0x0044,
};

// The descriptors one operation holds: the directory of the pair and at most
// one file. Stop closes both before the run-time stop ends the program.
struct PairFiles {
  int Dir = -1;
  int File = -1;
  char DatName[NAME_MAX + 1] = {};  // the leaf names as given (after the last separator)
  char BakName[NAME_MAX + 1] = {};
};

void CloseAll(PairFiles& files) {
  if (files.File >= 0) close(files.File);
  if (files.Dir >= 0) close(files.Dir);
  files.File = files.Dir = -1;
}

[[noreturn]] void Stop(PairFiles& files, int errorNumber, uint16_t place) {
  CloseAll(files);
  RuntimeStop(errorNumber, place);
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool SameIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (UpCase(*a) != UpCase(*b)) return false;
  return *a == *b;
}

bool IsReadOnly(const struct stat& st) { return (st.st_mode & 0222) == 0; }

// Finds the entry of dirFd that is called name, ignoring case: the exact name
// when it exists, otherwise the smallest that differs only in case, copied to
// found (NAME_MAX + 1 bytes). Gives 0, FileNotFound, or the error number.
int FindEntry(int dirFd, const char* name, char* found) {
  struct stat st;
  if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    std::strcpy(found, name);
    return 0;
  }
  if (errno != ENOENT) return DosErrorNumber(errno);
  if (lseek(dirFd, 0, SEEK_SET) < 0) return DosErrorNumber(errno);
  bool any = false;
  alignas(struct dirent64) char buffer[4096];
  for (;;) {
    ssize_t n = getdents64(dirFd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return DosErrorNumber(errno);
    }
    if (n == 0) break;
    for (ssize_t at = 0; at < n;) {
      const struct dirent64* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
      at += entry->d_reclen;
      if (SameIgnoringCase(entry->d_name, name) && (!any || std::strcmp(entry->d_name, found) < 0)) {
        std::strcpy(found, entry->d_name);
        any = true;
      }
    }
  }
  return any ? 0 : FileNotFound;
}

int OpenDirectory(const char* path) {
  int fd;
  do fd = open(*path ? path : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  return fd;
}

// A directory that cannot be reached is "path not found", whatever is missing.
int DirectoryErrorNumber(int errnoValue) {
  return errnoValue == ENOENT ? PathNotFound : DosErrorNumber(errnoValue);
}

// Forms the two names from DataPath, walks its directories component by
// component and opens the last one into files.Dir. Gives 0 or the error number.
int OpenPair(const Text& DataPath, PairFiles& files) {
  // The full name: DataPath, then the file name; what follows the last
  // separator is the leaf, so "C:\TOOLS" gives the leaf "TOOLSHOURS.DAT".
  char full[TextCapacity + 10];
  if (std::memchr(DataPath.Chars, 0, DataPath.Length)) return PathNotFound;  // no system name holds a NUL
  std::memcpy(full, DataPath.Chars, DataPath.Length);
  std::memcpy(full + DataPath.Length, "HOURS.DAT", 10);
  int leafStart = 0;
  for (int i = 0; i < DataPath.Length; ++i)
    if (IsSeparator(full[i])) leafStart = i + 1;
  const char* leaf = full + leafStart;
  if (std::strlen(leaf) > NAME_MAX) return DosErrorNumber(ENAMETOOLONG);
  std::strcpy(files.DatName, leaf);
  std::strcpy(files.BakName, leaf);
  std::memcpy(files.BakName + std::strlen(leaf) - 3, "BAK", 3);

  // The directory, resolved one component at a time. Resolved names have
  // the length of the names given, so the walk never outgrows the buffer.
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
      int dirFd = OpenDirectory(resolved);
      if (dirFd < 0) return DirectoryErrorNumber(errno);
      int result = FindEntry(dirFd, component, found);
      close(dirFd);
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
  files.Dir = OpenDirectory(resolved);
  if (files.Dir < 0) return DirectoryErrorNumber(errno);
  return 0;
}

int SyncDirectory(PairFiles& files) {
  // A file system that cannot sync a directory (EINVAL) has nothing to make durable.
  if (fsync(files.Dir) != 0 && errno != EINVAL) return DosErrorNumber(errno);
  return 0;
}

// Opens the existing file for reading and writing into files.File.
int OpenExisting(PairFiles& files, const char* name) {
  char found[NAME_MAX + 1];
  int result = FindEntry(files.Dir, name, found);
  if (result != 0) return result;
  int fd;
  do fd = openat(files.Dir, found, O_RDWR | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return DosErrorNumber(errno);
  struct stat st;
  if (fstat(fd, &st) != 0) {
    int number = DosErrorNumber(errno);
    close(fd);
    return number;
  }
  if (IsReadOnly(st)) {
    close(fd);
    return AccessDenied;
  }
  files.File = fd;
  return 0;
}

// Creates the file, or empties an existing one, into files.File.
int CreateFile(PairFiles& files, const char* name) {
  char found[NAME_MAX + 1];
  int result = FindEntry(files.Dir, name, found);
  if (result == FileNotFound)
    std::strcpy(found, name);
  else if (result != 0)
    return result;
  // A file that cannot be looked at is not created over: the look is what
  // keeps a read-only file (for root too) from being emptied.
  struct stat st;
  if (fstatat(files.Dir, found, &st, 0) == 0) {
    if (S_ISDIR(st.st_mode)) return AccessDenied;
    if (IsReadOnly(st)) return AccessDenied;
  } else if (errno != ENOENT) {
    return DosErrorNumber(errno);
  }
  int fd;
  do fd = openat(files.Dir, found, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return DosErrorNumber(errno);
  files.File = fd;
  return 0;
}

int EraseFile(PairFiles& files, const char* name) {
  char found[NAME_MAX + 1];
  int result = FindEntry(files.Dir, name, found);
  if (result != 0) return result;
  struct stat st;
  if (fstatat(files.Dir, found, &st, AT_SYMLINK_NOFOLLOW) != 0) return DosErrorNumber(errno);
  if (S_ISDIR(st.st_mode) || IsReadOnly(st)) return AccessDenied;
  if (unlinkat(files.Dir, found, 0) != 0) return DosErrorNumber(errno);
  return SyncDirectory(files);
}

int RenameFile(PairFiles& files, const char* from, const char* to) {
  char found[NAME_MAX + 1];
  int result = FindEntry(files.Dir, from, found);
  if (result != 0) return result;
  struct stat st;
  if (fstatat(files.Dir, found, &st, AT_SYMLINK_NOFOLLOW) != 0) return DosErrorNumber(errno);
  if (S_ISDIR(st.st_mode)) return AccessDenied;
  char existing[NAME_MAX + 1];
  result = FindEntry(files.Dir, to, existing);
  if (result == 0) return AccessDenied;  // the new name is taken, in whatever case
  if (result != FileNotFound) return result;
  if (renameat(files.Dir, found, files.Dir, to) != 0) return DosErrorNumber(errno);
  return SyncDirectory(files);
}

int WriteRecord(PairFiles& files, const HoursRecord& record) {
  HoursRecordBytes bytes = EncodeHoursRecord(record);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(files.File, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return DosErrorNumber(errno);
    }
    if (n == 0) return ShortWrite;
    done += static_cast<size_t>(n);
  }
  return 0;
}

int ReadRecord(PairFiles& files, HoursRecord& record) {
  HoursRecordBytes bytes{};
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = read(files.File, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return DosErrorNumber(errno);
    }
    if (n == 0) return ShortRead;
    done += static_cast<size_t>(n);
  }
  record = DecodeHoursRecord(bytes);
  return 0;
}

// Closes the file; a written one is synced first, and its directory after,
// since the file was created or emptied in this operation.
int CloseFile(PairFiles& files, bool written) {
  int fd = files.File;
  files.File = -1;
  int number = 0;
  if (written && fsync(fd) != 0 && errno != EINVAL) number = DosErrorNumber(errno);
  if (close(fd) != 0 && number == 0 && errno != EINTR) number = DosErrorNumber(errno);
  if (number == 0 && written) number = SyncDirectory(files);
  return number;
}

void Check(PairFiles& files, int errorNumber, uint16_t place) {
  if (errorNumber != 0) Stop(files, errorNumber, place);
}

// The three steps that put the record into a file just created.
void WriteAndClose(PairFiles& files, const HoursRecord& record, uint16_t writePlace, uint16_t closePlace) {
  Check(files, WriteRecord(files, record), writePlace);
  Check(files, CloseFile(files, true), closePlace);
}

}  // namespace

void LoadHoursFile(const Text& DataPath, HoursRecord& Record) {
  PairFiles files;
  if (OpenPair(DataPath, files) != 0 || OpenExisting(files, files.DatName) != 0) {
    CloseAll(files);
    FailWith(" Invalid path for HOURS.DAT !!!  ( correct would be e.g. \"C:\\TOOLS\\START\\\" )", 2);
  }
  close(files.Dir);  // a load changes no directory entry
  files.Dir = -1;
  Check(files, ReadRecord(files, Record), PlaceLoadRead);
  Check(files, CloseFile(files, false), PlaceLoadClose);
}

void SaveWithBackup(const Text& DataPath, const HoursRecord& Record) {
  PairFiles files;
  Check(files, OpenPair(DataPath, files), PlaceSaveErase);
  Check(files, EraseFile(files, files.BakName), PlaceSaveErase);
  Check(files, RenameFile(files, files.DatName, files.BakName), PlaceSaveRename);
  Check(files, CreateFile(files, files.DatName), PlaceSaveCreate);
  WriteAndClose(files, Record, PlaceSaveWrite, PlaceSaveClose);
  CloseAll(files);
}

void RewriteHoursFile(const Text& DataPath, const HoursRecord& Record) {
  PairFiles files;
  Check(files, OpenPair(DataPath, files), PlaceRewriteCreate);
  Check(files, CreateFile(files, files.DatName), PlaceRewriteCreate);
  WriteAndClose(files, Record, PlaceRewriteWrite, PlaceRewriteClose);
  CloseAll(files);
}

void CreateHoursFiles(const Text& DataPath, const HoursRecord& Record) {
  PairFiles files;
  if (OpenPair(DataPath, files) != 0 || CreateFile(files, files.DatName) != 0) {
    CloseAll(files);
    FailWith(" Invalid path for HOURS.DAT !!!", 2);
  }
  WriteAndClose(files, Record, PlaceCreateDatWrite, PlaceCreateDatClose);
  Check(files, CreateFile(files, files.BakName), PlaceCreateBakCreate);
  WriteAndClose(files, Record, PlaceCreateBakWrite, PlaceCreateBakClose);
  CloseAll(files);
}
