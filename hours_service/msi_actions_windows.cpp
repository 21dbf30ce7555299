// hours_msi.dll: the MSI's custom actions around hours_service.exe. Windows
// Installer keeps no output of a program that a custom action runs, so a
// deferred step that ends the install (a DATADIR that cannot be used, a
// record that another user could have planted) would tell why only to a
// console that no one sees. RunLogged runs the command line of its
// CustomActionData (hours_service.exe configure, stop or takeover), with
// its output into a pipe, and hands each line to the installation's log
// (MsiProcessMessage, INSTALLMESSAGE_INFO: msiexec /l*v shows them); a run
// that does not end with 0 adds an error message, which the log keeps and
// a full user interface shows, and fails the action, so that the install
// rolls back. It only runs the service's program, and shares with the
// service no more than the start of a child with its output in a pipe.

#include <windows.h>
#include <msi.h>
#include <msiquery.h>

#include <string>

#include "piped_child_windows.h"

namespace {

// configure creates a pair; stop may wait 45 s for a start under way and
// as long again for the OFF.
constexpr DWORD RunLimitMs = 120 * 1000;

void Tell(MSIHANDLE install, INSTALLMESSAGE kind, const std::wstring& text) {
  MSIHANDLE record = MsiCreateRecord(1);
  MsiRecordSetStringW(record, 0, L"hours_service: [1]");
  MsiRecordSetStringW(record, 1, text.c_str());
  MsiProcessMessage(install, kind, record);
  MsiCloseHandle(record);
}

std::wstring Wide(const std::string& text) {
  int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

// Each whole line of the output, without its line end, blank ones left out.
void TellLines(MSIHANDLE install, std::string& output, bool all) {
  for (;;) {
    size_t end = output.find('\n');
    if (end == std::string::npos && !all) return;
    std::string line = output.substr(0, end);
    output.erase(0, end == std::string::npos ? output.size() : end + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!line.empty()) Tell(install, INSTALLMESSAGE_INFO, Wide(line));
    if (end == std::string::npos) return;
  }
}

}  // namespace

extern "C" __declspec(dllexport) UINT __stdcall RunLogged(MSIHANDLE install) {
  wchar_t empty[1] = L"";
  DWORD size = 0;
  MsiGetPropertyW(install, L"CustomActionData", empty, &size);
  std::wstring line(size + 1, L'\0');
  size = static_cast<DWORD>(line.size());
  if (MsiGetPropertyW(install, L"CustomActionData", line.data(), &size) != ERROR_SUCCESS) return ERROR_INSTALL_FAILURE;
  line.resize(size);
  Tell(install, INSTALLMESSAGE_INFO, L"running " + line);

  PipedChild child = StartPipedChild(nullptr, line, CREATE_NO_WINDOW);
  if (!child.Process) {
    Tell(install, INSTALLMESSAGE_ERROR,
         L"hours_service.exe could not be started: Windows error " + std::to_wstring(child.Error));
    return ERROR_INSTALL_FAILURE;
  }

  // The pipe ends when the child does; a child past the limit is ended.
  ULONGLONG end = GetTickCount64() + RunLimitMs;
  std::string output;
  char buffer[4096];
  for (;;) {
    DWORD waiting = 0;
    if (!PeekNamedPipe(child.Output, nullptr, 0, nullptr, &waiting, nullptr)) break;
    if (waiting > 0) {
      DWORD got = 0;
      if (!ReadFile(child.Output, buffer, sizeof buffer, &got, nullptr) || got == 0) break;
      output.append(buffer, got);
      TellLines(install, output, false);
      continue;
    }
    if (GetTickCount64() >= end) {
      TerminateProcess(child.Process, ERROR_TIMEOUT);
      break;
    }
    WaitForSingleObject(child.Process, 50);
  }
  TellLines(install, output, true);
  WaitForSingleObject(child.Process, 5000);
  DWORD code = 0;
  GetExitCodeProcess(child.Process, &code);
  ClosePipedChild(child);
  if (code == 0) return ERROR_SUCCESS;
  Tell(install, INSTALLMESSAGE_ERROR,
       line + L" ended with exit code " + std::to_wstring(code) + L": the lines above tell why.");
  return ERROR_INSTALL_FAILURE;
}
