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
constexpr uint32_t Minute = 0x10000;  // not a control either: the minute of ServiceMain's wait

ServiceEvent EventOf(uint32_t control, uint32_t eventType) {
  if (control == Start) return ServiceEvent::Start;
  return control == Minute ? ServiceEvent::Minute : EventOfControl(control, eventType);
}

struct Case {
  S State;
  uint32_t Control;
  uint32_t EventType;
  W Word;
  S IfDone;
  S IfFailed;
  S IfClockBehind;
};

const Case Cases[] = {
    // The start records the switch-on; a failure stops the service, the
    // clock behind the stamp makes it wait for the clock.
    {S::NotStarted, Start, 0, W::On, S::On, S::Stopped, S::ClockWait},
    // Controls that come before the start has ended change nothing.
    {S::NotStarted, ControlStop, 0, W::None, S::NotStarted, S::NotStarted, S::NotStarted},
    {S::NotStarted, ControlPowerEvent, PowerSuspend, W::None, S::NotStarted, S::NotStarted, S::NotStarted},
    {S::NotStarted, Minute, 0, W::None, S::NotStarted, S::NotStarted, S::NotStarted},

    // Running: a stop and a shut-down record the switch-off and stop.
    {S::On, ControlStop, 0, W::Off, S::Stopped, S::Stopped, S::Stopped},
    {S::On, ControlPreshutdown, 0, W::Off, S::Stopped, S::Stopped, S::Stopped},
    {S::On, ControlShutdown, 0, W::Off, S::Stopped, S::Stopped, S::Stopped},
    // A sleep is a switch-off; when it fails, the switch-on stands.
    {S::On, ControlPowerEvent, PowerSuspend, W::Off, S::Asleep, S::On, S::On},
    // Every minute the heartbeat; its failure changes nothing.
    {S::On, Minute, 0, W::Seen, S::On, S::On, S::On},
    // A wake-up without a recorded sleep, or its second event: nothing.
    {S::On, ControlPowerEvent, PowerResumeAutomatic, W::None, S::On, S::On, S::On},
    {S::On, ControlPowerEvent, PowerResumeSuspend, W::None, S::On, S::On, S::On},
    {S::On, ControlPowerEvent, PowerResumeCritical, W::None, S::On, S::On, S::On},
    // The clock set while the switch-on stands: the next OFF tells.
    {S::On, ControlTimeChange, 0, W::None, S::On, S::On, S::On},
    {S::On, ControlRetry, 0, W::None, S::On, S::On, S::On},
    // Neither power nor a stop.
    {S::On, Interrogate, 0, W::None, S::On, S::On, S::On},
    {S::On, ControlPowerEvent, PowerStatusChange, W::None, S::On, S::On, S::On},
    {S::On, ControlPowerEvent, PowerSettingChange, W::None, S::On, S::On, S::On},
    {S::On, Start, 0, W::None, S::On, S::On, S::On},

    // Asleep: the first event of the wake-up records the switch-on, whichever it is.
    {S::Asleep, ControlPowerEvent, PowerResumeAutomatic, W::On, S::On, S::Stopped, S::ClockWait},
    {S::Asleep, ControlPowerEvent, PowerResumeSuspend, W::On, S::On, S::Stopped, S::ClockWait},
    {S::Asleep, ControlPowerEvent, PowerResumeCritical, W::On, S::On, S::Stopped, S::ClockWait},
    // A second sleep event, and a stop: the record says shut off already.
    {S::Asleep, ControlPowerEvent, PowerSuspend, W::None, S::Asleep, S::Asleep, S::Asleep},
    {S::Asleep, ControlStop, 0, W::None, S::Stopped, S::Stopped, S::Stopped},
    {S::Asleep, ControlPreshutdown, 0, W::None, S::Stopped, S::Stopped, S::Stopped},
    {S::Asleep, ControlTimeChange, 0, W::None, S::Asleep, S::Asleep, S::Asleep},
    {S::Asleep, Minute, 0, W::None, S::Asleep, S::Asleep, S::Asleep},

    // Waiting for the clock: the clock set and a wake-up try the ON again;
    // a stop records nothing, no switch-on stands; no heartbeat.
    {S::ClockWait, ControlTimeChange, 0, W::On, S::On, S::Stopped, S::ClockWait},
    {S::ClockWait, ControlRetry, 0, W::On, S::On, S::Stopped, S::ClockWait},
    {S::ClockWait, ControlPowerEvent, PowerResumeAutomatic, W::On, S::On, S::Stopped, S::ClockWait},
    {S::ClockWait, ControlPowerEvent, PowerResumeSuspend, W::On, S::On, S::Stopped, S::ClockWait},
    {S::ClockWait, ControlStop, 0, W::None, S::Stopped, S::Stopped, S::Stopped},
    {S::ClockWait, ControlPreshutdown, 0, W::None, S::Stopped, S::Stopped, S::Stopped},
    {S::ClockWait, ControlPowerEvent, PowerSuspend, W::None, S::ClockWait, S::ClockWait, S::ClockWait},
    {S::ClockWait, Minute, 0, W::None, S::ClockWait, S::ClockWait, S::ClockWait},

    // Stopped: nothing more, whatever comes.
    {S::Stopped, ControlStop, 0, W::None, S::Stopped, S::Stopped, S::Stopped},
    {S::Stopped, ControlPowerEvent, PowerResumeAutomatic, W::None, S::Stopped, S::Stopped, S::Stopped},
    {S::Stopped, ControlPowerEvent, PowerSuspend, W::None, S::Stopped, S::Stopped, S::Stopped},
    {S::Stopped, ControlTimeChange, 0, W::None, S::Stopped, S::Stopped, S::Stopped},
    {S::Stopped, ControlRetry, 0, W::None, S::Stopped, S::Stopped, S::Stopped},
    {S::Stopped, Start, 0, W::None, S::Stopped, S::Stopped, S::Stopped},
};

