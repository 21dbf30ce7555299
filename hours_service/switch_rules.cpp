/*
 * Turns the service manager's control numbers into one decision per event. EventOfControl reduces
 * a control, and for power events its type, to a ServiceEvent; NextSwitch looks that up against
 * the caller's state. Neither keeps anything: the caller runs the word and stores IfDone or
 * IfFailed as its next state.
 */
#include "switch_rules.h"

ServiceEvent EventOfControl(uint32_t control, uint32_t eventType) {
  switch (control) {
    case ControlStop: return ServiceEvent::Stop;
    case ControlPreshutdown:
    case ControlShutdown: return ServiceEvent::ShutDown;
    // Leads to the second switch, the one place eventType is read: 13 with 18 gives Resume, 13
    // with 10 gives None.
    case ControlPowerEvent: break;
    default: return ServiceEvent::None;
  }
  switch (eventType) {
    case PowerSuspend: return ServiceEvent::Suspend;
    case PowerResumeAutomatic:
    case PowerResumeSuspend:
    case PowerResumeCritical: return ServiceEvent::Resume;
    default: return ServiceEvent::None;
  }
}

SwitchStep NextSwitch(SwitchState state, ServiceEvent event) {
  bool stopping = event == ServiceEvent::Stop || event == ServiceEvent::ShutDown;
  switch (state) {
    case SwitchState::NotStarted:
      if (event == ServiceEvent::Start) return {SwitchWord::On, SwitchState::On, SwitchState::Stopped};
      break;
    case SwitchState::On:
      if (event == ServiceEvent::Suspend) return {SwitchWord::Off, SwitchState::Asleep, SwitchState::On};
      if (stopping) return {SwitchWord::Off, SwitchState::Stopped, SwitchState::Stopped};
      break;
    case SwitchState::Asleep:
      if (event == ServiceEvent::Resume) return {SwitchWord::On, SwitchState::On, SwitchState::Stopped};
      if (stopping) return {SwitchWord::None, SwitchState::Stopped, SwitchState::Stopped};
      break;
    case SwitchState::Stopped:
      break;
  }
  return {SwitchWord::None, state, state};
}
