// hours_service install and uninstall: the service hours-onoff in the
// service manager, its event source in the registry, and the messages that
// tell the user how it went.
//
//   the service        own process, automatic start, LocalSystem; its
//                      command line "...\hours_service.exe" run DataPath
//                      (command_lines.h quotes it), a preshutdown time-out
//                      of the run's limit and a margin
//   the event source   HKLM\SYSTEM\CurrentControlSet\Services\EventLog
//                      \Application\hours-onoff: EventMessageFile is
//                      hours_service.exe, whose message table holds "%1"
//
// Install starts the service and waits for its first onoff ON; uninstall
// stops it, which runs onoff OFF, and waits for that. Either waits at most
// the run's limit and a margin.

#include <windows.h>
#include <shellapi.h>

#include <vector>

#include "command_lines.h"
#include "hours_service.h"

namespace {

// The last part of this key must stay equal to ServiceName: ReportToEventLog opens its source by
// that name, and Windows looks up the source's message file here.
constexpr wchar_t EventSourceKey[] = L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\hours-onoff";
constexpr wchar_t DisplayName[] = L"Hours: record the switch-on and switch-off of this computer";
constexpr wchar_t Description[] =
    L"Runs onoff ON at every start and wake-up of this computer and onoff OFF at every sleep and shut-down, so that "
    L"the hours it is switched on are counted. Each run is in the Application event log, source hours-onoff.";
// The run's limit alone would be too short: past it AwaitRun ends the child and may wait 5 more
// seconds for it to go. Were the limit 60 seconds, this would be 65000 ms.
constexpr DWORD PreshutdownMs = (RunLimitSeconds + 5) * 1000;
// Ten seconds longer than PreshutdownMs, so that install and uninstall outlast a run that is ended
// at its limit and can still read the final state.
constexpr ULONGLONG StateWaitMs = (RunLimitSeconds + 15) * 1000;

constexpr int ExitDataPath = 2;
constexpr int ExitRefused = 3;
constexpr int ExitFirstRunFailed = 4;
constexpr int ExitNotAdministrator = 5;

// Callers take the error number before they close a handle, since CloseServiceHandle can replace
// the last error. Access denied has an exit code of its own, so that a script can tell missing
// rights from the other refusals, which show their number and give 3.
int Refused(std::string_view what, DWORD error, std::string_view script) {
  if (error == ERROR_ACCESS_DENIED) {
    WriteLine(std::string(what) + " needs an administrator's rights. Run it in a Command Prompt opened with \"Run as "
              "administrator\", or double-click " + std::string(script) + ", which asks for them.");
    return ExitNotAdministrator;
  }
  WriteLine(std::string(what) + " failed: Windows error " + std::to_string(error) + ".");
  return ExitRefused;
}

DWORD AddEventSource(const std::wstring& messageFile) {
  HKEY key = nullptr;
  DWORD result = RegCreateKeyExW(HKEY_LOCAL_MACHINE, EventSourceKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                                 nullptr);
  if (result != ERROR_SUCCESS) return result;
  DWORD types = EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;
  // The size is in bytes and counts the final null: a path of 30 characters gives 31 * 2 = 62.
  result = RegSetValueExW(key, L"EventMessageFile", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(messageFile.c_str()),
                          static_cast<DWORD>((messageFile.size() + 1) * sizeof(wchar_t)));
  if (result == ERROR_SUCCESS)
    result = RegSetValueExW(key, L"TypesSupported", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&types), sizeof types);
  RegCloseKey(key);
  return result;
}

SERVICE_STATUS_PROCESS QueryStatus(SC_HANDLE service) {
  SERVICE_STATUS_PROCESS status{};
  DWORD needed = 0;
  // A failed query gives state 0, which is none of the SERVICE_ states (they begin at 1).
  // AwaitStateAfter therefore stops waiting, and UninstallService does not take the service for
  // stopped and still sends the stop.
  if (!QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof status, &needed))
    status.dwCurrentState = 0;
  return status;
}

// The status once it has left the pending state, or at the end of the wait.
SERVICE_STATUS_PROCESS AwaitStateAfter(SC_HANDLE service, DWORD pending) {
  // The state is looked at every 100 ms, and it can still be the pending one when the time has run
  // out. A step from START_PENDING straight to STOPPED also ends the wait; that is how ServiceMain
  // reports a failed first ON.
  ULONGLONG end = GetTickCount64() + StateWaitMs;
  SERVICE_STATUS_PROCESS status = QueryStatus(service);
  while (status.dwCurrentState == pending && GetTickCount64() < end) {
    Sleep(100);
    status = QueryStatus(service);
  }
  return status;
}

