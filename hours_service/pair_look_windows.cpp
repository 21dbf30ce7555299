// What the data folder holds after onoff could not open HOURS.DAT (its exit
// code 2), for pair_causes.h: each name looked at without following a
// link, and HOURS.DAT opened for reading and writing, sharing everything,
// and closed at once (nothing is read or written).

#include "hours_service.h"

namespace {

PairLook::Entry EntryAt(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data)) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? PairLook::Entry::Absent
                                                                          : PairLook::Entry::Other;
  }
  if (data.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) return PairLook::Entry::Other;
  return data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? PairLook::Entry::Folder : PairLook::Entry::File;
}

}  // namespace

PairLook LookAtPair(const std::string& dataPath) {
  PairLook look;
  look.Folder = EntryAt(dataPath);
  if (look.Folder != PairLook::Entry::Folder) return look;
  std::string dat = dataPath + "HOURS.DAT";
  look.Dat = EntryAt(dat);
  look.Bak = EntryAt(dataPath + "HOURS.BAK");
  look.New = EntryAt(dataPath + "HOURS.NEW");
  if (look.Dat != PairLook::Entry::File) return look;
  std::wstring wide = Wide(dat);
  DWORD attributes = GetFileAttributesW(wide.c_str());
  look.DatReadOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
  HANDLE file =
      CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    look.DatOpen = PairLook::Open::Opened;
    return look;
  }
  look.DatError = GetLastError();
  if (look.DatError == ERROR_SHARING_VIOLATION || look.DatError == ERROR_LOCK_VIOLATION)
    look.DatOpen = PairLook::Open::Held;
  else if (look.DatError == ERROR_ACCESS_DENIED)
    look.DatOpen = PairLook::Open::Denied;
  return look;
}

PairCause CauseAfter(const RunOutcome& outcome, const std::string& dataPath) {
  if (outcome.How != RunOutcome::End::Exited || outcome.Code != 2) return PairCause::Unknown;
  return CauseOfUnopenedPair(LookAtPair(dataPath));
}
