// The key read that both system forms of the console share: what they give
// it is in console_system.h.

#include "console.h"
#include "console_system.h"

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
