#pragma once
// ONOFF: records a switch-on ("ON", at start-up) or a switch-off ("OFF",
// before shut-down) in HOURS.DAT, and shows the running total of hours.

#include <cstdint>
#include <string_view>

#include "console.h"
#include "hours_file.h"
#include "hours_record.h"
#include "local_time.h"
#include "real6.h"
#include "text.h"

struct OnoffState {
  Text SwitchParam;   // the first word, upper-cased: "ON" or "OFF"
  Text DataPath;      // the second word as given (its case is where a look-up begins); empty for the current folder
  ClockValues Clock;  // read once at the start; the clock check may replace it
  HoursRecord Record;
  HoursPair Pair;         // the pair as loaded: what the save expects to find
  BootIdentity Boot;      // this boot, read once at the start
  bool ForSleep = false;  // the third word: the switch is a sleep's or its wake-up's (for the log)
  Real6 ShownHours;       // left by the report for the closing line
  int32_t DayCount = 0;   // steps of the running ElapsedHours walk
  // Minutes by which the stamp's local time was ahead of UTC, taken from the
  // record as loaded at the first count.
  int32_t StampUtcOffsetMinutes = 0;
  bool StampOffsetKnown = false;
};

extern OnoffState Onoff;

// The main sequence: starts from a fresh state; every failure ends the
// program from inside, the end of the sequence is exit code 0. A first word
// "--seen" is the heartbeat instead (RunSeen).
void RunOnoff();

// onoff --seen [DataPath]: HOURS.RUN takes this moment as the last one the
// computer was seen working, where the record is running since a switch-on
// of this boot; otherwise nothing is written. For a timer: no bell, no
// pause; a failure is one line and its code (2 for a path without a pair).
void RunSeen();

// Loads the record into the state (a failure ends the run), and says in one
// line what the load mended.
void LoadRecord();

// The moment of the Clock as it now stands, and this boot.
RunMoment Now();

// --- elapsed working time (elapsed_hours.cpp) ---

// Hours from the record's stamp to the Clock, possibly negative: the day
// walk (day_walk.h) with the stamp's offset from UTC as loaded. Asks the
// clock check while the stored date lies after the clock's; leaves the
// record's date where the walk ended, the clock's date (its time untouched),
// and the steps of its walk in DayCount.
Real6 ElapsedHours();

// The record's date lies after the Clock's, so ElapsedHours would ask.
bool StoredDateAfterClock();

// ElapsedHours, and while it comes out negative: the clock check, then again.
Real6 ElapsedHoursConfirmed();

// --- switch reports (switch_reports.cpp) ---

// Each report that saves gives false where HOURS.DAT changed after the load
// (another run recorded something): nothing was saved, and the run loads
// again and decides anew.
void ReportStillRunning();  // ON while running: the hours so far, nothing saved
bool ReportWasOff();        // ON while off: when it was turned off; saves
bool ReportSwitchOff();     // OFF while running: the hours worked, added; saves
// ON while running since a switch-on of an earlier boot: that boot's
// switch-off was never recorded (a power cut, a crash, a flat battery). It
// is recorded at the last moment the computer was seen working, with the
// hours up to then, and then this switch-on; two saves.
bool ReportUnrecordedSwitchOff();
// OFF while off, stamped in the seconds just gone: another OFF recorded this
// very switch-off (a sleep and a shut-down at once). Nothing is saved.
void ReportRecordedAlready();

// The running record's switch-on belongs to an earlier boot: the heartbeat
// names its session and another boot.
bool SwitchOnOfAnEarlierBoot();
// OFF finds a switch-off recorded at most RecordedAlreadySeconds ago.
constexpr int64_t RecordedAlreadySeconds = 10;
bool SwitchOffJustRecorded();

// The sentence of hours and minutes ("That's actually 9 hours and 30
// minutes !") and an empty line. Minutes run to 60; counts are 32-bit, so a
// stamp years back still shows its true hours.
void DurationPhrase(int32_t PhraseHours, int32_t PhraseMinutes);

// --- clock check (clock_check.cpp) ---

// Asks whether the Clock is right: true for Y. N takes a new date and time
// (an empty line keeps its part), sets the system clock at once for each
// valid line, says so where the system refused, and gives false.
bool ClockIsConfirmed();

// The clock check of a running period: Y ends the program with code 1 and
// writes nothing (the stamp must be wrong); N returns with the new Clock.
void ConfirmClock();

// The Clock is behind the record's stamp, as the clock check of a running
// period finds it: the stored date after the clock's, or a walk to the clock
// that comes out negative. The walk counts moments (each local time with its
// own offset from UTC), so a change of summer time is never a clock behind.
bool ClockBehindStamp();

// The date line MM-DD-JJ (a year of 80 to 99 is in the 1900s) and the time
// line HH.MM.SS,hh, both with the numbers of ParseInteger. True and the values
// for a valid line; false, and the outputs untouched, otherwise.
bool ParseDateLine(std::string_view line, uint16_t& month, uint16_t& day, uint16_t& year);
bool ParseTimeLine(std::string_view line, uint16_t& hour, uint16_t& minute, uint16_t& second, uint16_t& hundredths);
