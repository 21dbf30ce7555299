// The save's guard on Linux: from BeginSave to EndSave the signals that end
// or stop the program stay blocked, and act at EndSave with the pair whole.

#include "save_guard_posix.h"

#include <initializer_list>

#include "save_guard.h"

namespace {

bool Held = false;  // a save has begun

// The signals that end or stop the program, which a save holds back.
sigset_t SaveHeldSignals() {
  sigset_t held = EndingSignals();
  sigaddset(&held, SIGTSTP);
  // Sent by another process (systemd sends SIGABRT at a watchdog or a stop
  // time-out), these wait for the pair to be whole too; raised by a fault of
  // the program itself, the kernel delivers them all the same.
  for (int s : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) sigaddset(&held, s);
  return held;
}

}  // namespace

sigset_t EndingSignals() {
  sigset_t ending;
  sigemptyset(&ending);
  for (int s :
       {SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGXCPU, SIGSTKFLT})
    sigaddset(&ending, s);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) sigaddset(&ending, s);
  return ending;
}

void BeginSave() {
  Held = true;
  sigset_t held = SaveHeldSignals();
  sigprocmask(SIG_BLOCK, &held, nullptr);
}

// The signals held back act now, with the pair whole.
void EndSave(bool somethingWritten) {
  if (!somethingWritten) Held = false;
  sigset_t held = SaveHeldSignals();
  sigprocmask(SIG_UNBLOCK, &held, nullptr);
}

bool BreaksHeld() { return Held; }
