// hours_service install, uninstall, configure and stop: the service
// hours-onoff in the service manager, its event source in the registry, the
// pair it records in, and the messages that tell the user how it went.
//
//   the service        own process, automatic start, LocalSystem; its
//                      command line "...\hours_service.exe" run DataPath
//                      (command_lines.h quotes it), a preshutdown time-out
//                      of the run's limit and a margin
//   the event source   HKLM\SYSTEM\CurrentControlSet\Services\EventLog
//                      \Application\hours-onoff: EventMessageFile is
//                      hours_service.exe, whose message table holds "%1"
//
// install creates both and starts the service, whose first onoff ON it
// waits for; uninstall stops the service (its OFF) and removes both. The
// MSI creates them with Windows Installer's own tables and runs the verbs
// that its tables cannot: configure (the preshutdown time-out, the data
// folder when it is missing, and the pair when the folder has none), stop,
// and takeover (a service of the zip's programs, which its own would not
// replace). A start or a stop under way is waited for before a stop, and
// every wait lasts at most StateWaitMs: a run of onoff has RunLimitSeconds,
// and the service ends it there.
//
// install and configure first make the programs' folder and the data
// folder safe: only SYSTEM and the Administrators may change them
// (access_windows.cpp), since the service runs what is there as the system.
// What they do not set themselves, they refuse: a folder on the way that
// another user may change, and a file of the pair that another user made
// or may write (a record planted, or changed, before the folder was safe).

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <vector>

#include "command_lines.h"
#include "hours_file.h"
#include "hours_service.h"
#include "local_time.h"
#include "pair_files.h"
#include "stop_numbers.h"
#include "system_clock.h"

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
constexpr int ExitUnsafe = 6;

// The system said no. script: what asks for the rights by itself, if anything.
int Refused(std::string_view what, DWORD error, std::string_view script) {
  if (error == ERROR_ACCESS_DENIED) {
    std::string ask = script.empty() ? "." : ", or double-click " + std::string(script) + ", which asks for them.";
    WriteLine(std::string(what) +
              " needs an administrator's rights. Run it in a Command Prompt opened with \"Run as "
              "administrator\"" +
              ask);
    return ExitNotAdministrator;
  }
  WriteLine(std::string(what) + " failed: Windows error " + std::to_string(error) + ".");
  return ExitRefused;
}

