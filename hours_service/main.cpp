// hours_service's words: run (the service manager's), install, uninstall.
// The command line is split as every program of the set splits it, with
// CommandLineToArgvW.

#include <windows.h>
#include <shellapi.h>

#include <vector>

#include "command_lines.h"
#include "hours_service.h"
#include "message_lines.h"

namespace {

constexpr std::string_view Usage =
    "hours_service install [DataPath]\r\n"
    "  As an administrator: installs and starts the service hours-onoff, which runs\r\n"
    "  onoff ON and OFF with DataPath (C:\\ProgramData\\hours\\ unless given) at every\r\n"
    "  start, sleep, wake-up and shut-down of this computer.\r\n"
    "hours_service uninstall\r\n"
    "  As an administrator: stops the service (which records a switch-off) and\r\n"
    "  removes it; the data files stay.\r\n"
    "hours_service configure DataPath\r\n"
    "  As an administrator: lets only SYSTEM and the Administrators change the\r\n"
    "  programs' folder and DataPath, and creates the folder and the pair (as\r\n"
    "  new_data does) where there is none; the MSI runs it at every install.\r\n"
    "hours_service stop, hours_service takeover DataPath\r\n"
    "  The MSI's steps around Windows Installer's own (README.txt tells them).";

// Words are told in any case, as onoff takes ON and OFF.
bool SameWord(std::string_view word, std::string_view name) {
  // The name must be given in lower case, since only the word is folded, and only from A to Z: 'R'
  // is 82, and 82 - 65 + 97 = 114 is 'r'.
  if (word.size() != name.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if ((word[i] >= 'A' && word[i] <= 'Z' ? word[i] - 'A' + 'a' : word[i]) != name[i]) return false;
  return true;
}

std::vector<std::string> CommandWords() {
  std::vector<std::string> words;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  // After a failed split the list is empty, so main counts 0 words and shows the usage.
  if (wide == nullptr) return words;
  for (int i = 0; i < count; ++i) words.push_back(Utf8(wide[i]));
  LocalFree(wide);
  return words;
}

void FindProgram() {
  std::wstring path(32768, L'\0');
  DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length);
  Service.ProgramPath = Utf8(path);
  // The + 1 keeps the final backslash: in C:\Tools\hours_service.exe the last one is at index 8,
  // so the first 9 characters stay.
  Service.ProgramFolder = Service.ProgramPath.substr(0, Service.ProgramPath.find_last_of("\\/") + 1);
}

}  // namespace

std::wstring Wide(std::string_view text) {
  // The conversion calls fail for a length of 0, so an empty text is answered here. Otherwise the
  // first call only counts and the second writes; as the length is given, no final null is
  // counted.
  if (text.empty()) return {};
  int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

std::string Utf8(std::wstring_view text) {
  if (text.empty()) return {};
  int length =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), length, nullptr, nullptr);
  return utf8;
}

void WriteLine(std::string_view text) {
  std::string line = WrappedMessage(text) + "\r\n";
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0, written = 0;
  if (GetConsoleMode(out, &mode)) {
    std::wstring wide = Wide(line);
    WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
  } else {
    WriteFile(out, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  }
}

int main() {
  FindProgram();
  std::vector<std::string> words = CommandWords();
  size_t count = words.size();
  // A folder typed with its final backslash before a quote ("D:\my hours\")
  // comes with a quote in its place: DataPathFromArgument puts it back.
  // The service's own command line is read from its end: wine's Windows
  // Installer writes the program's path without quotes, so a blank in it
  // makes more words in front (the program is found by its module's name).
  if (count >= 3 && SameWord(words[count - 2], "run")) {
    Service.DataPath = DataPathFromArgument(words[count - 1]);
    return RunService();
  }
  if ((count == 2 || count == 3) && SameWord(words[1], "install")) {
    Service.DataPath = count == 3 ? DataPathFromArgument(words[2]) : std::string(DefaultDataPath);
    return InstallService();
  }
  if (count == 2 && SameWord(words[1], "uninstall")) return UninstallService();
  if (count == 3 && SameWord(words[1], "configure")) {
    Service.DataPath = DataPathFromArgument(words[2]);
    return ConfigureService();
  }
  if (count == 2 && SameWord(words[1], "stop")) return StopInstalledService();
  if (count == 3 && SameWord(words[1], "takeover")) {
    Service.DataPath = DataPathFromArgument(words[2]);
    return TakeOverService();
  }
  WriteLine(Usage);
  return 1;
}
