// The main sequence of ONOFF: the parameters, the clock, the record, one
// report chosen by the parameter and the stored Status, the closing line.

#include <cstdio>

#include "hours_file.h"
#include "number_texts.h"
#include "onoff.h"

OnoffState Onoff;

namespace {

constexpr std::string_view InvalidParameters =
    " Invalid parameters !!!   ( \"ON\" or \"OFF\"  &  maybe path to HOURS.DAT )";
constexpr std::string_view DamagedRecord = "Error in the \"HOURS.DAT\" file. Please use the tool FIX_DATA !";
constexpr std::string_view ChangedLine = "HOURS.DAT changed meanwhile: the switch is recorded on the new record.";

// A save that another run overtook loads again and decides anew; runs that
// keep overtaking this one are a program gone wrong, told as the save would.
constexpr int DecisionPasses = 5;

// A Status that fits neither the parameter nor a record ONOFF writes: the
// user is sent to FIX_DATA; ONOFF never repairs the record itself.
[[noreturn]] void FailDamaged(int code) {
  WriteLineEnd();
  FailWith(DamagedRecord, code);
}

// The report for the parameter and the Status; false when its save found
// HOURS.DAT changed since the load. "a" is tested before "l"; a Status of
// "A" or an empty one is neither.
bool RecordTheSwitch(bool on, bool loadedAgain) {
  if (on) {
    if (StatusIs(Onoff.Record, 'a')) {
      if (SwitchOnOfAnEarlierBoot()) return ReportUnrecordedSwitchOff();
      ReportStillRunning();
      return true;
    }
    if (StatusIs(Onoff.Record, 'l')) return ReportWasOff();
    FailDamaged(3);
  }
  if (StatusIs(Onoff.Record, 'a')) return ReportSwitchOff();
  // A switch-off found after loading again was recorded by the run that
  // changed the record meanwhile, whenever it is stamped.
  if (StatusIs(Onoff.Record, 'l') && (loadedAgain || SwitchOffJustRecorded())) {
    ReportRecordedAlready();
    return true;
  }
  FailDamaged(4);  // "l" too: OFF given twice
}

}  // namespace

RunMoment Now() { return RunMoment{ClockUtcSeconds(Onoff.Clock), Onoff.Boot, Onoff.Clock.UtcOffsetMinutes}; }

void LoadRecord() {
  PairOutcome outcome = LoadHoursFile(Onoff.DataPath, Now(), Onoff.Pair, Onoff.Record);
  if (!outcome.Ok()) TellOutcome(outcome);
  // The boot as it is after the load, never before a heartbeat that the
  // load read: another run may have written one meanwhile, and on Windows
  // the boot's identity holds the time since the boot as each run read it.
  Onoff.Boot = ReadBootIdentity();
  // The stamp's offset from UTC is the new record's.
  Onoff.StampOffsetKnown = false;
  std::string_view mended = MendLine(Onoff.Pair.Mended);
  if (!mended.empty()) {
    WriteText(mended);
    WriteLineEnd();
  }
}

void RunOnoff() {
  Onoff = OnoffState{};

  Text first = ParamWord(1);
  if (first.View() == "--seen") {
    RunSeen();
    return;
  }
  // Any case of ON or OFF; a third word and beyond are ignored.
  Onoff.SwitchParam = UpCase(first);
  bool on = Onoff.SwitchParam.View() == "ON";
  if (!on && Onoff.SwitchParam.View() != "OFF") FailWith(InvalidParameters, 2);  // nothing touched yet
  Onoff.DataPath = ParamWord(2);
  // A third word no person needs: what the units say the switch is, for the
  // log ("sleep" at a sleep's switch-off, "wake" at its switch-on).
  Text kind = UpCase(ParamWord(3));
  Onoff.ForSleep = kind.View() == "SLEEP" || kind.View() == "WAKE";

  ReadClock(Onoff.Clock);
  Onoff.Boot = ReadBootIdentity();
  LoadRecord();
  WriteLineEnd();
  WriteLineEnd();

  for (int pass = 1; !RecordTheSwitch(on, pass > 1); ++pass) {
    // Nothing was saved: the switch goes onto the record now there.
    if (pass == DecisionPasses) {
      PairOutcome changed;
      changed.What = PairOutcome::Kind::Told;
      changed.Message = Text(" HOURS.DAT was changed by another program meanwhile !!!  Nothing was saved.");
      changed.Code = PairBusyCode;
      TellOutcome(changed);
    }
    WriteText(ChangedLine);
    WriteLineEnd();
    LoadRecord();
  }

  // Another user's file at HOURS.BAK keeps the save from making a backup.
  if (Onoff.Pair.NoBackup) {
    WriteText("HOURS.BAK belongs to another user: no backup was kept.");
    WriteLineEnd();
  }
  // No blank after "had": "So far I had12.9 hours of work."
  WriteLineEnd();
  WriteText("So far I had");
  WriteText(HoursFigure(Onoff.ShownHours));
  WriteText(" hours of work.");
  WriteLineEnd();
  WriteLineEnd();
}

namespace {

// A line for the journal, without bell or pause: the failure as it would
// have been told, after the program's name.
[[noreturn]] void SeenFails(const PairOutcome& outcome) {
  WriteText("onoff --seen: ");
  if (outcome.What == PairOutcome::Kind::Stopped) {
    char line[48];
    std::snprintf(line, sizeof line, "Runtime error %03d at 0000:%04X.", outcome.Code & 0xFF, outcome.Place);
    WriteText(line);
  } else {
    std::string_view message = outcome.Message.View();
    while (!message.empty() && message.front() == ' ') message.remove_prefix(1);
    WriteText(message);
  }
  WriteLineEnd();
  ExitProgram(outcome.Code);
}

}  // namespace

void RunSeen() {
  Onoff.DataPath = ParamWord(2);
  ReadClock(Onoff.Clock);
  Onoff.Boot = ReadBootIdentity();
  PairOutcome outcome = LoadHoursFile(Onoff.DataPath, Now(), Onoff.Pair, Onoff.Record);
  if (!outcome.Ok()) SeenFails(outcome);
  Onoff.Boot = ReadBootIdentity();  // after the load, as the switches read it
  std::string_view mended = MendLine(Onoff.Pair.Mended);
  if (!mended.empty()) {
    WriteText(mended);
    WriteLineEnd();
  }
  if (!StatusIs(Onoff.Record, 'a')) return;  // shut off: nothing is seen working
  RunState run = Onoff.Pair.Run;
  bool named = RunNamesSession(run, Onoff.Record);
  if (!named || !IsThisBoot(run.Boot, Onoff.Boot)) {
    // A session that the heartbeat names is another boot's: its switch-off
    // is for the next switch-on to find, and it is never seen again. One
    // that no heartbeat names (a record of an older version, or one made by
    // hand) is this boot's when it was switched on since the boot began.
    if (named || !Onoff.Boot.Known) return;
    if (StampUtcSeconds(Onoff.Record) < Onoff.Boot.StartUtc) return;
    SetRunSession(run, Onoff.Record);
  }
  run.Boot = Onoff.Boot.Id;  // this boot's, as it is now (on Windows with the time since it)
  run.LastSeenUtc = Now().UtcSeconds;
  outcome = WriteRunState(Onoff.Pair, run);
  if (!outcome.Ok()) SeenFails(outcome);
}
