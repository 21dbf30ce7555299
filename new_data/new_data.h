#pragma once
// NEW_DATA: creates HOURS.DAT and HOURS.BAK with a fresh record (running,
// stamped with the moment the program started, no hours yet).

#include "console.h"
#include "hours_record.h"
#include "text.h"

struct NewDataState {
  Text DataPath;  // as typed, not upper-cased
  ClockValues Clock;
  HoursRecord Record;
};

extern NewDataState NewData;

// The main sequence; every failure ends the program from inside.
void RunNewData();
// Asks where to create the pair until the answer is Y, then creates it.
void ConfirmCreation();
