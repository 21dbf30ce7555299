#pragma once
// The scripted console that tests link instead of the terminal: queued keys
// in; the 80 x 25 screen, the transcript of every character written (bells
// included), the recorded pauses and clock sets out; a fixed clock and
// time zone. The exit of a program becomes the end of RunScripted with its
// code. Nothing sleeps. An output, a pause or a key read while the run holds
// the lock of the pair throws (std::logic_error), which fails the test.

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console.h"
#include "screen.h"

// A change of local time's offset from UTC, from a moment on.
struct ZoneChange {
  int64_t FromUtc;  // seconds since 1970-01-01 00:00 UTC
  int32_t Offset;   // minutes ahead of UTC from then on
};

struct ScriptState {
  std::vector<std::string> Params;  // the argument words, from 1
  std::deque<Key> Keys;             // a key without a character is 0, then its scan code
  ScreenModel Screen;
  std::string Transcript;
  ClockValues Clock;                  // what ReadClock gives (its offset from Zone)
  std::vector<ZoneChange> Zone;       // in order; none: UTC all the time
  std::vector<ClockValues> DateSets;  // Year, Month, Day of every SetDate
  std::vector<ClockValues> TimeSets;  // Hour, Minute, Second, Hundredths of every SetTime
  bool ClockSetsRefused = false;      // the system refuses to set its clock, as for a normal user
  BootIdentity Boot;                  // this boot: an identity of its own, begun at ResetScript's clock
  BootIdentity LaterBoot;             // where Known, what every reading after the first gives: this
                                      // boot as a later look tells it (Windows' time since the boot)
  int BootReads = 0;
  std::vector<int> Delays;
  std::function<void()> DuringDelay;    // what the world does while the run pauses
  std::function<void()> DuringKeyRead;  // what the world does while the run waits for a key
  int KeyWaits = 0;                     // key reads, each after an output flush
  bool InputEnded = false;              // a read found no key left: the run ended as at Ctrl-Break
  bool InterruptAtSave = false;         // a Ctrl-Break comes in just as a save begins
  bool InterruptPending = false;        // a Ctrl-Break waits for the next output, key read or pause
  bool SaveBegun = false;               // BeginSave was called: breaks are held
  int Saves = 0;                        // BeginSave calls
  int SavesEnded = 0;                   // EndSave calls
};

extern ScriptState Script;

// A fresh state: blank screen, cursor at column 1, row 1, no keys, clock
// Friday 24 December 1993 at 8:00:00.00, UTC.
void ResetScript();

// The keys of a text as a script writes them: each UTF-8 character is one
// key, a 0 byte is followed by the scan code of its key, a byte that is no
// character is a key of one byte.
std::vector<Key> ScriptKeys(std::string_view bytes);
void QueueKeys(std::string_view keys);
void QueueLine(std::string_view line);  // the keys of the line, then Enter (13)
void QueueExtendedKey(unsigned char scanCode);
void SetScriptClock(int year, int month, int day, int hour, int minute, int second, int hundredths = 0);

// Runs a program's main sequence with the given argument words; gives its exit
// code (0 when the sequence returns). Keeps the state for inspection.
int RunScripted(void (*program)(), std::vector<std::string> params = {});

// A row of the screen (1 to 25) as its 80 cells, trailing blanks removed.
std::string ScreenRow(int row);
// The transcript with the bell shown as "<7>", CR as "\r" kept, handy in messages.
std::string PrintableTranscript();
