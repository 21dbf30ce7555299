#pragma once
// The system's clock and this boot. One form is linked, chosen at link time:
// the system's (clock_posix.cpp on Linux, clock_windows.cpp on Windows),
// which a program links with its console or without one, or the scripted
// console's fixed clock (console_script.cpp) in tests. The same forms give
// the zone's offset of a moment (UtcOffsetAt, local_time.h).

#include <array>
#include <cstdint>

#include "clock_values.h"

// One reading of the system clock, the local date and time, and how far
// local time is then ahead of UTC.
void ReadClock(ClockValues& clock);
// Setting the date keeps the time of day and setting the time keeps the date.
// False where the clock was not set: the system may refuse (a normal user
// may not set the clock).
bool SetDate(uint16_t year, uint16_t month, uint16_t day);
bool SetTime(uint16_t hour, uint16_t minute, uint16_t second, uint16_t hundredths);
// This boot of the computer: an identity that no other boot shares, and the
// moment it began (seconds since 1970 UTC, by the clock as it is now, so
// only near).
struct BootIdentity {
  std::array<uint8_t, 16> Id{};
  int64_t StartUtc = 0;
  bool Known = false;  // the system told it
};
BootIdentity ReadBootIdentity();
// Whether an identity that an earlier run stored is this boot's.
bool IsThisBoot(const std::array<uint8_t, 16>& stored, const BootIdentity& boot);
