// The pair's file calls on Windows, which has natively what the Linux layer
// emulates:
//
//   - a name is DataPath followed by the file name, resolved as Windows
//     resolves any name (GetFullPathNameW: "\" and "/", the current folder,
//     the current folder of a drive for "C:", "." and ".."), then used in the
//     long form "\\?\C:\..." (or "\\?\UNC\server\share\..."), so that a
//     DataPath of 255 characters with HOURS.DAT passes the 260-character
//     limit of the short form; names are UTF-16 from here on;
//   - names are matched by the file system's own rules, without regard to
//     case; a file that does not exist yet is created with its name as given;
//   - only a file on a disk is a file: a name among the devices (NUL, CON,
//     COM1 and their "NUL.xxx" forms, a pipe "\\.\pipe\...") is refused
//     (5) without being opened, and what opens as no file on a disk, or is a
//     folder, is refused without a byte read or written;
//   - the read-only attribute holds for every user, administrators included:
//     opening for writing, creating over and erasing are refused (5);
//     renaming is allowed;
//   - a rename never replaces (MoveFileExW without MOVEFILE_REPLACE_EXISTING,
//     5) and returns once it is on the disk (MOVEFILE_WRITE_THROUGH);
//   - a written file is flushed to the disk before it is closed
//     (FlushFileBuffers). The file system keeps its folders' entries in its
//     own journal: there is no folder to make durable.
//
// GetLastError is read at once after the call that failed and mapped by one
// table to the stop numbers; a missing disk is reported, never asked about
// in a dialog box (SEM_FAILCRITICALERRORS).
//
// The lock of the pair is a named mutex in the Global namespace, so that
// runs in every session see it (a boot-time service's as well as the
// user's), named after the folder's final path (GetFinalPathNameByHandleW,
// so every name of the folder, in any case, by a mapped drive or a link,
// gives the same lock), upper-cased and hashed to fit a name. Anyone can
// work the name out, so a mutex of that name counts only when its owner is
// the run's own user, the system or the administrators: one that cannot be
// opened (access denied) or that another user made is passed over, and the
// run goes on without a lock rather than wait for a user who may not write
// the pair. A mutex leaves no file in the folder, is never waited for (a
// wait of 0), and goes with the process, however it ends (an abandoned
// mutex is free to take).

#include <windows.h>
#include <aclapi.h>

#include "pair_files.h"
#include "pair_files_windows.h"
#include "stop_numbers.h"

namespace {

constexpr uint32_t ErrorDiskQuotaExceeded = 1295;  // not named by every SDK

}  // namespace

int StopNumberForWindowsError(uint32_t error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return FileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
    case ERROR_CANT_RESOLVE_FILENAME:
    case ERROR_NO_UNICODE_TRANSLATION:
      return PathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES:
      return TooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:  // another program has the file open
    case ERROR_LOCK_VIOLATION:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_CANNOT_MAKE:
    case ERROR_PIPE_BUSY:
    case ERROR_DELETE_PENDING:
    case ERROR_CANT_ACCESS_FILE:
      return AccessDenied;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ErrorDiskQuotaExceeded:
    case ERROR_FILE_TOO_LARGE:
      return ShortWrite;  // the disk is full: the write could not be completed
    case ERROR_WRITE_PROTECT:
      return WriteProtected;
    case ERROR_NOT_READY:
    case ERROR_BAD_UNIT:
    case ERROR_BAD_COMMAND:
    case ERROR_CRC:
    case ERROR_BAD_LENGTH:
    case ERROR_SEEK:
    case ERROR_NOT_DOS_DISK:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
    case ERROR_NO_MEDIA_IN_DRIVE:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_UNEXP_NET_ERR:
    case ERROR_NETNAME_DELETED:
      return DriveNotReady;
    default:
      return DiskFailure;
  }
}

namespace {

// The system's limit for a name in the long form, in UTF-16 units.
constexpr DWORD NameCapacity = 32768;

struct WindowsPair {
  bool FolderOpen = false;
  bool ReadOnlyDisk = false;
  HANDLE File = INVALID_HANDLE_VALUE;
  HANDLE Lock = nullptr;  // the mutex, owned by this thread while held
  wchar_t Dat[NameCapacity] = {};
  wchar_t Bak[NameCapacity] = {};
  wchar_t New[NameCapacity] = {};
  wchar_t Run[NameCapacity] = {};
  wchar_t Log[NameCapacity] = {};
  FolderRefusal Refusal;  // never set: the folder's rights are the service's to check
};

WindowsPair Pair;

int LastErrorNumber() { return StopNumberForWindowsError(GetLastError()); }

bool StartsWith(const wchar_t* name, const wchar_t* prefix) {
  for (; *prefix; ++name, ++prefix)
    if (*name != *prefix) return false;
  return true;
}

int Length(const wchar_t* s) {
  int n = 0;
  while (s[n]) ++n;
  return n;
}

// A name of the device namespace ("\\.\NUL", "\\.\pipe\..."): never a
// file on a disk.
bool IsDeviceName(const wchar_t* name) { return StartsWith(name, L"\\\\.\\"); }

// A disk that is not there is an error to report, not a question in a box.
void ReportMissingDisks() { SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX); }

