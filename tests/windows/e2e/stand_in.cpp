// A stand-in for a program that a batch file runs: it writes its command
// line as the system gave it, and the variable HOURS_SCRIPT when it is set
// (the name that install.cmd hands PowerShell), and ends with the exit code in the variable
// NAME_CODE, NAME its file's name without .exe in capitals, a blank as _
// (HOURS_SERVICE_CODE, POWERSHELL_CODE), or 0 when that is not set. For the
// tests of install.cmd and uninstall.cmd, which run hours_service.exe and
// PowerShell.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main() {
  std::printf("stand-in: %ls\n", GetCommandLineW());
  wchar_t script[32768];
  if (GetEnvironmentVariableW(L"HOURS_SCRIPT", script, 32768) > 0) std::printf("stand-in: HOURS_SCRIPT=%ls\n", script);
  std::fflush(stdout);
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string name = path;
  name = name.substr(name.find_last_of('\\') + 1);
  name = name.substr(0, name.size() - 4);  // .exe
  for (char& c : name) c = c == ' ' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const char* code = std::getenv((name + "_CODE").c_str());
  return code ? std::atoi(code) : 0;
}
