// The three reports of a switch: each tells what it knows about the last
// switch, changes the record where the switch changes it, leaves ShownHours
// for the closing line, and saves as its very last step where it changed the
// record, so that nothing is written before the report has been shown.

#include <cmath>

#include "hours_file.h"
#include "number_texts.h"
#include "onoff.h"

namespace {

void WriteStampTime() {
  const HoursRecord& r = Onoff.Record;
  WriteText(StampTime(r.Hour, r.Minute, r.Second));
}

void WriteStampDate() {
  const HoursRecord& r = Onoff.Record;
  WriteText(StampDate(r.Month, r.Day, r.Year));
}

// A stamp of another day shows its date. Decided before the walk or a clock
// correction has changed the record or the clock.
bool StampIsOfAnotherDay() {
  const HoursRecord& r = Onoff.Record;
  const ClockValues& c = Onoff.Clock;
  return int32_t{r.Day} != int32_t{c.Day} || int32_t{r.Month} != int32_t{c.Month} || int32_t{r.Year} != int32_t{c.Year};
}

// The sentence for elapsed hours E (never negative here), only when E is at
// least half a minute: Round(E * 60) is not 0. A product beyond 32 bits has
// no rounded integer but is certainly not 0.
void ElapsedPhrase(Real6 elapsed) {
  int32_t minutesInAll = 0;
  if (Real6Round(elapsed * Real6FromInt(60), minutesInAll) && minutesInAll == 0) return;
  int32_t minutes = 0;
  Real6Round(Real6Frac(elapsed) * Real6FromInt(60), minutes);  // 0 to 60: the hours are not carried
  // E stays far below 2^31 hours (a walk of at most some 25 million days).
  int32_t hours = static_cast<int32_t>(Real6TruncWide(elapsed));
  WriteLineEnd();
  DurationPhrase(hours, minutes);
}

}  // namespace

void DurationPhrase(int32_t PhraseHours, int32_t PhraseMinutes) {
  if (PhraseHours >= 2)
    WriteText("That's actually ");
  else if (PhraseHours == 1 || PhraseMinutes >= 1)
    WriteText("That is only ");

  if (PhraseHours == 1) {
    WriteText("1 hour ");
  } else if (PhraseHours >= 2) {
    WriteInteger(PhraseHours);
    WriteText(" hours ");
  }

  if (PhraseMinutes >= 1 && PhraseHours >= 1) WriteText("and ");

  if (PhraseMinutes == 1) {
    WriteText("1 minute ");
  } else if (PhraseMinutes >= 2) {
    WriteInteger(PhraseMinutes);
    WriteText(" minutes ");
  }

  WriteText("!");
  WriteLineEnd();
  WriteLineEnd();
}

void ReportStillRunning() {
  bool showDate = StampIsOfAnotherDay();
  WriteText("This computer has been working since ");
  if (showDate) {
    WriteStampDate();
    WriteText(", ");
  }
  WriteStampTime();
  WriteText(" already.");
  WriteLineEnd();

  Real6 elapsed = ElapsedHoursConfirmed();
  ElapsedPhrase(elapsed);
  // Nothing is saved: the file keeps the stamp of the switch-on. The walk
  // has moved the date in memory, which nothing after this uses.
  Onoff.ShownHours = elapsed + Onoff.Record.TotalHours;
}

namespace {

// The line of the log for a switch at a moment: the record as it is saved.
LogEntry LogOf(LogEvent event, int64_t utc, int32_t offset, Real6 worked) {
  return LogEntry{utc, offset, event, std::llround(Real6ToDouble(worked) * 3600), LogTotal(Onoff.Record.TotalHours)};
}

// The save at the end of a report, with the heartbeat's part of it and the
// line of the log; false when HOURS.DAT changed after the load. Every other
// failure ends the run.
bool SaveSwitch(const RunState* run, const LogEntry& log) {
  PairOutcome outcome = SaveWithBackup(Onoff.Pair, Onoff.Record, Now(), run, &log);
  if (outcome.ChangedMeanwhile) return false;
  if (!outcome.Ok()) TellOutcome(outcome);
  return true;
}

// The switch-on at the Clock, with the heartbeat naming its session and
// this boot.
bool RecordSwitchOn() {
  // A clock behind the switch-off (a flat clock battery, a clock reset at
  // boot) would stamp a moment before it, and the next switch-off would
  // count the gap as work: the person confirms the clock (it goes on) or
  // corrects it. Without a keyboard the run ends there, writing nothing.
  while (ClockBehindStamp()) {
    if (ClockIsConfirmed()) break;  // the clock is right: the switch-on stands at it
  }

  SetStatus(Onoff.Record, 'a');
  StampRecord(Onoff.Record, Onoff.Clock);
  Onoff.ShownHours = Onoff.Record.TotalHours;
  RunState run = Onoff.Pair.Run;
  run.Boot = Onoff.Boot.Id;
  SetRunSession(run, Onoff.Record);
  run.LastSeenUtc = Now().UtcSeconds;
  return SaveSwitch(&run, LogOf(Onoff.ForSleep ? LogEvent::Wake : LogEvent::On, Now().UtcSeconds,
                                Onoff.Clock.UtcOffsetMinutes, Real6FromInt(0)));
}

// The last moment the session was seen working: the heartbeat, but never
// before its switch-on, after this boot began or after the clock.
int64_t LastSeenUtc() {
  int64_t switchOn = StampUtcSeconds(Onoff.Record);
  int64_t seen = Onoff.Pair.Run.LastSeenUtc;
  int64_t latest = Onoff.Boot.StartUtc < Now().UtcSeconds ? Onoff.Boot.StartUtc : Now().UtcSeconds;
  if (seen > latest) seen = latest;
  return seen > switchOn ? seen : switchOn;
}

}  // namespace

