#pragma once
// Which word of onoff the service runs at each event of the service manager
// and of the power manager: a pure function of the event and of what the
// service has recorded so far, so that its table is proved on every
// platform; service_windows.cpp feeds it.
//
// The events, from the controls and power events (winsvc.h's and
// pbt.h's values):
//
//   the service's start (ServiceMain)                     Start
//   SERVICE_CONTROL_STOP (1)                              Stop
//   SERVICE_CONTROL_PRESHUTDOWN (15), _SHUTDOWN (5)       ShutDown
//   SERVICE_CONTROL_POWEREVENT (13) with
//     PBT_APMSUSPEND (4)                                  Suspend
//     PBT_APMRESUMEAUTOMATIC (18), PBT_APMRESUMESUSPEND   Resume
//     (7), PBT_APMRESUMECRITICAL (6)
//   anything else                                         None
//
// A wake-up by a person brings two resume events (18, then 7), one by a
// timer only the first: each wake-up is one switch-on, so the state tells
// whether this sleep's ON has run.
//
//   state       event            word   done       failed
//   NotStarted  Start            ON     On         Stopped
//   On          Suspend          OFF    Asleep     On
//   On          Stop, ShutDown   OFF    Stopped    Stopped
//   Asleep      Resume           ON     On         Stopped
//   Asleep      Stop, ShutDown   -      Stopped
//   anything else                -      (unchanged)
//
// A word runs only where it changes the record: ON after the start or a
// recorded sleep, OFF while the service's ON stands. An ON that fails (no
// pair, a damaged record, the clock behind) stops the service, as a failed
// start fails a unit on Linux: nothing more is recorded until the record is
// mended and the service started again. An OFF that fails at a sleep leaves
// the switch-on standing, so the wake-up runs no ON and the shut-down runs
// OFF again, as on Linux.

#include <cstdint>
#include <string_view>

// winsvc.h's controls and pbt.h's power events.
constexpr uint32_t ControlStop = 1;
constexpr uint32_t ControlShutdown = 5;
constexpr uint32_t ControlPowerEvent = 13;
constexpr uint32_t ControlPreshutdown = 15;
constexpr uint32_t PowerSuspend = 4;            // PBT_APMSUSPEND
constexpr uint32_t PowerResumeCritical = 6;     // PBT_APMRESUMECRITICAL
constexpr uint32_t PowerResumeSuspend = 7;      // PBT_APMRESUMESUSPEND
constexpr uint32_t PowerResumeAutomatic = 18;   // PBT_APMRESUMEAUTOMATIC

enum class ServiceEvent : uint8_t { None, Start, Stop, ShutDown, Suspend, Resume };
enum class SwitchState : uint8_t { NotStarted, On, Asleep, Stopped };
enum class SwitchWord : uint8_t { None, On, Off };

// The word as onoff takes it.
inline std::string_view WordOf(SwitchWord word) { return word == SwitchWord::Off ? "OFF" : "ON"; }

// The event of a control (and of its event type, for a power event).
ServiceEvent EventOfControl(uint32_t control, uint32_t eventType);

struct SwitchStep {
  SwitchWord Word = SwitchWord::None;
  SwitchState IfDone = SwitchState::NotStarted;    // after exit code 0, or when no word runs
  SwitchState IfFailed = SwitchState::NotStarted;  // after any other end of the run
};

SwitchStep NextSwitch(SwitchState state, ServiceEvent event);

// A step whose failed run stops the service, where a run that went well
// would have kept it going (a failed ON at the start or at a wake-up).
inline bool FailureStopsService(const SwitchStep& step) {
  return step.IfFailed == SwitchState::Stopped && step.IfDone != SwitchState::Stopped;
}