TEST(SwitchRules, EachStateAndEvent) {
  for (const Case& c : Cases) {
    SwitchStep step = NextSwitch(c.State, EventOf(c.Control, c.EventType));
    std::string name = "state " + std::to_string(static_cast<int>(c.State)) + ", control " + std::to_string(c.Control) +
                       ", event " + std::to_string(c.EventType);
    EXPECT_EQ(step.Word, c.Word) << name;
    EXPECT_EQ(step.IfDone, c.IfDone) << name;
    EXPECT_EQ(step.IfFailed, c.IfFailed) << name;
    EXPECT_EQ(step.IfClockBehind, c.IfClockBehind) << name;
    // Only a failed switch-on stops the service by failing, and only a
    // switch-on waits for the clock; a stop stops it anyway.
    ServiceEffect failed = EffectOf(step, StateAfter(step, false, false));
    ServiceEffect clock = EffectOf(step, StateAfter(step, false, true));
    EXPECT_EQ(failed == ServiceEffect::Stops, c.Word == W::On) << name;
    EXPECT_EQ(clock == ServiceEffect::WaitsForClock, c.Word == W::On) << name;
    EXPECT_EQ(EffectOf(step, StateAfter(step, true, false)), ServiceEffect::GoesOn) << name;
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
  std::string Words;  // the words run, one letter each: N for ON, F for OFF, s for --seen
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
     "NFNF",
     S::Stopped},
    {"a wake-up by a timer, then a person at the same wake",
     {{Start, 0, 0},
      {ControlPowerEvent, PowerSuspend, 0},
      {ControlPowerEvent, PowerResumeAutomatic, 0},
      {ControlPowerEvent, PowerSuspend, 0},
      {ControlPowerEvent, PowerResumeAutomatic, 0},
      {ControlPowerEvent, PowerResumeSuspend, 0},
      {ControlStop, 0, 0}},
     "NFNFNF",
     S::Stopped},
    {"Fast Startup: the session hibernates, no stop; the next start is a wake-up",
     {{Start, 0, 0},
      {ControlPowerEvent, PowerSuspend, 0},
      {ControlPowerEvent, PowerResumeAutomatic, 0},
      {ControlPowerEvent, PowerSuspend, 0},
      {ControlPowerEvent, PowerResumeAutomatic, 0}},
     "NFNFN",
     S::On},
    {"the boot's ON fails: the service stops, nothing more runs",
     {{Start, 0, 3}, {ControlPowerEvent, PowerSuspend, 0}, {ControlPreshutdown, 0, 0}},
     "N",
     S::Stopped},
    {"the wake's ON fails: the second resume event runs nothing",
     {{Start, 0, 0},
      {ControlPowerEvent, PowerSuspend, 0},
      {ControlPowerEvent, PowerResumeAutomatic, 3},
      {ControlPowerEvent, PowerResumeSuspend, 0},
      {ControlPreshutdown, 0, 0}},
     "NFN",
     S::Stopped},
    {"the sleep's OFF fails: no ON at the wake, OFF again at the shut-down",
     {{Start, 0, 0},
      {ControlPowerEvent, PowerSuspend, 4},
      {ControlPowerEvent, PowerResumeAutomatic, 0},
      {ControlPowerEvent, PowerResumeSuspend, 0},
      {ControlPreshutdown, 0, 0}},
     "NFF",
     S::Stopped},
    {"a stop while the record says asleep runs no OFF",
     {{Start, 0, 0}, {ControlPowerEvent, PowerSuspend, 0}, {ControlStop, 0, 0}},
     "NF",
     S::Stopped},
    {"the heartbeat every minute while the switch-on stands, none while asleep",
     {{Start, 0, 0},
      {Minute, 0, 0},
      {Minute, 0, 2},
      {ControlPowerEvent, PowerSuspend, 0},
      {Minute, 0, 0},
      {ControlPowerEvent, PowerResumeAutomatic, 0},
      {Minute, 0, 0},
      {ControlPreshutdown, 0, 0}},
     "NssFNsF",
     S::Stopped},
    {"the clock behind at the boot: the ON waits, again after a clock set still behind, then goes",
     {{Start, 0, 255},
      {Minute, 0, 0},
      {ControlTimeChange, 0, 255},
      {ControlPowerEvent, PowerSuspend, 0},
      {ControlPowerEvent, PowerResumeAutomatic, 0},
      {Minute, 0, 0},
      {ControlStop, 0, 0}},
     "NNNsF",
     S::Stopped},
    {"the clock behind at a wake-up, the clock set",
     {{Start, 0, 0},
      {ControlPowerEvent, PowerSuspend, 0},
      {ControlPowerEvent, PowerResumeAutomatic, 255},
      {ControlPowerEvent, PowerResumeSuspend, 255},
      {ControlTimeChange, 0, 0},
      {ControlPreshutdown, 0, 0}},
     "NFNNNF",
     S::Stopped},
    {"waiting for the clock, a stop: nothing to switch off", {{Start, 0, 255}, {ControlStop, 0, 0}}, "N", S::Stopped},
    {"the clock set, but the ON fails otherwise: stopped",
     {{Start, 0, 255}, {ControlTimeChange, 0, 3}, {ControlTimeChange, 0, 0}},
     "NN",
     S::Stopped},
    {"the record mended by hand, the service asked to try again",
     {{Start, 0, 255}, {ControlRetry, 0, 0}, {ControlRetry, 0, 0}, {ControlStop, 0, 0}},
     "NNF",
     S::Stopped},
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
      words += step.Word == W::On ? 'N' : step.Word == W::Off ? 'F' : 's';
      state = StateAfter(step, event.ExitCode == 0, event.ExitCode == ClockQuestionCode);
    }
    EXPECT_EQ(words, day.Words) << day.Name;
    EXPECT_EQ(state, day.End) << day.Name;
  }
}

TEST(SwitchRules, OnlyASleepAndItsWakeUpAreNamedForTheLog) {
  using E = ServiceEvent;
  struct Named {
    E Event;
    SwitchWord Word;
    std::string_view Kind;
  };
  const Named cases[] = {
      {E::Suspend, SwitchWord::Off, "sleep"}, {E::Resume, SwitchWord::On, "wake"}, {E::Start, SwitchWord::On, ""},
      {E::Stop, SwitchWord::Off, ""},         {E::ShutDown, SwitchWord::Off, ""},  {E::TimeChange, SwitchWord::On, ""},
      {E::Retry, SwitchWord::On, ""},         {E::Minute, SwitchWord::Seen, ""},   {E::Resume, SwitchWord::Seen, ""},
  };
  for (const Named& c : cases)
    EXPECT_EQ(KindOf(c.Event, c.Word), c.Kind) << static_cast<int>(c.Event) << " " << WordOf(c.Word);
}

}  // namespace