DWORD AddEventSource(const std::wstring& messageFile) {
  HKEY key = nullptr;
  DWORD result =
      RegCreateKeyExW(HKEY_LOCAL_MACHINE, EventSourceKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
  if (result != ERROR_SUCCESS) return result;
  DWORD types = EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;
  result =
      RegSetValueExW(key, L"EventMessageFile", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(messageFile.c_str()),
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

bool IsPending(DWORD state) {
  return state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING || state == SERVICE_CONTINUE_PENDING ||
         state == SERVICE_PAUSE_PENDING;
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

// How a stop went: the state it found, whether it asked for the stop, the
// status at its end, and the system's refusal if any.
struct StopResult {
  enum class End : uint8_t { WasStopped, Stopped, StillPending, Refused };
  End How = End::WasStopped;
  DWORD Found = 0;
  bool StopAsked = false;
  SERVICE_STATUS_PROCESS Status{};
  DWORD Error = ERROR_SUCCESS;
};

// The service stopped, whatever it was doing: a start or a stop under way
// is waited for, a running service is asked to stop and its OFF waited
// for, each wait at most StateWaitMs. A service in its start's ON cannot
// take the control (Windows refuses it with 1061, wine with 1052): it is
// asked once it runs, or not at all when its ON fails and it stops.
StopResult StopForRemoval(SC_HANDLE service) {
  StopResult stop;
  stop.Status = QueryStatus(service);
  stop.Found = stop.Status.dwCurrentState;
  ULONGLONG end = GetTickCount64() + StateWaitMs;
  while (stop.Status.dwCurrentState != SERVICE_STOPPED) {
    if (!stop.StopAsked && !IsPending(stop.Status.dwCurrentState)) {
      SERVICE_STATUS stopping{};
      DWORD error = ControlService(service, SERVICE_CONTROL_STOP, &stopping) ? ERROR_SUCCESS : GetLastError();
      if (error == ERROR_SUCCESS || error == ERROR_SERVICE_NOT_ACTIVE) {
        stop.StopAsked = true;
        end = GetTickCount64() + StateWaitMs;
      } else if (error != ERROR_SERVICE_CANNOT_ACCEPT_CTRL && error != ERROR_INVALID_SERVICE_CONTROL) {
        stop.How = StopResult::End::Refused;
        stop.Error = error;
        return stop;
      }
    }
    if (GetTickCount64() >= end) {
      stop.How = StopResult::End::StillPending;
      return stop;
    }
    Sleep(100);
    stop.Status = QueryStatus(service);
  }
  stop.How = stop.Found == SERVICE_STOPPED ? StopResult::End::WasStopped : StopResult::End::Stopped;
  return stop;
}

std::string Lines(std::string first, std::string_view second) {
  if (!second.empty()) first += "\r\n" + std::string(second);
  return first;
}

// What the stop did, told; 0 when the service is stopped.
int TellStop(const StopResult& stop, std::string_view script) {
  switch (stop.How) {
    case StopResult::End::WasStopped:
      return 0;
    case StopResult::End::Refused:
      return Refused("Stopping the service", stop.Error, script);
    case StopResult::End::StillPending:
      WriteLine(std::string("The service hours-onoff is still ") +
                (stop.Status.dwCurrentState == SERVICE_START_PENDING ? "starting" : "stopping") + " after " +
                std::to_string(StateWaitMs / 1000) +
                " s, so it is left as it is. The event log tells how its run of onoff went; try again once the "
                "service has started or stopped.");
      return ExitRefused;
    case StopResult::End::Stopped:
      break;
  }
  RunOutcome outcome = OutcomeOfServiceExit({stop.Status.dwWin32ExitCode, stop.Status.dwServiceSpecificExitCode});
  PairCause cause = CauseAfter(outcome, Service.DataPath);
  if (!stop.StopAsked && stop.Found == SERVICE_START_PENDING) {
    // Its ON failed, so the service stopped by itself: nothing to switch off.
    WriteLine(Lines("The service hours-onoff was starting, and has stopped by itself: " +
                        RunSummary(SwitchWord::On, outcome, Places()) + " (the event log has its report).",
                    Advice(outcome, SwitchWord::On, cause, Places())));
  } else if (outcome.How == RunOutcome::End::Exited && outcome.Code == 0) {
    WriteLine("The service hours-onoff is stopped: the switch-off is recorded.");
  } else if (outcome.How == RunOutcome::End::Exited && outcome.Code == ClockQuestionCode &&
             stop.Found == SERVICE_RUNNING) {
    WriteLine(
        "The service hours-onoff is stopped. It was waiting for the clock, so no switch-on stood and no switch-off "
        "was recorded.");
  } else {
    WriteLine(Lines("The service hours-onoff is stopped, but " + RunSummary(SwitchWord::Off, outcome, Places()) + ".",
                    Advice(outcome, SwitchWord::Off, cause, Places())));
  }
  return 0;
}

// The DataPath of an installed service: the last word of its command line
// (wine's Windows Installer writes the program's path without quotes, so a
// blank in it makes more words), read as the run verb reads it.
std::string DataPathOfService(SC_HANDLE service, std::string* program = nullptr) {
  DWORD needed = 0;
  QueryServiceConfigW(service, nullptr, 0, &needed);
  // The strings follow the structure in the same buffer, which is aligned for it.
  std::vector<QUERY_SERVICE_CONFIGW> buffer(needed / sizeof(QUERY_SERVICE_CONFIGW) + 1);
  QUERY_SERVICE_CONFIGW* config = buffer.data();
  DWORD size = static_cast<DWORD>(buffer.size() * sizeof(QUERY_SERVICE_CONFIGW));
  if (needed == 0 || !QueryServiceConfigW(service, config, size, &needed)) return {};
  int count = 0;
  LPWSTR* words = CommandLineToArgvW(config->lpBinaryPathName, &count);
  if (words == nullptr) return {};
  std::string dataPath = count >= 3 ? DataPathFromArgument(Utf8(words[count - 1])) : std::string();
  // The program: the words before "run", blanks between them again.
  for (int i = 0; program != nullptr && i + 2 < count; ++i) {
    if (i > 0) *program += ' ';
    *program += Utf8(words[i]);
  }
  LocalFree(words);
  return dataPath;
}

DWORD RemoveEventSource() {
  // A key that is gone already counts as removed, so uninstall can be repeated after it got only
  // part of the way.
  DWORD result = RegDeleteKeyW(HKEY_LOCAL_MACHINE, EventSourceKey);
  return result == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : result;
}

DWORD SetPreshutdown(SC_HANDLE service) {
  SERVICE_PRESHUTDOWN_INFO preshutdown{PreshutdownMs};
  return ChangeServiceConfig2W(service, SERVICE_CONFIG_PRESHUTDOWN_INFO, &preshutdown) ? ERROR_SUCCESS : GetLastError();
}

// Something at HOURS.DAT or HOURS.BAK in the data folder (names found as
// every program finds them): a pair, or what is left of one.
bool PairThere() {
  Text dataPath(Service.DataPath);
  bool there = false;
  for (PairName name : {PairName::Dat, PairName::Bak}) {
    if (OpenPairFolder(dataPath) != 0) return false;  // no folder: the creation tells
    there = there || OpenFileForReading(name) != FileNotFound;
    ClosePair();
  }
  return there;
}

bool SameFolder(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i] == '/' ? '\\' : a[i], y = b[i] == '/' ? '\\' : b[i];
    if ((x >= 'A' && x <= 'Z' ? x - 'A' + 'a' : x) != (y >= 'A' && y <= 'Z' ? y - 'A' + 'a' : y)) return false;
  }
  return true;
}

bool FolderThere(const std::string& folder) {
  DWORD attributes = GetFileAttributesW(Wide(folder).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void AddLines(std::string& lines, const std::string& more) {
  if (more.empty()) return;
  if (!lines.empty()) lines += "\r\n";
  lines += more;
}

// The programs' folder and the data folder (when it is there) made so that
// only SYSTEM and the Administrators may change them, then checked as the
// service checks them at its start; 0, or the exit code after the message.
// untouched: what the refusal leaves as it was.
int SecurePlaces(std::string_view untouched, std::string_view script) {
  std::string problems = WayProblems(Service.ProgramFolder);
  AddLines(problems, WayProblems(Service.DataPath));
  AddLines(problems, PairFileProblems(Service.DataPath));
  if (problems.empty()) {
    DWORD error = SecureFolder(Service.ProgramFolder, true);
    if (error == ERROR_SUCCESS && FolderThere(Service.DataPath)) error = SecureFolder(Service.DataPath, false);
    if (error != ERROR_SUCCESS) return Refused("Setting the access lists of the folders", error, script);
    problems = ProgramProblems();
    AddLines(problems, DataProblems());
  }
  if (problems.empty()) return 0;
  WriteLine(
      "The service runs as the system, so only SYSTEM and the Administrators may change what it runs and reads. "
      "But here another user may change some of it:\r\n" +
      problems +
      "\r\nSet it right first (README.txt tells how): a file of the pair that another user made or may write "
      "could hold a record that is not yours. " +
      std::string(untouched));
  return ExitUnsafe;
}

// The pair as new_data creates it when answered Y: running, stamped now, no
// hours. 0, or after a failure told the code that new_data ends with (the
// run-time stop's number where a step failed).
int CreatePair() {
  ClockValues clock;
  ReadClock(clock);
  RunMoment now{ClockUtcSeconds(clock), ReadBootIdentity(), clock.UtcOffsetMinutes};
  PairOutcome outcome = CreateHoursFiles(Text(Service.DataPath), FreshRecord(clock), now);
  if (outcome.Ok()) return 0;
  if (outcome.What == PairOutcome::Kind::Stopped) {
    char step[64];
    std::snprintf(step, sizeof step, " run-time error %03d at step %04X.", outcome.Code & 0xFF, outcome.Place);
    WriteLine(std::string("The pair could not be created:") + step);
  } else {
    WriteLine("The pair could not be created:" + std::string(outcome.Message.View()));
  }
  return outcome.Code;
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
  int unsafe = SecurePlaces("Nothing was installed.", "install.cmd");
  if (unsafe != 0) return unsafe;

  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE);
  if (manager == nullptr) return Refused("Installing the service", GetLastError(), "install.cmd");
  std::wstring commandLine = Wide(CommandLine({Service.ProgramPath, "run", Service.DataPath}));
  SC_HANDLE service = CreateServiceW(manager, ServiceName, DisplayName, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                     SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, commandLine.c_str(), nullptr, nullptr,
                                     nullptr, nullptr, nullptr);
  if (service == nullptr) {
    DWORD error = GetLastError();
    CloseServiceHandle(manager);
    if (error == ERROR_SERVICE_EXISTS) {
      WriteLine(
          "The service hours-onoff is installed already. To install it anew (another folder, another place of "
          "the programs), uninstall it first; that records a switch-off.");
      return ExitRefused;
    }
    return Refused("Installing the service", error, "install.cmd");
  }

  // The rest of the set-up, or no service at all.
  SERVICE_DESCRIPTIONW description{const_cast<LPWSTR>(Description)};
  DWORD error = SetPreshutdown(service);
  if (error == ERROR_SUCCESS && !ChangeServiceConfig2W(service, SERVICE_CONFIG_DESCRIPTION, &description))
    error = GetLastError();
  if (error == ERROR_SUCCESS) error = AddEventSource(Wide(Service.ProgramPath));
  if (error != ERROR_SUCCESS) {
    DeleteService(service);
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return Refused("Setting the service up", error, "install.cmd");
  }

  if (!StartServiceW(service, 0, nullptr)) {
    error = GetLastError();
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    WriteLine("The service hours-onoff is installed, but it could not be started: Windows error " +
              std::to_string(error) + ". It starts at the next boot.");
    return ExitRefused;
  }
  SERVICE_STATUS_PROCESS status = AwaitStateAfter(service, SERVICE_START_PENDING);
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  RunOutcome outcome = OutcomeOfServiceExit({status.dwWin32ExitCode, status.dwServiceSpecificExitCode});
  if (status.dwCurrentState == SERVICE_RUNNING && outcome.How == RunOutcome::End::Exited &&
      outcome.Code == ClockQuestionCode) {
    WriteLine(Lines("The service hours-onoff is installed and running, but " +
                        RunSummary(SwitchWord::On, outcome, Places()) + " (the event log has its report).",
                    Advice(outcome, SwitchWord::On, PairCause::Unknown, Places())));
    return ExitFirstRunFailed;
  }
  if (status.dwCurrentState == SERVICE_RUNNING) {
    WriteLine("The service hours-onoff is installed and running: it has run onoff ON " + QuotedWord(Service.DataPath) +
              ", and runs onoff at every start, sleep, wake-up and shut-down of this computer from now on. Its reports "
              "are in the event log: Windows Logs > Application, source hours-onoff.");
    return 0;
  }
  WriteLine(Lines("The service hours-onoff is installed, but it has stopped: " +
                      RunSummary(SwitchWord::On, outcome, Places()) + " (the event log has its report).",
                  Advice(outcome, SwitchWord::On, CauseAfter(outcome, Service.DataPath), Places())) +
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
  Service.DataPath = DataPathOfService(service);

  int code = TellStop(StopForRemoval(service), "uninstall.cmd");
  if (code != 0) {
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return code;
  }
  BOOL deleted = DeleteService(service);
  DWORD error = deleted ? ERROR_SUCCESS : GetLastError();
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  if (error != ERROR_SUCCESS && error != ERROR_SERVICE_MARKED_FOR_DELETE)
    return Refused("Removing the service", error, "uninstall.cmd");
  error = RemoveEventSource();
  if (error != ERROR_SUCCESS) return Refused("Removing the event source", error, "uninstall.cmd");
  // The metrics file would tell of this computer as if it still counted.
  std::string metrics = MetricsFolderSetting();
  if (!metrics.empty()) DeleteFileW(Wide(metrics + "hours.prom").c_str());
  WriteLine("The service hours-onoff is removed. The hours stay in " + Service.DataPath +
            " (HOURS.DAT and HOURS.BAK), and the event log keeps its reports.");
  return 0;
}

int ConfigureService() {
  std::string problem = DataPathProblem(Service.DataPath);
  if (!problem.empty()) {
    WriteLine(problem);
    return ExitDataPath;
  }
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (manager == nullptr) return Refused("Setting the service up", GetLastError(), "");
  SC_HANDLE service = OpenServiceW(manager, ServiceName, SERVICE_CHANGE_CONFIG);
  DWORD error = service == nullptr ? GetLastError() : SetPreshutdown(service);
  if (service != nullptr) CloseServiceHandle(service);
  CloseServiceHandle(manager);
  if (error == ERROR_SERVICE_DOES_NOT_EXIST) {
    WriteLine("The service hours-onoff is not installed: configure sets up the service that the MSI installs.");
    return ExitRefused;
  }
  if (error != ERROR_SUCCESS) return Refused("Setting the service up", error, "");

  constexpr std::string_view untouched = "The pair was neither created nor changed.";
  if (!FolderThere(Service.DataPath) && !CreateDirectoryW(Wide(Service.DataPath).c_str(), nullptr)) {
    error = GetLastError();
    WriteLine("The data folder " + Service.DataPath + " cannot be created: Windows error " + std::to_string(error) +
              ". " + std::string(untouched));
    return ExitDataPath;
  }
  int unsafe = SecurePlaces(untouched, "");
  if (unsafe != 0) return unsafe;
  if (PairThere()) {
    WriteLine(Service.DataPath + " holds HOURS.DAT or HOURS.BAK already: the pair stays as it is.");
    return 0;
  }
  int created = CreatePair();
  if (created != 0) return created;
  WriteLine("The pair is created in " + Service.DataPath +
            " (HOURS.DAT and HOURS.BAK): from now on this computer counts as running.");
  return 0;
}

int StopInstalledService() {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (manager == nullptr) return Refused("Stopping the service", GetLastError(), "");
  SC_HANDLE service = OpenServiceW(manager, ServiceName, SERVICE_STOP | SERVICE_QUERY_STATUS | SERVICE_QUERY_CONFIG);
  if (service == nullptr) {
    DWORD error = GetLastError();
    CloseServiceHandle(manager);
    if (error != ERROR_SERVICE_DOES_NOT_EXIST) return Refused("Stopping the service", error, "");
    WriteLine("The service hours-onoff is not installed.");
    return 0;
  }
  Service.DataPath = DataPathOfService(service);
  StopResult stop = StopForRemoval(service);
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  if (stop.How == StopResult::End::WasStopped) WriteLine("The service hours-onoff is not running.");
  return TellStop(stop, "");
}

int TakeOverService() {
  std::string problem = DataPathProblem(Service.DataPath);
  if (!problem.empty()) {
    WriteLine(problem);
    return ExitDataPath;
  }
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (manager == nullptr) return Refused("Taking the service over", GetLastError(), "");
  SC_HANDLE service =
      OpenServiceW(manager, ServiceName, SERVICE_STOP | SERVICE_QUERY_STATUS | SERVICE_QUERY_CONFIG | DELETE);
  if (service == nullptr) {
    DWORD error = GetLastError();
    CloseServiceHandle(manager);
    if (error != ERROR_SERVICE_DOES_NOT_EXIST) return Refused("Taking the service over", error, "");
    WriteLine("No service hours-onoff is installed yet.");
    return 0;
  }
  std::string program;
  std::string dataPath = DataPathOfService(service, &program);
  int code = 0;
  if (SameFolder(program, Service.ProgramPath)) {
    WriteLine("The service hours-onoff runs these programs already.");
  } else if (!SameFolder(dataPath, Service.DataPath)) {
    // Two records would count one computer: the administrator chooses.
    WriteLine("The service hours-onoff of " + program + " records in " + dataPath + ", not in " + Service.DataPath +
              ". To go on with its record, install with DATADIR=" + QuotedWord(dataPath) +
              "; else remove that service first (its uninstall.cmd, which records the switch-off). Nothing was "
              "changed.");
    code = ExitDataPath;
  } else {
    Service.DataPath = dataPath;
    code = TellStop(StopForRemoval(service), "");
    DWORD error = ERROR_SUCCESS;
    if (code == 0 && !DeleteService(service)) error = GetLastError();
    if (code == 0 && error != ERROR_SUCCESS && error != ERROR_SERVICE_MARKED_FOR_DELETE)
      code = Refused("Removing the earlier service", error, "");
    if (code == 0) {
      RemoveEventSource();
      WriteLine("The service hours-onoff of " + program +
                " is removed; this install's service takes its place, with the same record in " + dataPath + ".");
    }
  }
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return code;
}