// The whole name of DataPath followed by leaf, in the long form, into out.
int FullName(const Text& DataPath, const wchar_t* leaf, wchar_t* out) {
  // A DataPath cut to 255 bytes would name another folder, or another file.
  if (DataPath.Cut) return PathNotFound;
  for (int i = 0; i < DataPath.Length; ++i)
    if (DataPath.Chars[i] == 0) return PathNotFound;  // no name holds a NUL
  wchar_t given[TextCapacity + 16];
  int length = 0;
  if (DataPath.Length > 0) {
    length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, DataPath.Chars, DataPath.Length, given, TextCapacity);
    if (length == 0) return LastErrorNumber();
  }
  for (int i = 0; leaf[i]; ++i) given[length++] = leaf[i];
  given[length] = 0;
  // A name in the long form already is used as it stands, as Windows does.
  if (StartsWith(given, L"\\\\?\\")) {
    for (int i = 0; i <= length; ++i) out[i] = given[i];
    return 0;
  }
  wchar_t* resolved = out + 8;  // room for "\\?\UNC\" in front
  DWORD size = GetFullPathNameW(given, NameCapacity - 8, resolved, nullptr);
  if (size == 0) return LastErrorNumber();
  if (size >= NameCapacity - 8) return PathNotFound;
  const wchar_t* prefix = L"\\\\?\\";
  const wchar_t* rest = resolved;
  if (IsDeviceName(resolved)) {
    prefix = L"";
  } else if (StartsWith(resolved, L"\\\\")) {
    prefix = L"\\\\?\\UNC\\";  // \\server\share\... becomes \\?\UNC\server\share\...
    rest = resolved + 2;
  }
  int prefixLength = Length(prefix);
  int restLength = Length(rest);
  // The prefix goes before the name, which moves toward the front of out.
  wchar_t* start = out;
  for (int i = 0; i < prefixLength; ++i) start[i] = prefix[i];
  for (int i = 0; i <= restLength; ++i) start[prefixLength + i] = rest[i];
  return 0;
}

// The folder part of a whole name: up to its last separator.
int FolderLength(const wchar_t* name) {
  int last = 0;
  for (int i = 0; name[i]; ++i)
    if (name[i] == L'\\') last = i + 1;
  return last;
}

const wchar_t* NameOf(PairName name) {
  switch (name) {
    case PairName::Dat:
      return Pair.Dat;
    case PairName::Bak:
      return Pair.Bak;
    case PairName::New:
      return Pair.New;
    case PairName::Run:
      return Pair.Run;
    case PairName::Log:
      break;
  }
  return Pair.Log;
}

