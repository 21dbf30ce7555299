// The operations on the hours file pair over the Windows file calls, on real
// files in a fresh folder per test, told through the scripted console as the
// programs tell what they return: what hours_file_test.cpp does not show on
// every platform. Faults are made real: devices and pipes in the way, a file
// held open by another opener, names of 255 characters and beyond the old
// limit of 260, names beyond ASCII, the lock held by another thread. Run,
// like every Windows test, by tests/windows/run_exe.sh: wine under
// `unshare -r`, so that no clock set can reach this machine.

#include <windows.h>

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>

#include "console_script.h"
#include "hours_file.h"
#include "pair_files.h"
#include "pair_files_windows.h"
#include "stop_numbers.h"
#include "hours_file_cases.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// UTF-8 never turns into more UTF-16 units than it has bytes, so one unit per byte is room enough.
// The call gets an explicit length, so the count it returns includes no NUL and is the size to
// keep.
std::wstring Wide(const std::string& utf8) {
  std::wstring wide(utf8.size() + 1, L'\0');
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                              static_cast<int>(wide.size()));
  wide.resize(n);
  return wide;
}

// A UTF-16 unit needs at most three bytes in UTF-8: a surrogate pair takes four for its two units.
// The buffer of three bytes a unit therefore cannot be too small.
std::string Utf8(const std::wstring& wide) {
  std::string utf8(wide.size() * 3 + 1, '\0');
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(),
                              static_cast<int>(utf8.size()), nullptr, nullptr);
  utf8.resize(n);
  return utf8;
}

// A whole name in the long form, so that the test reaches past 260 too.
std::wstring LongForm(const std::wstring& name) {
  wchar_t full[32768];
  GetFullPathNameW(name.c_str(), 32768, full, nullptr);
  return L"\\\\?\\" + std::wstring(full);
}

