/*
 * Keeps no state of its own: the caller holds the SwitchState and passes it in with each event. A
 * control becomes an event, NextSwitch gives the word and its three possible next states, and
 * StateAfter picks one by how the run ended. EffectOf then compares that pick with IfDone.
 */
#include "switch_rules.h"

ServiceEvent EventOfControl(uint32_t control, uint32_t eventType) {
  switch (control) {
    case ControlStop:
      return ServiceEvent::Stop;
    case ControlPreshutdown:
    case ControlShutdown:
      return ServiceEvent::ShutDown;
    case ControlTimeChange:
      return ServiceEvent::TimeChange;
    case ControlRetry:
      return ServiceEvent::Retry;
    // Leaves the switch rather than returning, so eventType counts for power events alone.
    case ControlPowerEvent:
      break;
    default:
      return ServiceEvent::None;
  }
  switch (eventType) {
    case PowerSuspend:
      return ServiceEvent::Suspend;
    case PowerResumeAutomatic:
    case PowerResumeSuspend:
    case PowerResumeCritical:
      return ServiceEvent::Resume;
    default:
      return ServiceEvent::None;
  }
}

SwitchStep NextSwitch(SwitchState state, ServiceEvent event) {
  using S = SwitchState;
  bool stopping = event == ServiceEvent::Stop || event == ServiceEvent::ShutDown;
  constexpr SwitchStep SwitchOn{SwitchWord::On, S::On, S::Stopped, S::ClockWait};
  switch (state) {
    case S::NotStarted:
      if (event == ServiceEvent::Start) return SwitchOn;
      break;
    case S::On:
      if (event == ServiceEvent::Suspend) return {SwitchWord::Off, S::Asleep, S::On, S::On};
      if (stopping) return {SwitchWord::Off, S::Stopped, S::Stopped, S::Stopped};
      if (event == ServiceEvent::Minute) return {SwitchWord::Seen, S::On, S::On, S::On};
      break;
    case S::Asleep:
      if (event == ServiceEvent::Resume) return SwitchOn;
      if (stopping) return {SwitchWord::None, S::Stopped, S::Stopped, S::Stopped};
      break;
    case S::ClockWait:
      if (event == ServiceEvent::TimeChange || event == ServiceEvent::Retry || event == ServiceEvent::Resume)
        return SwitchOn;
      if (stopping) return {SwitchWord::None, S::Stopped, S::Stopped, S::Stopped};
      break;
    case S::Stopped:
      break;
  }
  // All three ends equal the present state, so an ignored event cannot move it, whatever the flags
  // given to StateAfter.
  return {SwitchWord::None, state, state, state};
}

SwitchState StateAfter(const SwitchStep& step, bool done, bool clockBehind) {
  // done is tested first and wins if both flags are set.
  return done ? step.IfDone : clockBehind ? step.IfClockBehind : step.IfFailed;
}

ServiceEffect EffectOf(const SwitchStep& step, SwitchState after) {
  // The IfDone test tells arriving from staying: Start ending in ClockWait has IfDone On, so
  // WaitsForClock; a Minute in ClockWait has IfDone ClockWait, so GoesOn.
  if (after == SwitchState::ClockWait && step.IfDone != SwitchState::ClockWait) return ServiceEffect::WaitsForClock;
  // A stop has IfDone Stopped, so even its failed OFF gives GoesOn.
  if (after == SwitchState::Stopped && step.IfDone != SwitchState::Stopped) return ServiceEffect::Stops;
  return ServiceEffect::GoesOn;
}
