#pragma once
// What the Linux file calls share with their tests.

// The run-time stop number for an errno value (one table for every call).
int StopNumberForErrno(int errnoValue);
