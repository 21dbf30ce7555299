// The service: its main (the check of what it runs and reads, the start's
// ON, then a minute's wait at a time for a stop, with the heartbeat and the
// metrics file at every minute), its control handler (stops, shut-downs,
// power events, the clock set), its reports to the service manager and to
// the event log.
//
// Threads: the service manager calls the handler on the dispatcher's
// thread (the program's main thread) and ServiceMain on another. The
// start's ON and the stop's OFF run on ServiceMain's thread, which reports
// START_PENDING and STOP_PENDING meanwhile; at a stop the handler reports
// STOP_PENDING (so that whoever asked waits for the OFF), asks for the stop
// and returns. A sleep's OFF runs in the handler itself: the system
// sleeps once the handler has returned, and the switch-off must be saved
// before. The wake's ON and the ON once the clock is set run there too, so
// that every step takes its turn under RunGuard; the minute's heartbeat
// runs on ServiceMain's thread.
//
//   state         accepted controls
//   START_PENDING none: the check and the ON run
//   RUNNING       STOP, PRESHUTDOWN, POWEREVENT, TIMECHANGE, and the
//                 service's own 128 (switch_rules.h); while it waits
//                 for the clock, the exit status of the ON that found the
//                 clock behind (1066, 255)
//   STOP_PENDING  none: the OFF runs
//   STOPPED       the exit status of the run that failed (event_texts.h)

#include "hours_service.h"

ServiceState Service;

namespace {

// The service manager waits this long for the next checkpoint before it
// takes a pending service for hung: well over the second between reports.
constexpr DWORD WaitHintMs = 5000;
constexpr DWORD MinuteMs = 60 * 1000;

bool IsPending(DWORD state) { return state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING; }

void ReportStatus(DWORD state) {
  SERVICE_STATUS& status = Service.Status;
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PRESHUTDOWN |
                                                             SERVICE_ACCEPT_POWEREVENT | SERVICE_ACCEPT_TIMECHANGE
                                                       : 0;
  status.dwCheckPoint = !IsPending(state) ? 0 : status.dwCurrentState == state ? status.dwCheckPoint + 1 : 1;
  status.dwWaitHint = IsPending(state) ? WaitHintMs : 0;
  status.dwCurrentState = state;
  bool exitShown = state == SERVICE_STOPPED || (state == SERVICE_RUNNING && Service.Switch == SwitchState::ClockWait);
  status.dwWin32ExitCode = exitShown ? Service.Exit.Win32 : NO_ERROR;
  status.dwServiceSpecificExitCode = exitShown ? Service.Exit.Specific : 0;
  SetServiceStatus(Service.StatusHandle, &status);
}

WORD EventLogType(EventType type) {
  switch (type) {
    case EventType::Information:
      return EVENTLOG_INFORMATION_TYPE;
    case EventType::Warning:
      return EVENTLOG_WARNING_TYPE;
    case EventType::Error:
      break;
  }
  return EVENTLOG_ERROR_TYPE;
}

// The heartbeat's run: an event only where its failure begins or ends.
void TellHeartbeat(const RunOutcome& outcome, const std::string& output) {
  Heartbeat beat = HeartbeatOf(outcome, output);
  EventLogEntry event = HeartbeatEvent(Service.HeartbeatFailing, beat, outcome, output, Places());
  Service.HeartbeatFailing = beat == Heartbeat::Fails;
  if (event.Id != 0) ReportToEventLog(event);
}

// Decides, runs the word if any, logs the run and keeps the new state;
// then the metrics file, at every switch and every minute.
void TakeStep(ServiceEvent event) {
  EnterCriticalSection(&Service.RunGuard);
  SwitchStep step = NextSwitch(Service.Switch, event);
  SwitchState before = Service.Switch;
  if (step.Word == SwitchWord::None) {
    Service.Switch = step.IfDone;
  } else {
    std::string output;
    RunOutcome outcome = RunOnoffChild(step.Word, KindOf(event, step.Word), output);
    bool exited = outcome.How == RunOutcome::End::Exited;
    SwitchState after = StateAfter(step, exited && outcome.Code == 0, exited && outcome.Code == ClockQuestionCode);
    Service.Switch = after;
    if (step.Word == SwitchWord::Seen) {
      TellHeartbeat(outcome, output);
    } else {
      if (after == SwitchState::Stopped || after == SwitchState::ClockWait || before == SwitchState::ClockWait)
        Service.Exit = ServiceExitOf(outcome);
      RunReport report{event, step.Word, outcome, output, EffectOf(step, after), CauseAfter(outcome, Service.DataPath)};
      for (const EventLogEntry& logged : RunEvents(report, Places())) ReportToEventLog(logged);
    }
  }
  // The exit status shown while it waits for the clock, or no more.
  if ((before == SwitchState::ClockWait) != (Service.Switch == SwitchState::ClockWait) &&
      Service.Status.dwCurrentState == SERVICE_RUNNING)
    ReportStatus(SERVICE_RUNNING);
  if (step.Word != SwitchWord::None || event == ServiceEvent::Minute) WriteMetrics();
  LeaveCriticalSection(&Service.RunGuard);
}

// Before anything runs: the programs and the folders that another user
// could change are refused, the service stopped. The metrics folder's
// problem only turns the metrics file off.
bool StartAllowed() {
  std::string problems = ProgramProblems();
  std::string data = DataProblems();
  if (!data.empty()) problems += (problems.empty() ? "" : "\r\n") + data;
  if (!problems.empty()) {
    RunOutcome refused{RunOutcome::End::Refused, 0};
    RunReport report{ServiceEvent::Start, SwitchWord::On, refused, problems, ServiceEffect::Stops, PairCause::Unknown};
    for (const EventLogEntry& logged : RunEvents(report, Places())) ReportToEventLog(logged);
    Service.Exit = ServiceExitOf(refused);
    Service.Switch = SwitchState::Stopped;
    return false;
  }
  Service.MetricsFolder = MetricsFolderSetting();
  if (!Service.MetricsFolder.empty()) {
    std::string metrics = FolderProblems(Service.MetricsFolder, {"hours.prom", "hours.prom.tmp"});
    if (!metrics.empty()) {
      ReportToEventLog(MetricsEvent(false,
                                    metrics + "\r\nThe service writes no metrics file until this is set right "
                                              "and it is started again.",
                                    Service.MetricsFolder + "hours.prom"));
      Service.MetricsFolder.clear();
    }
  }
  return true;
}

// The first stop asked for is the one that runs.
void AskStop(ServiceEvent event) {
  EnterCriticalSection(&Service.RunGuard);
  if (WaitForSingleObject(Service.StopAsked, 0) != WAIT_OBJECT_0) {
    Service.StopEvent = event;
    SetEvent(Service.StopAsked);
  }
  LeaveCriticalSection(&Service.RunGuard);
}

DWORD WINAPI OnControl(DWORD control, DWORD eventType, LPVOID, LPVOID) {
  ServiceEvent event = EventOfControl(control, eventType);
  switch (event) {
    case ServiceEvent::Stop:
    case ServiceEvent::ShutDown:
      ReportStatus(SERVICE_STOP_PENDING);
      AskStop(event);
      return NO_ERROR;
    case ServiceEvent::Suspend:
    case ServiceEvent::Resume:
    case ServiceEvent::TimeChange:
    case ServiceEvent::Retry:
      TakeStep(event);
      if (Service.Switch == SwitchState::Stopped) AskStop(ServiceEvent::None);
      return NO_ERROR;
    case ServiceEvent::Start:
    case ServiceEvent::Minute:
    case ServiceEvent::None:
      break;
  }
  return control == SERVICE_CONTROL_INTERROGATE || control == SERVICE_CONTROL_POWEREVENT ||
                 control == SERVICE_CONTROL_TIMECHANGE || control == ControlRetry
             ? NO_ERROR
             : ERROR_CALL_NOT_IMPLEMENTED;
}

void WINAPI ServiceMain(DWORD, LPWSTR*) {
  Service.StatusHandle = RegisterServiceCtrlHandlerExW(ServiceName, OnControl, nullptr);
  if (Service.StatusHandle == nullptr) return;
  ReportStatus(SERVICE_START_PENDING);
  if (StartAllowed()) TakeStep(ServiceEvent::Start);
  if (Service.Switch != SwitchState::Stopped) {
    ReportStatus(SERVICE_RUNNING);
    while (WaitForSingleObject(Service.StopAsked, MinuteMs) == WAIT_TIMEOUT) TakeStep(ServiceEvent::Minute);
    if (Service.StopEvent != ServiceEvent::None) TakeStep(Service.StopEvent);
  }
  ReportStatus(SERVICE_STOPPED);
}

}  // namespace