// Gives nullopt when the name cannot be opened, which includes a folder, as CreateFileW opens none
// without the backup flag. One read into 4096 bytes is enough for the small files here; a longer
// file would come back cut to that size.
std::optional<Bytes> ReadWhole(const std::wstring& name) {
  HANDLE file = CreateFileW(LongForm(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  Bytes bytes(4096);
  DWORD n = 0;
  ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
  CloseHandle(file);
  bytes.resize(n);
  return bytes;
}

// What a name in the long form holds, as Content (hours_file_cases.h) tells it.
std::string LongContent(const std::wstring& name) {
  DWORD attributes = GetFileAttributesW(LongForm(name).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return "none";
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return "dir";
  std::optional<Bytes> bytes = ReadWhole(name);
  if (!bytes) return "unreadable";
  if (*bytes == RecordBytes(OldRecord)) return "old";
  if (*bytes == RecordBytes(CurRecord)) return "cur";
  if (*bytes == RecordBytes(NewRecord)) return "new";
  return std::to_string(bytes->size()) + " bytes";
}

// The names in a folder as the file system keeps them.
std::vector<std::wstring> Names(const fs::path& folder) {
  std::vector<std::wstring> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().wstring());
  // A folder is listed in no promised order, so the names are sorted before a test compares them.
  // The order is by character code: "HOURS.DAT" comes before "Hours.dat".
  std::sort(names.begin(), names.end());
  return names;
}

// A handle that another opener keeps on a file for the length of a test.
struct HeldOpen {
  HANDLE File = INVALID_HANDLE_VALUE;
  // The share argument says what others may still do while this handle is open: 0 refuses every
  // further open for reading or writing, and leaving out FILE_SHARE_DELETE blocks erasing and
  // renaming. A constructor cannot use ASSERT, so a failed open is recorded by EXPECT and the
  // destructor checks for it.
  HeldOpen(const fs::path& path, DWORD share) {
    File = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(File, INVALID_HANDLE_VALUE) << path;
  }
  ~HeldOpen() {
    if (File != INVALID_HANDLE_VALUE) CloseHandle(File);
  }
};

}  // namespace

// --- what the file operations' tests ask of the platform ---

char FolderSeparator() { return '\\'; }
void BeforeFileTest() {}
void AfterFileTest() { UnlockPair(); }

int RunLimited(void (*operation)(), const RunLimits& limits) {
  EXPECT_TRUE(limits.FreeDescriptors < 0 && limits.FileSize < 0) << "Windows sets no limits on a run";
  return RunScripted(operation);
}

namespace {

struct PairFilesTest : HoursFileTest {};

// --- the error numbers ---

TEST(StopNumberForWindowsError, MapsEachErrorByOneTable) {
  struct Case {
    DWORD Error;
    int Number;
  };
  const Case cases[] = {
      {ERROR_FILE_NOT_FOUND, 2},
      {ERROR_PATH_NOT_FOUND, 3},
      {ERROR_INVALID_NAME, 3},
      {ERROR_INVALID_DRIVE, 3},
      {ERROR_BAD_NETPATH, 3},
      {ERROR_FILENAME_EXCED_RANGE, 3},
      {ERROR_DIRECTORY, 3},
      {ERROR_TOO_MANY_OPEN_FILES, 4},
      {ERROR_ACCESS_DENIED, 5},
      {ERROR_SHARING_VIOLATION, 5},
      {ERROR_LOCK_VIOLATION, 5},
      {ERROR_FILE_EXISTS, 5},
      {ERROR_ALREADY_EXISTS, 5},
      {ERROR_DISK_FULL, 101},
      {ERROR_HANDLE_DISK_FULL, 101},
      {1295 /* quota */, 101},
      {ERROR_WRITE_PROTECT, 150},
      {ERROR_NOT_READY, 152},
      {ERROR_CRC, 152},
      {ERROR_SECTOR_NOT_FOUND, 152},
      {ERROR_GEN_FAILURE, 152},
      {ERROR_IO_DEVICE, 152},
      {ERROR_NO_MEDIA_IN_DRIVE, 152},
      {ERROR_INVALID_PARAMETER, 162},
      {ERROR_INVALID_HANDLE, 162},
      {ERROR_NOT_ENOUGH_MEMORY, 162},
      {ERROR_NOT_SUPPORTED, 162},
      {ERROR_SUCCESS, 162},
  };
  for (const Case& c : cases) EXPECT_EQ(StopNumberForWindowsError(c.Error), c.Number) << c.Error;
}

// --- the faults that only the Windows calls meet, in the shared tables ---

TEST_F(PairFilesTest, TheDeviceNulIsNoHoursFile) {
  Check(CannotLoad{"a name of the device NUL (NUL.HOURS.DAT)", [](const TempFolder&) {}, "NUL.", {}});
  Check(CannotCreate{"the device NUL", [](const TempFolder&) {}, "NUL.", {}, "none"});
}

TEST_F(PairFilesTest, APipeAtTheNameIsNeverOpened) {
  HANDLE server = CreateNamedPipeW(L"\\\\.\\pipe\\HOURS.DAT", PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_NOWAIT, 4, 64,
                                   64, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  // A save loads first, and finds no pair there either.
  for (void (*operation)() : {Load, Rewrite, Save}) {
    EXPECT_EQ(Run(operation, "\\\\.\\pipe\\"), 2);
    EXPECT_EQ(Script.Transcript, LongInvalidPath);
  }
  EXPECT_EQ(Run(Create, "\\\\.\\pipe\\"), 2);
  EXPECT_EQ(Script.Transcript, ShortInvalidPath);
  EXPECT_EQ(PeekHoursFile(Text("\\\\.\\pipe\\")).Result, PeekResult::CannotOpen);
  // No client ever connected, so the server is still listening and nothing came.
  EXPECT_FALSE(ConnectNamedPipe(server, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PIPE_LISTENING));
  char buffer[64];
  DWORD got = 0;
  EXPECT_FALSE(ReadFile(server, buffer, sizeof buffer, &got, nullptr) && got > 0);
  CloseHandle(server);
}

TEST_F(PairFilesTest, AFileHeldOpenByAnotherOpenerIsNotOpened) {
  NormalPair();
  HeldOpen other(Dat(), 0);  // no sharing at all
  EXPECT_EQ(Run(Load, Folder.DataPath()), 2);
  EXPECT_EQ(Script.Transcript, LongInvalidPath);
}

TEST_F(PairFilesTest, SaveWithAFileHeldOpenStopsWithThePairAsBefore) {
  struct Case {
    const char* What;
    const char* Held;
    DWORD Share;
    uint16_t Place;
    std::string Dat, Bak;
  };
  const Case cases[] = {
      {"HOURS.BAK open without delete sharing", "HOURS.BAK", FILE_SHARE_READ | FILE_SHARE_WRITE, 0x0020, "cur", "old"},
      {"HOURS.DAT open without delete sharing: HOURS.BAK erased", "HOURS.DAT", FILE_SHARE_READ | FILE_SHARE_WRITE,
       0x0021, "cur", "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Renew();
    NormalPair();
    ASSERT_EQ(Run(Load, Folder.DataPath()), 0);
    {
      HeldOpen other(Folder / c.Held, c.Share);
      EXPECT_EQ(Run(Save, Folder.DataPath()), 5);
      EXPECT_EQ(Script.Transcript, StopLine(5, c.Place));
    }
    EXPECT_EQ(Content(Dat()), c.Dat);
    EXPECT_EQ(Content(Bak()), c.Bak);
    EXPECT_EQ(Content(New()), "none");
  }
}

TEST_F(PairFilesTest, ASaveWhileAReaderHasHoursDatOpenPutsTheNewRecordInPlace) {
  // show_data opens with every sharing, the save's rename included.
  NormalPair();
  ASSERT_EQ(Run(Load, Folder.DataPath()), 0);
  HeldOpen reader(Dat(), FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  EXPECT_EQ(Run(Save, Folder.DataPath()), 0) << PrintableTranscript();
  EXPECT_EQ(Content(Dat()), "new");
  EXPECT_EQ(Content(Bak()), "cur");
}

// --- names ---

}  // namespace

void MakeFolderAt(const std::string& name) {
  EXPECT_TRUE(CreateDirectoryW(LongForm(Wide(name)).c_str(), nullptr)) << name;
}
std::string ContentAt(const std::string& name) { return LongContent(Wide(name)); }
void RemoveAt(const std::string& name) { DeleteFileW(LongForm(Wide(name)).c_str()); }

// The new HOURS.DAT takes the name as given.
Listing ListingAfterASaveInCapitals() { return {{"HOURS.BAK", "cur"}, {"HOURS.DAT", "new"}}; }

namespace {

TEST_F(PairFilesTest, EveryWindowsFormOfTheFolderFindsIt) {
  fs::path dir = Folder / "TOOLS" / "START";
  fs::create_directories(dir);
  std::string folder = Folder.Path.string();  // "C:\...\hours-test-..."
  std::string withSlashes = folder;
  for (char& c : withSlashes)
    if (c == '\\') c = '/';
  InDirectory inside(dir);
  const std::string paths[] = {
      folder + "\\TOOLS\\START\\",
      withSlashes + "/TOOLS/START/",
      folder + "\\TOOLS\\..\\TOOLS\\.\\START\\",
      "",    // the current folder
      "C:",  // the current folder of drive C
      ".\\",
      "..\\START\\",
      folder.substr(2) + "\\TOOLS\\START\\",    // "\..." from the root of the current drive
      "\\\\?\\" + folder + "\\TOOLS\\START\\",  // the long form as given
  };
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    fs::remove(dir / "HOURS.DAT");
    fs::remove(dir / "HOURS.BAK");
    ASSERT_EQ(Run(Create, path), 0);
    EXPECT_EQ(Content(dir / "HOURS.DAT"), "new");
    ASSERT_EQ(Run(Load, path), 0);
    PathUnderTest = Text(path);
    RecordUnderTest = CurRecord;
    ASSERT_EQ(RunScripted(Save), 0);
    EXPECT_EQ(Content(dir / "HOURS.DAT"), "cur");
    EXPECT_EQ(Content(dir / "HOURS.BAK"), "new");
    EXPECT_EQ(Names(Folder.Path), std::vector<std::wstring>{L"TOOLS"});
  }
}

TEST_F(PairFilesTest, FolderNamesBeyondAsciiAreFoundAndCreatedAsTyped) {
  const std::wstring name = L"Gr\u00F6\u00DFe \u65E5\u672C \U0001F600";
  fs::path dir = Folder.Path / name;
  fs::create_directory(dir);
  std::string path = Folder.DataPath() + Utf8(name) + "\\";
  ASSERT_EQ(Run(Create, path), 0);
  EXPECT_EQ(Names(dir), (std::vector<std::wstring>{L"HOURS.BAK", L"HOURS.DAT", L"HOURS.LOG", L"HOURS.RUN"}));
  EXPECT_EQ(Content(dir / "HOURS.DAT"), "new");
  ASSERT_EQ(Run(Load, path), 0);
  EXPECT_EQ(RecordBytes(RecordUnderTest), RecordBytes(NewRecord));
  // Upper-casing changes a to z only: the other letters keep their case,
  // and the file system still finds the folder.
  ASSERT_EQ(Run(Load, UpperCased(path)), 0);
}

// --- the lock ---

std::wstring LockNameOf(const std::string& dataPath) {
  wchar_t name[PairLockNameSize] = {};
  EXPECT_EQ(PairLockName(Text(dataPath), name), 0) << dataPath;
  return name;
}

TEST_F(PairFilesTest, EveryNameOfTheFolderGivesTheSameLock) {
  fs::create_directories(Folder / "Pair");
  std::string folder = Folder.Path.string();
  std::wstring lock = LockNameOf(folder + "\\Pair\\");
  EXPECT_EQ(lock.substr(0, 18), L"Global\\hours-pair-");
  InDirectory inside(Folder.Path);
  for (std::string other : {folder + "\\PAIR\\", folder + "/pair/", folder + "\\Pair\\..\\Pair\\",
                            std::string("Pair\\"), std::string(".\\Pair\\")})
    EXPECT_EQ(LockNameOf(other), lock) << other;
  EXPECT_NE(LockNameOf(folder + "\\"), lock);
  wchar_t name[PairLockNameSize];
  EXPECT_EQ(PairLockName(Text(folder + "\\missing\\"), name), 2);
}

// The lock of a folder opened as the operations open it.
int LockAt(const std::string& dataPath) {
  int opened = OpenPairFolder(Text(dataPath));
  int result = opened == 0 ? TryLockPair() : opened;
  ClosePair();
  return result;
}

TEST_F(PairFilesTest, ALockHeldByAnotherRunIsBusyAndFreeAgainWhenItEnds) {
  fs::create_directories(Folder / "Pair");
  std::string path = Folder.DataPath() + "Pair\\";
  HANDLE taken = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::wstring name = LockNameOf(path);
  // Another run: a thread of its own owns the mutex until it is told.
  std::thread other([&] {
    HANDLE mutex = CreateMutexW(nullptr, TRUE, name.c_str());
    SetEvent(taken);
    WaitForSingleObject(done, INFINITE);
    ReleaseMutex(mutex);
    CloseHandle(mutex);
  });
  WaitForSingleObject(taken, INFINITE);
  EXPECT_EQ(LockAt(path), PairBusy);
  EXPECT_EQ(LockAt(Folder.DataPath() + "PAIR/"), PairBusy);
  EXPECT_EQ(LockAt(Folder.DataPath()), 0);  // another folder
  UnlockPair();
  SetEvent(done);
  other.join();
  EXPECT_EQ(LockAt(path), 0);
  UnlockPair();
  CloseHandle(taken);
  CloseHandle(done);
}

TEST_F(PairFilesTest, AnAbandonedLockIsFreeToTake) {
  std::string path = Folder.DataPath();
  std::wstring name = LockNameOf(path);
  std::thread([&] { CreateMutexW(nullptr, TRUE, name.c_str()); }).join();  // ends without letting go
  EXPECT_EQ(LockAt(path), 0);
  UnlockPair();
}

// A mutex of the lock's name made by someone else: with another owner, or
// with a DACL that shuts others out. Either is passed over: the operations
// go on without a lock, and never wait for it.
struct ForeignMutex {
  HANDLE Mutex = nullptr;
  DWORD Error = 0;
  ForeignMutex(const std::wstring& name, WELL_KNOWN_SID_TYPE ownerKind, bool shutOut) {
    unsigned char owner[SECURITY_MAX_SID_SIZE];
    DWORD ownerSize = sizeof owner;
    EXPECT_TRUE(CreateWellKnownSid(ownerKind, nullptr, owner, &ownerSize));
    ACL empty;
    EXPECT_TRUE(InitializeAcl(&empty, sizeof empty, ACL_REVISION));
    SECURITY_DESCRIPTOR descriptor;
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorOwner(&descriptor, owner, FALSE);
    SetSecurityDescriptorDacl(&descriptor, TRUE, shutOut ? &empty : nullptr, FALSE);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
    Mutex = CreateMutexW(&attributes, TRUE, name.c_str());
    Error = GetLastError();
  }
  ~ForeignMutex() {
    if (Mutex) CloseHandle(Mutex);
  }
};

TEST_F(PairFilesTest, AMutexThatAnotherUserCouldKeepHoldsNoOperationUp) {
  NormalPair();
  std::string path = Folder.DataPath();
  struct Case {
    const char* What;
    WELL_KNOWN_SID_TYPE Owner;
    bool ShutOut;
  } cases[] = {
      {"owned by everyone", WinWorldSid, false},
      {"owned by the network service", WinNetworkServiceSid, false},
      {"owned by everyone, shut to others", WinWorldSid, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // Made by a thread that keeps it, as another user's process would.
    HANDLE made = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD error = 0;
    bool owned = false;
    std::thread other([&] {
      ForeignMutex mutex(LockNameOf(path), c.Owner, c.ShutOut);
      error = mutex.Error;
      owned = mutex.Mutex != nullptr;
      SetEvent(made);
      WaitForSingleObject(done, INFINITE);
    });
    WaitForSingleObject(made, INFINITE);
    if (!owned) {
      SetEvent(done);
      other.join();
      GTEST_SKIP() << "this system does not let a mutex be made with another owner (error " << error << ")";
    }
    EXPECT_EQ(LockAt(path), AccessDenied);
    EXPECT_FALSE(PairLocked());
    EXPECT_EQ(Run(Load, path), 0);
    EXPECT_EQ(Run(Save, path), 0);
    EXPECT_TRUE(Script.Delays.empty());
    SetEvent(done);
    other.join();
    CloseHandle(made);
    CloseHandle(done);
  }
}

}  // namespace
