#include "switch_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using S = SwitchState;
using W = SwitchWord;

constexpr uint32_t Start = 0;  // not a control: the service's start, fed as ServiceEvent::Start
constexpr uint32_t Interrogate = 4;
constexpr uint32_t PowerStatusChange = 10;  // PBT_APMPOWERSTATUSCHANGE: on battery, off it
constexpr uint32_t PowerSettingChange = 0x8013;

ServiceEvent EventOf(uint32_t control, uint32_t eventType) {
  return control == Start ? ServiceEvent::Start : EventOfControl(control, eventType);
}

struct Case {
  S State;
  uint32_t Control;
  uint32_t EventType;
  W Word;
  S IfDone;
  S IfFailed;
};

const Case Cases[] = {
    // The start records the switch-on; a failure stops the service.
    {S::NotStarted, Start, 0, W::On, S::On, S::Stopped},
    // Controls that come before the start has ended change nothing.
    {S::NotStarted, ControlStop, 0, W::None, S::NotStarted, S::NotStarted},
    {S::NotStarted, ControlPowerEvent, PowerSuspend, W::None, S::NotStarted, S::NotStarted},

    // Running: a stop and a shut-down record the switch-off and stop.
    {S::On, ControlStop, 0, W::Off, S::Stopped, S::Stopped},
    {S::On, ControlPreshutdown, 0, W::Off, S::Stopped, S::Stopped},
    {S::On, ControlShutdown, 0, W::Off, S::Stopped, S::Stopped},
    // A sleep is a switch-off; when it fails, the switch-on stands.
    {S::On, ControlPowerEvent, PowerSuspend, W::Off, S::Asleep, S::On},
    // A wake-up without a recorded sleep, or its second event: nothing.
    {S::On, ControlPowerEvent, PowerResumeAutomatic, W::None, S::On, S::On},
    {S::On, ControlPowerEvent, PowerResumeSuspend, W::None, S::On, S::On},
    {S::On, ControlPowerEvent, PowerResumeCritical, W::None, S::On, S::On},
    // Neither power nor a stop.
    {S::On, Interrogate, 0, W::None, S::On, S::On},
    {S::On, ControlPowerEvent, PowerStatusChange, W::None, S::On, S::On},
    {S::On, ControlPowerEvent, PowerSettingChange, W::None, S::On, S::On},
    {S::On, Start, 0, W::None, S::On, S::On},

    // Asleep: the first event of the wake-up records the switch-on, whichever it is.
    {S::Asleep, ControlPowerEvent, PowerResumeAutomatic, W::On, S::On, S::Stopped},
    {S::Asleep, ControlPowerEvent, PowerResumeSuspend, W::On, S::On, S::Stopped},
    {S::Asleep, ControlPowerEvent, PowerResumeCritical, W::On, S::On, S::Stopped},
    // A second sleep event, and a stop: the record says shut off already.
    {S::Asleep, ControlPowerEvent, PowerSuspend, W::None, S::Asleep, S::Asleep},
    {S::Asleep, ControlStop, 0, W::None, S::Stopped, S::Stopped},
    {S::Asleep, ControlPreshutdown, 0, W::None, S::Stopped, S::Stopped},

    // Stopped: nothing more, whatever comes.
    {S::Stopped, ControlStop, 0, W::None, S::Stopped, S::Stopped},
    {S::Stopped, ControlPowerEvent, PowerResumeAutomatic, W::None, S::Stopped, S::Stopped},
    {S::Stopped, ControlPowerEvent, PowerSuspend, W::None, S::Stopped, S::Stopped},
    {S::Stopped, Start, 0, W::None, S::Stopped, S::Stopped},
};

TEST(SwitchRules, EachStateAndEvent) {
  for (const Case& c : Cases) {
    SwitchStep step = NextSwitch(c.State, EventOf(c.Control, c.EventType));
    std::string name = "state " + std::to_string(static_cast<int>(c.State)) + ", control " +
                       std::to_string(c.Control) + ", event " + std::to_string(c.EventType);
    EXPECT_EQ(step.Word, c.Word) << name;
    EXPECT_EQ(step.IfDone, c.IfDone) << name;
    EXPECT_EQ(step.IfFailed, c.IfFailed) << name;
    // Only a failed switch-on stops the service by failing; a stop stops it anyway.
    EXPECT_EQ(FailureStopsService(step), c.Word == W::On) << name;
  }
}