// The DataPath of an installed service: the third word of its command line.
std::string DataPathOfService(SC_HANDLE service) {
  DWORD needed = 0;
  // This call is expected to fail: without a buffer it only sets needed. The buffer is then
  // rounded up to whole structures: if one takes 64 bytes and needed is 300, 300 / 64 + 1 = 5 of
  // them give 320 bytes.
  QueryServiceConfigW(service, nullptr, 0, &needed);
  // The strings follow the structure in the same buffer, which is aligned for it.
  std::vector<QUERY_SERVICE_CONFIGW> buffer(needed / sizeof(QUERY_SERVICE_CONFIGW) + 1);
  QUERY_SERVICE_CONFIGW* config = buffer.data();
  DWORD size = static_cast<DWORD>(buffer.size() * sizeof(QUERY_SERVICE_CONFIGW));
  if (needed == 0 || !QueryServiceConfigW(service, config, size, &needed)) return {};
  int count = 0;
  LPWSTR* words = CommandLineToArgvW(config->lpBinaryPathName, &count);
  if (words == nullptr) return {};
  // Word 0 is the program and word 1 is run. Utf8 has to copy the text before LocalFree, since the
  // words lie in the one block that it frees.
  std::string dataPath = count >= 3 ? Utf8(words[2]) : std::string();
  LocalFree(words);
  return dataPath;
}

DWORD RemoveEventSource() {
  // A key that is gone already counts as removed, so uninstall can be repeated after it got only
  // part of the way.
  DWORD result = RegDeleteKeyW(HKEY_LOCAL_MACHINE, EventSourceKey);
  return result == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : result;
}

}  // namespace

int InstallService() {
  std::string problem = DataPathProblem(Service.DataPath);
  if (!problem.empty()) {
    WriteLine(problem);
    return ExitDataPath;
  }
  std::string onoff = Program(Places(), "onoff.exe");
  if (GetFileAttributesW(Wide(onoff).c_str()) == INVALID_FILE_ATTRIBUTES) {
    WriteLine("onoff.exe is not beside hours_service.exe (" + onoff + "): the service runs that one.");
    return ExitRefused;
  }

  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE);
  if (manager == nullptr) return Refused("Installing the service", GetLastError(), "install.cmd");
  // The order program, run, folder is relied on twice: main reads it when the service starts, and
  // DataPathOfService splits the stored line again at the uninstall.
  std::wstring commandLine = Wide(CommandLine({Service.ProgramPath, "run", Service.DataPath}));
  SC_HANDLE service = CreateServiceW(manager, ServiceName, DisplayName, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                     SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, commandLine.c_str(), nullptr, nullptr,
                                     nullptr, nullptr, nullptr);
  if (service == nullptr) {
    DWORD error = GetLastError();
    CloseServiceHandle(manager);
    if (error == ERROR_SERVICE_EXISTS) {
      WriteLine("The service hours-onoff is installed already. To install it anew (another folder, another place of "
                "the programs), uninstall it first; that records a switch-off.");
      return ExitRefused;
    }
    return Refused("Installing the service", error, "install.cmd");
  }

  // The rest of the set-up, or no service at all.
  SERVICE_PRESHUTDOWN_INFO preshutdown{PreshutdownMs};
  SERVICE_DESCRIPTIONW description{const_cast<LPWSTR>(Description)};
  DWORD error = ERROR_SUCCESS;
  if (!ChangeServiceConfig2W(service, SERVICE_CONFIG_PRESHUTDOWN_INFO, &preshutdown) ||
      !ChangeServiceConfig2W(service, SERVICE_CONFIG_DESCRIPTION, &description))
    error = GetLastError();
  if (error == ERROR_SUCCESS) error = AddEventSource(Wide(Service.ProgramPath));
  if (error != ERROR_SUCCESS) {
    // DeleteService only marks the service; it goes once its last handle is closed. Without this,
    // a half-configured service would start at the next boot and make a new install end with
    // ERROR_SERVICE_EXISTS.
    DeleteService(service);
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return Refused("Setting the service up", error, "install.cmd");
  }

  // Unlike a failed set-up, a failed start keeps the service: it is complete by now and set to
  // start automatically.
  if (!StartServiceW(service, 0, nullptr)) {
    error = GetLastError();
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    WriteLine("The service hours-onoff is installed, but it could not be started: Windows error " + std::to_string(error) +
              ". It starts at the next boot.");
    return ExitRefused;
  }
  SERVICE_STATUS_PROCESS status = AwaitStateAfter(service, SERVICE_START_PENDING);
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  if (status.dwCurrentState == SERVICE_RUNNING) {
    WriteLine("The service hours-onoff is installed and running: it has run onoff ON " + QuotedWord(Service.DataPath) +
              ", and runs onoff at every start, sleep, wake-up and shut-down of this computer from now on. Its reports "
              "are in the event log: Windows Logs > Application, source hours-onoff.");
    return 0;
  }
  // ServiceMain reports STOPPED with the two codes that ServiceExitOf made from the failed run.
  // They are turned back into an outcome here, so that the user is told what went wrong with onoff
  // in the other process.
  RunOutcome outcome = OutcomeOfServiceExit({status.dwWin32ExitCode, status.dwServiceSpecificExitCode});
  WriteLine("The service hours-onoff is installed, but it has stopped: " + RunSummary(SwitchWord::On, outcome, Places()) +
            " (the event log has its report).\r\n" + Advice(outcome, SwitchWord::On, Places()) +
            "\r\nThen start the service: net start hours-onoff");
  return ExitFirstRunFailed;
}

