// The key read that both system forms of the console share: what they give
// it is in console_system.h.

#include "console.h"
#include "console_system.h"
#include "save_guard.h"

void Break() {
  MarkStopping();
  BreakStop();
}

void InputEndedStop() {
  MarkStopping();
  EndOfInputStop();
}

Key ReadKey() {
  FlushOutput();
  PrepareKeyboard();
  for (;;) {
    if (InterruptWaiting()) Break();
    if (KeysNotRead().Count > 0) {
      Key key = PopKey(KeysNotRead());
      if (key.IsCtrlC() && !BreaksHeld()) Break();
      return key;
    }
    if (InputEnded()) InputEndedStop();
    AwaitKeys();
  }
}

// In a program with a console, the pause between tries of the lock is one
// of its pauses: a Ctrl-Break ends it, as at any pause.
void PauseBetweenTries(int milliseconds) { Delay(milliseconds); }