// Days of events as Windows sends them, each run ending with the exit code
// given (the words run, in order): what the record sees.
struct Event {
  uint32_t Control;
  uint32_t EventType;
  int ExitCode;  // of the run it starts, if any
};

struct Day {
  const char* Name;
  std::vector<Event> Events;
  std::string Words;  // the words run, one letter each: N for ON, F for OFF
  S End;
};

const Day Days[] = {
    {"a boot and a shut-down", {{Start, 0, 0}, {ControlPreshutdown, 0, 0}}, "NF", S::Stopped},
    {"a wake-up by a person: two resume events, one ON",
     {{Start, 0, 0},
      {ControlPowerEvent, PowerSuspend, 0},
      {ControlPowerEvent, PowerResumeAutomatic, 0},
      {ControlPowerEvent, PowerResumeSuspend, 0},
      {ControlPreshutdown, 0, 0}},
     "NFNF", S::Stopped},
    {"a wake-up by a timer, then a person at the same wake",
     {{Start, 0, 0},
      {ControlPowerEvent, PowerSuspend, 0},
      {ControlPowerEvent, PowerResumeAutomatic, 0},
      {ControlPowerEvent, PowerSuspend, 0},
      {ControlPowerEvent, PowerResumeAutomatic, 0},
      {ControlPowerEvent, PowerResumeSuspend, 0},
      {ControlStop, 0, 0}},
     "NFNFNF", S::Stopped},
    {"Fast Startup: the session hibernates, no stop; the next start is a wake-up",
     {{Start, 0, 0},
      {ControlPowerEvent, PowerSuspend, 0},
      {ControlPowerEvent, PowerResumeAutomatic, 0},
      {ControlPowerEvent, PowerSuspend, 0},
      {ControlPowerEvent, PowerResumeAutomatic, 0}},
     "NFNFN", S::On},
    {"the boot's ON fails: the service stops, nothing more runs",
     {{Start, 0, 255}, {ControlPowerEvent, PowerSuspend, 0}, {ControlPreshutdown, 0, 0}},
     "N", S::Stopped},
    {"the wake's ON fails: the second resume event runs nothing",
     {{Start, 0, 0},
      {ControlPowerEvent, PowerSuspend, 0},
      {ControlPowerEvent, PowerResumeAutomatic, 255},
      {ControlPowerEvent, PowerResumeSuspend, 0},
      {ControlPreshutdown, 0, 0}},
     "NFN", S::Stopped},
    {"the sleep's OFF fails: no ON at the wake, OFF again at the shut-down",
     {{Start, 0, 0},
      {ControlPowerEvent, PowerSuspend, 4},
      {ControlPowerEvent, PowerResumeAutomatic, 0},
      {ControlPowerEvent, PowerResumeSuspend, 0},
      {ControlPreshutdown, 0, 0}},
     "NFF", S::Stopped},
    {"a stop while the record says asleep runs no OFF",
     {{Start, 0, 0}, {ControlPowerEvent, PowerSuspend, 0}, {ControlStop, 0, 0}}, "NF", S::Stopped},
};

TEST(SwitchRules, Days) {
  for (const Day& day : Days) {
    S state = S::NotStarted;
    std::string words;
    for (const Event& event : day.Events) {
      SwitchStep step = NextSwitch(state, EventOf(event.Control, event.EventType));
      if (step.Word == W::None) {
        state = step.IfDone;
        continue;
      }
      words += step.Word == W::On ? 'N' : 'F';
      state = event.ExitCode == 0 ? step.IfDone : step.IfFailed;
    }
    EXPECT_EQ(words, day.Words) << day.Name;
    EXPECT_EQ(state, day.End) << day.Name;
  }
}

}  // namespace