ServicePlaces Places() { return {Service.ProgramFolder, Service.DataPath}; }

// One event of the source hours-onoff: its ID's message (messages.mc) is
// the text itself. Nothing of the service waits on the log.
void ReportToEventLog(const EventLogEntry& event) {
  HANDLE source = RegisterEventSourceW(nullptr, ServiceName);
  if (source == nullptr) return;
  std::wstring wide = Wide(event.Text);
  LPCWSTR strings[1] = {wide.c_str()};
  ReportEventW(source, EventLogType(event.Type), 0, event.Id, nullptr, 1, 0, strings, nullptr);
  DeregisterEventSource(source);
}

void ReportProgress() {
  if (IsPending(Service.Status.dwCurrentState)) ReportStatus(Service.Status.dwCurrentState);
}

int RunService() {
  InitializeCriticalSection(&Service.RunGuard);
  Service.StopAsked = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SERVICE_TABLE_ENTRYW table[] = {{const_cast<LPWSTR>(ServiceName), ServiceMain}, {nullptr, nullptr}};
  if (StartServiceCtrlDispatcherW(table)) return 0;
  DWORD error = GetLastError();
  if (error == ERROR_FAILED_SERVICE_CONTROLLER_CONNECT)
    WriteLine("hours_service run is the service's own command, for the service manager: see hours_service install.");
  else
    WriteLine("The service could not start: Windows error " + std::to_string(error) + ".");
  return 1;
}
