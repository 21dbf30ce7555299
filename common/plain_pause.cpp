// The pause between tries of the lock in a program without a console (the
// Windows service, which makes a pair at its configure): a plain wait, which
// nothing ends early but the end of the process.

#include <chrono>
#include <thread>

#include "save_guard.h"

void PauseBetweenTries(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
