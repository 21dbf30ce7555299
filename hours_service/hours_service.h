#pragma once
// hours_service: the Windows service hours-onoff and its install. The
// service runs the real onoff.exe of its own folder, as a child with
// standard input NUL and its output captured:
//
//   at its start (the boot)           onoff ON DataPath
//   at a sleep (PBT_APMSUSPEND)       onoff OFF DataPath
//   at the wake-up (the first resume  onoff ON DataPath
//   event after a recorded sleep)
//   at a stop or the shut-down        onoff OFF DataPath, then it stops
//   (SERVICE_CONTROL_STOP, _PRESHUTDOWN)
//
// (switch_rules.h decides), and writes every run to the Application event
// log under the source hours-onoff (event_texts.h words it). A run has
// RunLimitSeconds; while the start or the stop waits for it, the service
// manager hears of the progress every second.
//
//   hours_service install [DataPath]  creates the service (automatic start,
//                                     LocalSystem) and the event source,
//                                     and starts it
//   hours_service uninstall           stops it (a switch-off), removes both;
//                                     the data files stay
//   hours_service configure DataPath  the MSI's, once Windows Installer has
//                                     created the service: its preshutdown
//                                     time-out, and the pair in DataPath
//                                     unless the folder holds one
//   hours_service stop                the MSI's, before Windows Installer
//                                     replaces or removes the service: stops
//                                     it (a switch-off) and waits for that
//   hours_service takeover DataPath   the MSI's, before Windows Installer
//                                     installs the service: a service
//                                     hours-onoff of other programs (the
//                                     zip's) that records in DataPath is
//                                     stopped (a switch-off) and removed
//   hours_service run DataPath        the service's own command line
//
// A stop waits for a start or a stop under way to end first, and every
// wait is bounded (install_windows.cpp).
//
// Exit codes: 0 done; 1 unknown words, or `run` not started by the service
// manager; 2 a data folder the service cannot use; 3 the system refused
// (its error number is shown), the service exists already (install) or is
// not installed (configure), onoff.exe is missing, or a start or a stop
// under way did not end in time; 4 installed, but the first onoff ON
// failed and the service stopped (or waits for the clock); 5 not an
// administrator (install.cmd and uninstall.cmd then ask for the rights); 6
// a folder on the way or a file of the pair that another user may change,
// which install and configure do not set right themselves (access_rules.h).
// configure ends with the run-time stop's number, as new_data does, when
// writing the pair fails.

#include <windows.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "event_texts.h"
#include "pair_causes.h"
#include "switch_rules.h"

constexpr wchar_t ServiceName[] = L"hours-onoff";

struct ServiceState {
  std::string ProgramPath;    // hours_service.exe itself, UTF-8
  std::string ProgramFolder;  // its folder, with the final backslash: onoff.exe is there
  std::string DataPath;
  // What the service has recorded; a step (decide, run, log) runs whole
  // under RunGuard, whichever thread takes it.
  SwitchState Switch = SwitchState::NotStarted;
  CRITICAL_SECTION RunGuard;
  // Set by the control handler: a stop or the shut-down came, or an ON at a
  // wake-up failed; StopEvent says which (None: nothing to run, only stop).
  HANDLE StopAsked = nullptr;
  ServiceEvent StopEvent = ServiceEvent::None;
  SERVICE_STATUS_HANDLE StatusHandle = nullptr;
  SERVICE_STATUS Status{};
  ServiceExit Exit;               // reported with SERVICE_STOPPED, and while the service waits for the clock
  bool HeartbeatFailing = false;  // told once (event_texts.h)
  std::string MetricsFolder;      // empty: no metrics file
  bool MetricsFailing = false;    // told once
};

extern ServiceState Service;

ServicePlaces Places();

// Texts at the edges: the system's UTF-16, our UTF-8.
std::wstring Wide(std::string_view text);
std::string Utf8(std::wstring_view text);
// A message, wrapped to the console's width (message_lines.h), and a line
// end, to the console or into a file or a pipe.
void WriteLine(std::string_view text);

// --- the service (service_windows.cpp) ---

// hours_service run: hands the thread to the service manager until the service stops.
int RunService();
// While the start or the stop waits for a run: the next checkpoint.
void ReportProgress();

// --- a run of onoff (onoff_run_windows.cpp) ---

// Runs onoff.exe WORD DataPath [KIND] as a child process, to its end or
// its limit; output gets what it wrote (standard output and error
// together). KIND, where not empty, names the switch for onoff's log
// (KindOf: sleep, wake).
RunOutcome RunOnoffChild(SwitchWord word, std::string_view kind, std::string& output);
// The same for another program of the folder: NAME WORD DataPath [KIND].
RunOutcome RunProgramChild(std::string_view name, std::string_view word, std::string& output,
                           std::string_view kind = {});

// --- the data folder after onoff's exit code 2 (pair_look_windows.cpp) ---

PairLook LookAtPair(const std::string& dataPath);
// The cause after a run that ended so: Unknown but after exit code 2.
PairCause CauseAfter(const RunOutcome& outcome, const std::string& dataPath);

// --- who may change what the service runs and reads (access_windows.cpp) ---

// The folder and the folders on the way to it, each checked by
// access_rules.h; the folder's own files of the given names too. One
// sentence a line; empty when no other user may change any of them.
std::string FolderProblems(const std::string& folder, std::initializer_list<std::string_view> files);
// What the service checks at its start: its own folder with the programs
// it runs, the data folder with the pair's files, and the metrics folder.
std::string ProgramProblems();
std::string DataProblems();
// The folders on the way alone, and the files of the pair alone: what
// install and configure cannot set right themselves.
std::string WayProblems(const std::string& folder);
std::string PairFileProblems(const std::string& dataPath);
// Only SYSTEM and the Administrators may change the folder (its owner the
// Administrators, its access list SYSTEM and the Administrators in full,
// Users to read and run, not inherited); withFiles: every file in it too.
// The system's error, or 0.
DWORD SecureFolder(const std::string& folder, bool withFiles);

// The names of the files that onoff keeps in the data folder.
constexpr std::string_view PairFileNames[] = {"HOURS.DAT", "HOURS.BAK", "HOURS.NEW", "HOURS.RUN", "HOURS.LCK"};

// --- the metrics file (metrics_windows.cpp) ---

// HKLM\Software\hours, MetricsFolder: the folder of windows_exporter's
// textfile collector, or empty.
std::string MetricsFolderSetting();
// show_data --openmetrics DataPath into MetricsFolder\hours.prom, whole,
// and the events of a failure and of the first write after one.
void WriteMetrics();
void ReportToEventLog(const EventLogEntry& event);

// --- install and uninstall (install_windows.cpp) ---

int InstallService();
int UninstallService();
int ConfigureService();
int StopInstalledService();
int TakeOverService();
