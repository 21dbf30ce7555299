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
//   SERVICE_CONTROL_TIMECHANGE (16): the clock was set    TimeChange
//     (by hand, by W32Time)
//   the service's own control 128 (sc control             Retry
//     hours-onoff 128): try the ON again
//   a minute has passed since the last (ServiceMain)      Minute
//   anything else                                         None
//
// A wake-up by a person brings two resume events (18, then 7), one by a
// timer only the first: each wake-up is one switch-on, so the state tells
// whether this sleep's ON has run.
//
//   state       event               word    done     failed   clock behind
//   NotStarted  Start               ON      On       Stopped  ClockWait
//   On          Suspend             OFF     Asleep   On       On
//   On          Stop, ShutDown      OFF     Stopped  Stopped  Stopped
//   On          Minute              --seen  On       On       On
//   Asleep      Resume              ON      On       Stopped  ClockWait
//   Asleep      Stop, ShutDown      -       Stopped
//   ClockWait   TimeChange, Retry,  ON      On       Stopped  ClockWait
//               Resume
//   ClockWait   Stop, ShutDown      -       Stopped
//   anything else                   -       (unchanged)
//
// A word runs only where it changes the record: ON after the start or a
// recorded sleep, OFF while the service's ON stands, and every minute while
// it stands the heartbeat (onoff --seen), by which the next boot counts a
// session that no OFF ended up to the last minute it was seen working. An
// ON that fails (no pair, a damaged record) stops the service, as a failed
// start fails a unit on Linux: nothing more is recorded until the record is
// mended and the service started again. An ON that found the clock behind
// the stamp (exit code 255: the question it cannot ask) keeps the service
// waiting for the clock instead: the ON runs again when the clock is set
// and at the next wake-up, and a stop meanwhile records nothing, since no
// switch-on stands. An OFF that fails at a sleep leaves the switch-on
// standing, so the wake-up runs no ON and the shut-down runs OFF again, as
// on Linux.

#include <cstdint>
#include <string_view>

// winsvc.h's controls and pbt.h's power events.
constexpr uint32_t ControlStop = 1;
constexpr uint32_t ControlShutdown = 5;
constexpr uint32_t ControlPowerEvent = 13;
constexpr uint32_t ControlPreshutdown = 15;
constexpr uint32_t ControlTimeChange = 16;
constexpr uint32_t ControlRetry = 128;         // a control of the service's own (128 to 255)
constexpr uint32_t PowerSuspend = 4;           // PBT_APMSUSPEND
constexpr uint32_t PowerResumeCritical = 6;    // PBT_APMRESUMECRITICAL
constexpr uint32_t PowerResumeSuspend = 7;     // PBT_APMRESUMESUSPEND
constexpr uint32_t PowerResumeAutomatic = 18;  // PBT_APMRESUMEAUTOMATIC

enum class ServiceEvent : uint8_t { None, Start, Stop, ShutDown, Suspend, Resume, TimeChange, Retry, Minute };
enum class SwitchState : uint8_t { NotStarted, On, Asleep, ClockWait, Stopped };
enum class SwitchWord : uint8_t { None, On, Off, Seen };

// The word as onoff takes it.
inline std::string_view WordOf(SwitchWord word) {
  return word == SwitchWord::Off ? "OFF" : word == SwitchWord::Seen ? "--seen" : "ON";
}

// The third word that names, in onoff's log of switches, a sleep's
// switch-off and its wake-up's switch-on; empty for every other switch.
inline std::string_view KindOf(ServiceEvent event, SwitchWord word) {
  if (event == ServiceEvent::Suspend && word == SwitchWord::Off) return "sleep";
  if (event == ServiceEvent::Resume && word == SwitchWord::On) return "wake";
  return {};
}

// onoff's exit code where it would have asked whether the clock is right;
// the service's runs have no keyboard, so it is the clock behind the stamp.
constexpr uint32_t ClockQuestionCode = 255;

// The event of a control (and of its event type, for a power event).
ServiceEvent EventOfControl(uint32_t control, uint32_t eventType);

struct SwitchStep {
  SwitchWord Word = SwitchWord::None;
  SwitchState IfDone = SwitchState::NotStarted;         // after exit code 0, or when no word runs
  SwitchState IfFailed = SwitchState::NotStarted;       // after any other end of the run
  SwitchState IfClockBehind = SwitchState::NotStarted;  // after ClockQuestionCode
};

SwitchStep NextSwitch(SwitchState state, ServiceEvent event);

// The state after the step's run: done (exit code 0), the clock question
// (ClockQuestionCode), or any other end.
SwitchState StateAfter(const SwitchStep& step, bool done, bool clockBehind);

// What the run's end does to the service, for its event: it goes on as
// before, it has stopped where a run that went well would have kept it
// going (a failed ON at the start or at a wake-up), or it waits for the
// clock.
enum class ServiceEffect : uint8_t { GoesOn, Stops, WaitsForClock };
ServiceEffect EffectOf(const SwitchStep& step, SwitchState after);
