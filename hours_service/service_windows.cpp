// The service: its main (the start's ON, then the wait for a stop), its
// control handler (stops, shut-downs, power events), its reports to the
// service manager and to the event log.
//
// Threads: the service manager calls the handler on the dispatcher's
// thread (the program's main thread) and ServiceMain on another. The
// start's ON and the stop's OFF run on ServiceMain's thread, which reports
// START_PENDING and STOP_PENDING meanwhile; at a stop the handler reports
// STOP_PENDING (so that whoever asked waits for the OFF), asks for the stop
// and returns. A sleep's OFF runs in the handler itself: the system
// sleeps once the handler has returned, and the switch-off must be saved
// before. The wake's ON runs there too, so that every step takes its turn
// under RunGuard.
//
//   state         accepted controls
//   START_PENDING none: the ON runs
//   RUNNING       STOP, PRESHUTDOWN, POWEREVENT
//   STOP_PENDING  none: the OFF runs
//   STOPPED       the exit status of the run that failed (event_texts.h)

#include "hours_service.h"
#include "messages.h"

ServiceState Service;

namespace {

// The service manager waits this long for the next checkpoint before it
// takes a pending service for hung: well over the second between reports.
constexpr DWORD WaitHintMs = 5000;

bool IsPending(DWORD state) { return state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING; }

void ReportStatus(DWORD state) {
  SERVICE_STATUS& status = Service.Status;
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwControlsAccepted =
      state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PRESHUTDOWN | SERVICE_ACCEPT_POWEREVENT : 0;
  status.dwCheckPoint = !IsPending(state) ? 0 : status.dwCurrentState == state ? status.dwCheckPoint + 1 : 1;
  status.dwWaitHint = IsPending(state) ? WaitHintMs : 0;
  status.dwCurrentState = state;
  status.dwWin32ExitCode = state == SERVICE_STOPPED ? Service.Exit.Win32 : NO_ERROR;
  status.dwServiceSpecificExitCode = state == SERVICE_STOPPED ? Service.Exit.Specific : 0;
  SetServiceStatus(Service.StatusHandle, &status);
}

WORD EventLogType(EventType type) {
  switch (type) {
    case EventType::Information: return EVENTLOG_INFORMATION_TYPE;
    case EventType::Warning: return EVENTLOG_WARNING_TYPE;
    case EventType::Error: break;
  }
  return EVENTLOG_ERROR_TYPE;
}

// One event of the source hours-onoff; its message (HOURS_REPORT, "%1") is
// the text itself. Nothing of the service waits on the log.
void ReportToEventLog(EventType type, std::string_view text) {
  HANDLE source = RegisterEventSourceW(nullptr, ServiceName);
  if (source == nullptr) return;
  std::wstring wide = Wide(text);
  LPCWSTR strings[1] = {wide.c_str()};
  ReportEventW(source, EventLogType(type), 0, HOURS_REPORT, nullptr, 1, 0, strings, nullptr);
  DeregisterEventSource(source);
}

// Decides, runs the word if any, logs the run and keeps the new state.
void TakeStep(ServiceEvent event) {
  EnterCriticalSection(&Service.RunGuard);
  SwitchStep step = NextSwitch(Service.Switch, event);
  if (step.Word == SwitchWord::None) {
    Service.Switch = step.IfDone;
  } else {
    std::string output;
    RunOutcome outcome = RunOnoffChild(step.Word, output);
    bool done = outcome.How == RunOutcome::End::Exited && outcome.Code == 0;
    Service.Switch = done ? step.IfDone : step.IfFailed;
    if (Service.Switch == SwitchState::Stopped) Service.Exit = ServiceExitOf(outcome);
    bool stopsService = !done && FailureStopsService(step);
    ReportToEventLog(EventTypeOf(outcome), RunEventText(event, step.Word, outcome, output, stopsService, Places()));
  }
  LeaveCriticalSection(&Service.RunGuard);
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
      TakeStep(event);
      if (Service.Switch == SwitchState::Stopped) AskStop(ServiceEvent::None);
      return NO_ERROR;
    case ServiceEvent::Start:
    case ServiceEvent::None:
      break;
  }
  return control == SERVICE_CONTROL_INTERROGATE || control == SERVICE_CONTROL_POWEREVENT ? NO_ERROR
                                                                                        : ERROR_CALL_NOT_IMPLEMENTED;
}

void WINAPI ServiceMain(DWORD, LPWSTR*) {
  Service.StatusHandle = RegisterServiceCtrlHandlerExW(ServiceName, OnControl, nullptr);
  if (Service.StatusHandle == nullptr) return;
  ReportStatus(SERVICE_START_PENDING);
  TakeStep(ServiceEvent::Start);
  if (Service.Switch != SwitchState::Stopped) {
    ReportStatus(SERVICE_RUNNING);
    WaitForSingleObject(Service.StopAsked, INFINITE);
    if (Service.StopEvent != ServiceEvent::None) TakeStep(Service.StopEvent);
  }
  ReportStatus(SERVICE_STOPPED);
}

}  // namespace

ServicePlaces Places() { return {Service.ProgramFolder, Service.DataPath}; }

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