// Takes a handle just opened, if it is a file on a disk, and one to be
// written only if it is not read-only (which the system refuses itself, but
// not every host: wine lets root write, and the tests run it as root of an
// `unshare -r` namespace); anything else is closed again,
// untouched.
int TakeFile(HANDLE file, bool forWriting) {
  if (file == INVALID_HANDLE_VALUE) return LastErrorNumber();
  BY_HANDLE_FILE_INFORMATION info;
  bool isFile = GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
                (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  if (!isFile || (forWriting && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0)) {
    CloseHandle(file);
    return AccessDenied;
  }
  Pair.File = file;
  return 0;
}

// Writers keep other writers out; a reader lets them be, and lets them
// rename and erase the file it reads (it goes on reading what it opened). A name among the
// devices is never opened: an open of a pipe is a client's connection, which
// its server sees (and may act on in the run's name), and a device may wait.
HANDLE OpenName(const wchar_t* name, DWORD access, DWORD disposition) {
  if (IsDeviceName(name)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  DWORD share = access == GENERIC_READ ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE : FILE_SHARE_READ;
  return CreateFileW(name, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// What an erase or a rename may act on: an entry that is not a folder and
// not a device. Gives 0 with its attributes, or the error number.
int LookAtEntry(const wchar_t* name, DWORD& attributes) {
  if (IsDeviceName(name)) return AccessDenied;
  attributes = GetFileAttributesW(name);
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastErrorNumber();
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) return AccessDenied;
  return 0;
}

int WriteAll(const uint8_t* bytes, DWORD size) {
  DWORD done = 0;
  while (done < size) {
    DWORD n = 0;
    if (!WriteFile(Pair.File, bytes + done, size - done, &n, nullptr)) return LastErrorNumber();
    if (n == 0) return ShortWrite;
    done += n;
  }
  return 0;
}

}  // namespace

int OpenPairFolder(const Text& DataPath) {
  ClosePair();
  Pair.FolderOpen = false;
  ReportMissingDisks();
  Pair.ReadOnlyDisk = false;
  int result = FullName(DataPath, L"HOURS.DAT", Pair.Dat);
  if (result == 0) result = FullName(DataPath, L"HOURS.BAK", Pair.Bak);
  if (result == 0) result = FullName(DataPath, L"HOURS.NEW", Pair.New);
  if (result == 0) result = FullName(DataPath, L"HOURS.RUN", Pair.Run);
  if (result == 0) result = FullName(DataPath, L"HOURS.LOG", Pair.Log);
  if (result != 0) return result;
  if (IsDeviceName(Pair.Dat)) {
    Pair.FolderOpen = true;
    return 0;  // refused by each call
  }
  // The folder must be there: a folder that cannot be reached is "path not
  // found", whatever is missing, and so is a file where the folder belongs.
  wchar_t* folderEnd = Pair.Dat + FolderLength(Pair.Dat);
  wchar_t kept = *folderEnd;
  *folderEnd = 0;
  DWORD attributes = GetFileAttributesW(Pair.Dat);
  DWORD error = GetLastError();
  *folderEnd = kept;
  if (attributes == INVALID_FILE_ATTRIBUTES)
    return error == ERROR_FILE_NOT_FOUND ? PathNotFound : StopNumberForWindowsError(error);
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return PathNotFound;
  Pair.FolderOpen = true;
  return 0;
}

void ClosePair() {
  if (Pair.File != INVALID_HANDLE_VALUE) CloseHandle(Pair.File);
  Pair.File = INVALID_HANDLE_VALUE;
}

const FolderRefusal& PairFolderRefusal() { return Pair.Refusal; }

// Only the name is looked up: nothing is opened that a writer would meet.
// The file's identity is its volume and file index, which every hard link
// of it shares.
int LookAtFile(PairName name, FileFacts& facts) {
  facts = FileFacts{};
  const wchar_t* path = NameOf(name);
  if (IsDeviceName(path)) {
    facts.Exists = true;  // an open refuses it
    return 0;
  }
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data)) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return 0;
    return StopNumberForWindowsError(error);
  }
  facts.Exists = true;
  if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) return 0;
  facts.Plain = true;
  facts.ReadOnly = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  facts.Size = static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
  HANDLE file = CreateFileW(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(file, &info)) {
      facts.Identity[0] = info.dwVolumeSerialNumber;
      facts.Identity[1] = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    }
    CloseHandle(file);
  }
  return 0;
}

bool SameFile(const FileFacts& a, const FileFacts& b) {
  return a.Plain && b.Plain && (a.Identity[0] | a.Identity[1]) != 0 && a.Identity[0] == b.Identity[0] &&
         a.Identity[1] == b.Identity[1];
}

// A disk that may not be written is read for a run that only reads: the
// first write of a save then stops with 150.
int OpenExistingFile(PairName name) {
  int result = TakeFile(OpenName(NameOf(name), GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING), true);
  if (result == WriteProtected) {
    result = TakeFile(OpenName(NameOf(name), GENERIC_READ, OPEN_EXISTING), false);
    if (result == 0) Pair.ReadOnlyDisk = true;
  }
  return result;
}

int OpenFileForReading(PairName name) { return TakeFile(OpenName(NameOf(name), GENERIC_READ, OPEN_EXISTING), false); }

bool PairOnReadOnlyDisk() { return Pair.ReadOnlyDisk; }

int CreateNewFile(PairName name) { return TakeFile(OpenName(NameOf(name), GENERIC_WRITE, CREATE_NEW), true); }

// The folder's access list is what rules a file's rights here: a new file
// inherits it, as the one it replaces did.
int TakeOwnerAndModeOf(PairName) { return 0; }

