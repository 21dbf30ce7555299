// The three reports of a switch: each tells what it knows about the last
// switch, changes the record where the switch changes it, leaves ShownHours
// for the closing line, and saves as its very last step where it changed the
// record, so that nothing is written before the report has been shown.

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
  return int32_t{r.Day} != int32_t{c.Day} || int32_t{r.Month} != int32_t{c.Month} ||
         int32_t{r.Year} != int32_t{c.Year};
}


// The sentence for elapsed hours E (never negative here), only when E is at
// least half a minute: Round(E * 60) is not 0. A product beyond 32 bits has
// no rounded integer but is certainly not 0.
void TellDuration(Real6 elapsed) {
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
  TellDuration(elapsed);
  // Nothing is saved: the file keeps the stamp of the switch-on. The walk
  // has moved the date in memory, which nothing after this uses.
  Onoff.ShownHours = elapsed + Onoff.Record.TotalHours;
}

void ReportWasOff() {
  bool showDate = StampIsOfAnotherDay();
  WriteText("The computer has been turned off at ");
  WriteStampTime();
  if (showDate) {
    WriteText(" on ");
    WriteStampDate();
  }
  WriteText(".");
  WriteLineEnd();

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
  SaveWithBackup(Onoff.DataPath, Onoff.Record);
}

void ReportSwitchOff() {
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
  TellDuration(elapsed);

  SetStatus(Onoff.Record, 'l');
  StampRecord(Onoff.Record, Onoff.Clock);  // the Clock as it is now, a correction included
  Onoff.ShownHours = Onoff.Record.TotalHours;
  SaveWithBackup(Onoff.DataPath, Onoff.Record);
}
