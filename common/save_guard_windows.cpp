// The save's guard on Windows: a closed window, a logoff or a shut-down that
// comes during a save waits for the save's end, and no save begins after.
// The system calls the handlers of the console's events last registered
// first: this one, registered at the first save, comes before the
// console's own (console_windows.cpp), which then restores the console and
// ends the program, or before the system's, which ends it as well. A Ctrl-C
// or Ctrl-Break goes on at once to the console's handler, which holds it
// off while BreaksHeld says so.

#include <windows.h>

#include "save_guard.h"

namespace {

volatile LONG Held = 0;  // read by the console's handler, in a thread of its own
bool Prepared = false;
CRITICAL_SECTION Guard;
HANDLE SaveEnded = nullptr;  // set while no save is under way
bool Saving = false;         // under Guard

BOOL WINAPI HoldTheEnd(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return FALSE;
  EnterCriticalSection(&Guard);
  while (Saving) {
    LeaveCriticalSection(&Guard);
    WaitForSingleObject(SaveEnded, INFINITE);
    EnterCriticalSection(&Guard);
  }
  // The guard stays taken: the process ends with this event, and no save
  // begins before it does.
  return FALSE;
}

void Prepare() {
  if (Prepared) return;
  Prepared = true;
  InitializeCriticalSection(&Guard);
  SaveEnded = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  SetConsoleCtrlHandler(HoldTheEnd, TRUE);
}

void MarkSaving(bool saving) {
  EnterCriticalSection(&Guard);
  Saving = saving;
  if (saving)
    ResetEvent(SaveEnded);
  else
    SetEvent(SaveEnded);
  LeaveCriticalSection(&Guard);
}

}  // namespace

void BeginSave() {
  Prepare();
  InterlockedExchange(&Held, 1);
  MarkSaving(true);
}

// An end of the program held back acts now, with the pair whole.
void EndSave(bool somethingWritten) {
  Prepare();
  if (!somethingWritten) InterlockedExchange(&Held, 0);
  MarkSaving(false);
}

bool BreaksHeld() { return Held != 0; }