int EraseFile(PairName name) {
  DWORD attributes = 0;
  int result = LookAtEntry(NameOf(name), attributes);
  if (result != 0) return result;
  if (attributes & FILE_ATTRIBUTE_READONLY) return AccessDenied;
  if (!DeleteFileW(NameOf(name))) return LastErrorNumber();
  return 0;
}

namespace {

constexpr int MoveTries = 50;
constexpr DWORD MovePauseMs = 20;

// A reader (show_data, a backup program, a virus scanner) may have a file
// open for a moment: the system then refuses to replace it, and a file
// erased while it was open keeps its name until the reader closes it, so
// that the name is taken still (wine refuses whenever another process has
// the file open). The rename is tried again for up to a second.
int MoveWithTries(const wchar_t* from, const wchar_t* to, DWORD flags) {
  for (int tries = 1;; ++tries) {
    if (MoveFileExW(from, to, flags | MOVEFILE_WRITE_THROUGH)) return 0;
    DWORD error = GetLastError();
    bool passing = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION || error == ERROR_ALREADY_EXISTS ||
                   error == ERROR_FILE_EXISTS;
    if (!passing || tries == MoveTries) return StopNumberForWindowsError(error);
    Sleep(MovePauseMs);
  }
}

}  // namespace

int RenameDatToBak() {
  DWORD attributes = 0;
  int result = LookAtEntry(Pair.Dat, attributes);
  if (result != 0) return result;
  if (IsDeviceName(Pair.Bak)) return AccessDenied;
  return MoveWithTries(Pair.Dat, Pair.Bak, 0);
}

// A second name would share the read-only attribute with HOURS.DAT, which
// then could not be replaced: the rename serves, and the save's next step
// puts HOURS.NEW where HOURS.DAT was.
int LinkDatToBak() { return NotSupported; }

// The run's own file at the target is replaced in the same step (a
// read-only one refuses, as the system refuses it for every user).
int MoveNewTo(PairName target) {
  DWORD attributes = 0;
  int result = LookAtEntry(Pair.New, attributes);
  if (result != 0) return result;
  const wchar_t* to = NameOf(target);
  if (IsDeviceName(to)) return AccessDenied;
  DWORD there = GetFileAttributesW(to);
  if (there != INVALID_FILE_ATTRIBUTES && (there & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)))
    return AccessDenied;
  return MoveWithTries(Pair.New, to, MOVEFILE_REPLACE_EXISTING);
}

int ReadRecordBytes(HoursRecordBytes& bytes, int& count) {
  count = 0;
  while (count < HoursRecordSize) {
    DWORD n = 0;
    if (!ReadFile(Pair.File, bytes.data() + count, HoursRecordSize - count, &n, nullptr)) return LastErrorNumber();
    if (n == 0) return ShortRead;
    count += static_cast<int>(n);
  }
  return 0;
}

int WriteRecordBytes(const HoursRecordBytes& bytes) { return WriteAll(bytes.data(), static_cast<DWORD>(bytes.size())); }

namespace {

int MoveTo(int64_t offset) {
  LARGE_INTEGER at;
  at.QuadPart = offset;
  return SetFilePointerEx(Pair.File, at, nullptr, FILE_BEGIN) ? 0 : LastErrorNumber();
}

}  // namespace

int ReadBytesAt(int64_t offset, uint8_t* bytes, int size, int& count) {
  count = 0;
  int result = MoveTo(offset);
  if (result != 0) return result;
  while (count < size) {
    DWORD n = 0;
    if (!ReadFile(Pair.File, bytes + count, static_cast<DWORD>(size - count), &n, nullptr)) return LastErrorNumber();
    if (n == 0) return ShortRead;
    count += static_cast<int>(n);
  }
  return 0;
}

int WriteBytesAt(int64_t offset, const uint8_t* bytes, int size) {
  int result = MoveTo(offset);
  return result != 0 ? result : WriteAll(bytes, static_cast<DWORD>(size));
}

// Opened or made in one step for appending only, then written in one
// write, flushed and closed.
int AppendToFile(PairName name, const uint8_t* bytes, int size) {
  int result = TakeFile(OpenName(NameOf(name), FILE_APPEND_DATA | SYNCHRONIZE, OPEN_ALWAYS), true);
  if (result != 0) return result;
  result = WriteAll(bytes, static_cast<DWORD>(size));
  int closed = CloseFile(result == 0);
  return result != 0 ? result : closed;
}

int CloseFile(bool written) {
  HANDLE file = Pair.File;
  if (file == INVALID_HANDLE_VALUE) return 0;  // nothing open: a failed open left nothing behind
  Pair.File = INVALID_HANDLE_VALUE;
  int number = 0;
  if (written && !FlushFileBuffers(file)) number = LastErrorNumber();
  if (!CloseHandle(file) && number == 0) number = LastErrorNumber();
  return number;
}