int UninstallService() {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (manager == nullptr) return Refused("Removing the service", GetLastError(), "uninstall.cmd");
  SC_HANDLE service =
      OpenServiceW(manager, ServiceName, SERVICE_STOP | SERVICE_QUERY_STATUS | SERVICE_QUERY_CONFIG | DELETE);
  if (service == nullptr) {
    DWORD error = GetLastError();
    CloseServiceHandle(manager);
    if (error != ERROR_SERVICE_DOES_NOT_EXIST) return Refused("Removing the service", error, "uninstall.cmd");
    error = RemoveEventSource();
    if (error != ERROR_SUCCESS) return Refused("Removing the event source", error, "uninstall.cmd");
    WriteLine("The service hours-onoff is not installed.");
    return 0;
  }
  // The uninstall command takes no folder, so it is read from the service's configuration while
  // that still exists; Places() and the closing message use it.
  Service.DataPath = DataPathOfService(service);

  SERVICE_STATUS_PROCESS status = QueryStatus(service);
  if (status.dwCurrentState != SERVICE_STOPPED) {
    SERVICE_STATUS stopping{};
    // ControlService returns after OnControl has, and OnControl reports STOP_PENDING before it
    // returns. The wait below therefore does not mistake a service that is still RUNNING for one
    // that is done. ERROR_SERVICE_NOT_ACTIVE means that it stopped after the query, so the removal
    // goes on.
    DWORD error = ControlService(service, SERVICE_CONTROL_STOP, &stopping) ? ERROR_SUCCESS : GetLastError();
    if (error != ERROR_SUCCESS && error != ERROR_SERVICE_NOT_ACTIVE) {
      CloseServiceHandle(service);
      CloseServiceHandle(manager);
      return Refused("Stopping the service", error, "uninstall.cmd");
    }
    status = AwaitStateAfter(service, SERVICE_STOP_PENDING);
    RunOutcome outcome = OutcomeOfServiceExit({status.dwWin32ExitCode, status.dwServiceSpecificExitCode});
    if (outcome.How == RunOutcome::End::Exited && outcome.Code == 0)
      WriteLine("The service hours-onoff is stopped: the switch-off is recorded.");
    else
      WriteLine("The service hours-onoff is stopped, but " + RunSummary(SwitchWord::Off, outcome, Places()) + ".\r\n" +
                Advice(outcome, SwitchWord::Off, Places()));
  }
  BOOL deleted = DeleteService(service);
  // The error is saved before the handles are closed. A service that is already marked for
  // deletion counts as removed.
  DWORD error = deleted ? ERROR_SUCCESS : GetLastError();
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  if (error != ERROR_SUCCESS && error != ERROR_SERVICE_MARKED_FOR_DELETE)
    return Refused("Removing the service", error, "uninstall.cmd");
  error = RemoveEventSource();
  if (error != ERROR_SUCCESS) return Refused("Removing the event source", error, "uninstall.cmd");
  WriteLine("The service hours-onoff is removed. The hours stay in " + Service.DataPath +
            " (HOURS.DAT and HOURS.BAK), and the event log keeps its reports.");
  return 0;
}
