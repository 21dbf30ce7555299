#pragma once
// FIX_DATA: admits the user by one access key, shows the record of HOURS.DAT
// on a full screen, asks for every field in turn (the total may also be
// changed by an amount), and after Enter at the question overwrites HOURS.DAT.
// HOURS.BAK is never touched; the clock is read only to date a mend of the
// pair in its heartbeat.

#include "hours_file.h"
#include "hours_record.h"
#include "real6.h"
#include "text.h"

// The access key is chosen when the program is built (the CMake cache
// variable HOURS_ACCESS_CHARACTER), handed over as the character's code.
#ifndef HOURS_ACCESS_CHARACTER_CODE
#error "HOURS_ACCESS_CHARACTER_CODE must be defined by the build"
#endif
constexpr char AccessCharacter = static_cast<char>(HOURS_ACCESS_CHARACTER_CODE);

struct FixDataState {
  Text DataPath;              // the first parameter, as given
  HoursRecord Record;         // as loaded, then changed in place by the passes
  HoursPair Pair;             // the pair as loaded: the rewrite expects to find it so
  Text Answer;                // the access key, each answer line, the confirmation key
  Real6 HoursValue;           // the working-hours answer as a number
  bool Confirmed = false;     // Enter at the question: the pass loop ends
  bool TotalRefused = false;  // Enter came with a total that cannot be stored: said below the question
};

extern FixDataState FixData;

// The main sequence, from a fresh state; every failure ends the program from inside.
void RunFixData();