bool SwitchOnOfAnEarlierBoot() {
  const RunState& run = Onoff.Pair.Run;
  return Onoff.Boot.Known && RunNamesSession(run, Onoff.Record) && !IsThisBoot(run.Boot, Onoff.Boot);
}

bool SwitchOffJustRecorded() {
  int64_t ago = Now().UtcSeconds - StampUtcSeconds(Onoff.Record);
  return ago >= 0 && ago <= RecordedAlreadySeconds;
}

bool ReportWasOff() {
  bool showDate = StampIsOfAnotherDay();
  WriteText("The computer has been turned off at ");
  WriteStampTime();
  if (showDate) {
    WriteText(" on ");
    WriteStampDate();
  }
  WriteText(".");
  WriteLineEnd();
  return RecordSwitchOn();
}

bool ReportSwitchOff() {
  bool showDate = StampIsOfAnotherDay();
  WriteText("The computer has been working since ");
  if (showDate) {
    WriteStampDate();
    WriteText(", ");
  }
  WriteStampTime();
  WriteText(".");
  WriteLineEnd();

  Real6 elapsed = ElapsedHoursConfirmed();
  // Elapsed hours stay below 2^30 and a stored total below 2^127, so the sum
  // always has its six-byte form.
  Onoff.Record.TotalHours = Onoff.Record.TotalHours + elapsed;
  ElapsedPhrase(elapsed);

  SetStatus(Onoff.Record, 'l');
  StampRecord(Onoff.Record, Onoff.Clock);  // the Clock as it is now, a correction included
  Onoff.ShownHours = Onoff.Record.TotalHours;
  return SaveSwitch(nullptr, LogOf(Onoff.ForSleep ? LogEvent::Sleep : LogEvent::Off, Now().UtcSeconds,
                                   Onoff.Clock.UtcOffsetMinutes, elapsed));
}

namespace {

// The boot's start by the clock as the person gave it: what the system
// says now, moved by as much as the clock given differs from the system's
// (nothing where the system took the clock given).
void TakeBootStartByTheClock() {
  ClockValues system;
  ReadClock(system);
  Onoff.Boot = ReadBootIdentity();
  Onoff.Boot.StartUtc += ClockUtcSeconds(Onoff.Clock) - ClockUtcSeconds(system);
}

}  // namespace

bool ReportUnrecordedSwitchOff() {
  bool showDate = StampIsOfAnotherDay();
  WriteText("The computer has been working since ");
  if (showDate) {
    WriteStampDate();
    WriteText(", ");
  }
  WriteStampTime();
  WriteText(".");
  WriteLineEnd();

  // A clock behind the switch-on cannot tell when this boot began, nor
  // bound the last moment seen: it is asked about before anything is saved
  // (without a keyboard the run ends at once, and the unit tries again once
  // the clock is set).
  if (ClockBehindStamp()) {
    while (ClockBehindStamp()) ConfirmClock();
    TakeBootStartByTheClock();
  }

  // The session is counted up to its last sign of life, never to this boot:
  // the hours without power are not work.
  int64_t seenUtc = LastSeenUtc();
  ClockValues seen = LocalClockAt(seenUtc);
  SessionCount session = SessionHours(Onoff.Record, seen);
  Real6 elapsed = session.ClockBehind ? Real6FromInt(0) : session.Hours;
  Onoff.Record.TotalHours = Onoff.Record.TotalHours + elapsed;
  ElapsedPhrase(elapsed);

  SetStatus(Onoff.Record, 'l');
  StampRecord(Onoff.Record, seen);
  Onoff.ShownHours = Onoff.Record.TotalHours;
  RunState run = Onoff.Pair.Run;
  ++run.UnrecordedSwitchOffs;
  run.UnrecordedAtUtc = Now().UtcSeconds;
  run.UnrecordedSeenUtc = seenUtc;
  if (!SaveSwitch(&run, LogOf(LogEvent::MissedOff, seenUtc, seen.UtcOffsetMinutes, elapsed))) return false;
  WriteText("The switch-off was not recorded; last seen working at ");
  WriteText(StampTime(seen.Hour, seen.Minute, seen.Second));
  WriteText(" on ");
  WriteText(StampDate(seen.Month, seen.Day, seen.Year));
  WriteText(".");
  WriteLineEnd();
  return RecordSwitchOn();
}

void ReportRecordedAlready() {
  WriteText("The switch-off has been recorded already, at ");
  WriteStampTime();
  WriteText(".");
  WriteLineEnd();
  Onoff.ShownHours = Onoff.Record.TotalHours;
}