namespace {

// The folder of a whole HOURS.DAT name by its final name: every name of it,
// in any case, through a mapped drive or a link, gives the same lock.
int LockNameOf(const wchar_t* name, wchar_t* lockName) {
  static wchar_t folder[NameCapacity];
  static wchar_t final[NameCapacity];
  int folderLength = FolderLength(name);
  for (int i = 0; i < folderLength; ++i) folder[i] = name[i];
  folder[folderLength] = 0;
  const wchar_t* canonical = name;  // a device's name is its own
  if (!IsDeviceName(name)) {
    HANDLE handle = CreateFileW(folder, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LastErrorNumber();
    DWORD size = GetFinalPathNameByHandleW(handle, final, NameCapacity, FILE_NAME_NORMALIZED | VOLUME_NAME_NT);
    if (size == 0 || size >= NameCapacity)
      size = GetFinalPathNameByHandleW(handle, final, NameCapacity, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(handle);
    canonical = size > 0 && size < NameCapacity ? final : folder;
  }
  int length = Length(canonical);
  static wchar_t upper[NameCapacity];
  int upperLength = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, canonical, length, upper, NameCapacity,
                                  nullptr, nullptr, 0);
  if (upperLength == 0) {
    for (int i = 0; i < length; ++i) upper[i] = canonical[i];
    upperLength = length;
  }
  uint64_t hash = 14695981039346656037ull;  // FNV-1a over the UTF-16 units
  for (int i = 0; i < upperLength; ++i) {
    hash ^= static_cast<uint16_t>(upper[i]);
    hash *= 1099511628211ull;
  }
  const wchar_t* prefix = L"Global\\hours-pair-";
  int at = 0;
  for (; prefix[at]; ++at) lockName[at] = prefix[at];
  for (int shift = 60; shift >= 0; shift -= 4) lockName[at++] = L"0123456789abcdef"[(hash >> shift) & 15];
  lockName[at] = 0;
  return 0;
}

}  // namespace

int PairLockName(const Text& DataPath, wchar_t* lockName) {
  static wchar_t name[NameCapacity];
  int result = FullName(DataPath, L"HOURS.DAT", name);
  return result != 0 ? result : LockNameOf(name, lockName);
}

namespace {

// The owners whose mutex a run may wait for: its own user, the system (a
// boot-time service) and the administrators.
bool TrustedOwner(PSID owner) {
  // Windows gives every mutex an owner; one without is made by a system that
  // keeps none (wine, for a mutex made without a descriptor), where nobody
  // could have chosen it.
  if (owner == nullptr) return true;
  if (!IsValidSid(owner)) return false;
  if (IsWellKnownSid(owner, WinLocalSystemSid) || IsWellKnownSid(owner, WinBuiltinAdministratorsSid)) return true;
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  alignas(TOKEN_USER) unsigned char buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  DWORD size = 0;
  bool own = GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size) &&
             EqualSid(owner, reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid);
  CloseHandle(token);
  return own;
}

bool OwnedSafely(HANDLE mutex) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(mutex, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                      &descriptor) != ERROR_SUCCESS)
    return false;
  bool trusted = TrustedOwner(owner);
  LocalFree(descriptor);
  return trusted;
}

}  // namespace

int TryLockPair() {
  UnlockPair();
  if (!Pair.FolderOpen) return PathNotFound;
  wchar_t name[PairLockNameSize];
  int result = LockNameOf(Pair.Dat, name);
  if (result != 0) return result;
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
  if (mutex == nullptr) return GetLastError() == ERROR_ACCESS_DENIED ? AccessDenied : LastErrorNumber();
  if (GetLastError() == ERROR_ALREADY_EXISTS && !OwnedSafely(mutex)) {
    CloseHandle(mutex);
    return AccessDenied;  // a lock that another user could keep: none
  }
  DWORD waited = WaitForSingleObject(mutex, 0);
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
    Pair.Lock = mutex;
    return 0;
  }
  int number = waited == WAIT_TIMEOUT ? PairBusy : LastErrorNumber();
  CloseHandle(mutex);
  return number;
}

bool PairLocked() { return Pair.Lock != nullptr; }

void UnlockPair() {
  if (Pair.Lock == nullptr) return;
  ReleaseMutex(Pair.Lock);
  CloseHandle(Pair.Lock);
  Pair.Lock = nullptr;
}
