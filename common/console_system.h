#pragma once
// What the two system forms of the console (console_posix.cpp,
// console_windows.cpp) give the key read they share (console_system.cpp):
// each form keeps its own state and its own way of waiting for input.

#include "key_decoder.h"

void PrepareKeyboard();              // sets the keyboard up for single keys, once, at the first key read
bool InterruptWaiting();             // a Ctrl-C has come in, and no save holds breaks off
void MarkStopping();                 // the run is ending: its own last output breaks no more
[[noreturn]] void Break();           // the end by Ctrl-Break
[[noreturn]] void InputEndedStop();  // the end of input
KeyQueue& KeysNotRead();             // decoded and not read yet
bool InputEnded();
// Waits for input and decodes what comes into KeysNotRead; may return with
// nothing, when an interrupt or the end of input came instead.
void AwaitKeys();
