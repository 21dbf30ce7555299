#pragma once
// What the save's guard on Linux shares with the terminal console.

#include <signal.h>

// The signals that another process sends and whose default ends the
// program (SIGINT aside, which the console takes for Ctrl-Break): the
// console restores the terminal at each, and a save holds them back.
sigset_t EndingSignals();
