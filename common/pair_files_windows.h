#pragma once
// What the Windows file calls share with their tests.

#include <cstdint>

// The run-time stop number for a GetLastError value (one table for every call).
int StopNumberForWindowsError(uint32_t error);
