#pragma once
// What the operations on the pair (hours_file.h) ask of the program around
// them: that a save, once begun, is not stopped half-way, and a pause
// between two tries of the lock. One form is linked, chosen at link time:
//
//   the save's guard   save_guard_posix.cpp and save_guard_windows.cpp, for
//                      every program with a console or without; the
//                      scripted console (console_script.cpp) in tests
//   the pause          a pause of the console (console_system.cpp), which a
//                      Ctrl-Break ends as it ends any pause, in the
//                      programs; plain_pause.cpp in a program without a
//                      console (the Windows service); the scripted console
//                      records it
//
// The consoles ask BreaksHeld before they act on a Ctrl-Break.

// A save is under way: from its first write on, Ctrl-Break no longer ends
// the run, which ends as it would have without it and exits with its own
// code (so 255 always means that nothing was written). The signals that end
// a program (on Windows: a closed window, a logoff, a shut-down) wait until
// EndSave, so that no save stops half-way. A save that wrote nothing after
// all gives Ctrl-Break back.
void BeginSave();
void EndSave(bool somethingWritten);

// A save has begun, and a Ctrl-Break is not to end the run.
bool BreaksHeld();

// The pause between two tries of a lock that another run holds.
void PauseBetweenTries(int milliseconds);
