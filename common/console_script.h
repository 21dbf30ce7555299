#pragma once
// The scripted console that tests link instead of the terminal: queued keys
// in; the 80 x 25 screen, the transcript of every character written (bells
// included), the recorded pauses and clock sets out; a fixed clock. The exit
// of a program becomes the end of RunScripted with its code. Nothing sleeps.

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "console.h"
#include "screen.h"

struct ScriptState {
  std::vector<std::string> Params;  // the argument words, from 1
  std::deque<char> Keys;            // key codes; 0 then a scan code for a key without a character
  ScreenModel Screen;
  std::string Transcript;
  ClockValues Clock;                // what ReadDate and ReadTime give
  std::vector<ClockValues> DateSets;  // Year, Month, Day of every SetDate
  std::vector<ClockValues> TimeSets;  // Hour, Minute, Second, Hundredths of every SetTime
  std::vector<int> Delays;
  int KeyWaits = 0;                 // key reads, each after an output flush
  bool InputEnded = false;          // a read found no key left: the run ended as at Ctrl-Break
};

extern ScriptState Script;

// A fresh state: blank screen, cursor at column 1, row 1, no keys, clock
// Friday 24 December 1993 at 8:00:00.00.
void ResetScript();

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
