#pragma once
// What the Windows file calls share with their tests.

#include <cstdint>

#include "text.h"

// The run-time stop number for a GetLastError value (one table for every call).
int StopNumberForWindowsError(uint32_t error);

// The name of the lock of the pair's folder (PairLockNameSize wide
// characters with the NUL), the same for every spelling of that folder.
// Gives 0 or the stop number of a folder that cannot be opened.
constexpr int PairLockNameSize = 40;
int PairLockName(const Text& DataPath, wchar_t* name);
