// The system's clock and this boot on Windows: the local date and time by
// the zone's rules, the zone's offset of a moment, the setting of the
// clock, and the boot told apart by the kernel's start.

#include <windows.h>

#include "calendar.h"
#include "local_time.h"
#include "system_clock.h"

namespace {

constexpr int64_t FileTimeUnitsPerSecond = 10000000;
constexpr int64_t SecondsFrom1601To1970 = 11644473600;

int64_t FileTimeUnits(const FILETIME& time) {
  return static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

FILETIME FileTimeOf(int64_t units) {
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(units);
  time.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(units) >> 32);
  return time;
}

// The local time of a UTC moment by the zone's rules, and how many minutes
// local time is then ahead of UTC.
bool LocalTimeAt(const FILETIME& utc, SYSTEMTIME& local, int32_t& offsetMinutes) {
  SYSTEMTIME utcTime;
  FILETIME localFile;
  if (!FileTimeToSystemTime(&utc, &utcTime) || !SystemTimeToTzSpecificLocalTime(nullptr, &utcTime, &local) ||
      !SystemTimeToFileTime(&local, &localFile))
    return false;
  offsetMinutes = static_cast<int32_t>((FileTimeUnits(localFile) - FileTimeUnits(utc)) / (60 * FileTimeUnitsPerSecond));
  return true;
}

bool SetClockFields(const SYSTEMTIME& local) {
  return SetLocalTime(&local) != 0;  // refused without the right to set the clock
}

}  // namespace

// One reading of the clock, in UTC, gives the local date and time and the
// offset together, by the same rules as UtcOffsetAt.
void ReadClock(ClockValues& clock) {
  FILETIME utc;
  GetSystemTimeAsFileTime(&utc);
  SYSTEMTIME local{};
  int32_t offset = 0;
  if (!LocalTimeAt(utc, local, offset)) GetLocalTime(&local);
  clock.Year = local.wYear;
  clock.Month = local.wMonth;
  clock.Day = local.wDay;
  clock.DayOfWeek = local.wDayOfWeek;
  clock.Hour = local.wHour;
  clock.Minute = local.wMinute;
  clock.Second = local.wSecond;
  clock.Hundredths = static_cast<uint16_t>(local.wMilliseconds / 10);
  clock.UtcOffsetMinutes = offset;
}

// Windows names no boot. Its kernel keeps the moment it started, moved
// with every setting of the clock since, and the sum of those moves: the
// one less the other is the start by the clock as it was at the boot, which
// no later setting changes. With the time since the boot (sleep included,
// which only grows within a boot) it tells a boot from the next: the same
// start within two minutes, and no less time since it than when it was
// stored. A clock reset to the same moment at every boot (a flat battery)
// still starts a new boot with less time behind it than the last look of
// the one before, which the heartbeat refreshes every minute. The moment
// as the kernel keeps it is the boot's start by the clock as it is now.
namespace {
constexpr uint8_t BootMark[2] = {'W', 'B'};
constexpr int64_t SameBootSeconds = 120;

// The kernel's time of day, as NtQuerySystemInformation gives it (its
// class 3); the two biases since Windows 7.
struct KernelTimeOfDay {
  LARGE_INTEGER BootTime, CurrentTime, TimeZoneBias;
  ULONG TimeZoneId, Reserved;
  ULONGLONG BootTimeBias, SleepTimeBias;
};
using QuerySystemInformation = LONG(WINAPI*)(int, void*, ULONG, ULONG*);

void PutBytes(std::array<uint8_t, 16>& id, int at, int count, uint64_t value) {
  for (int i = 0; i < count; ++i) id[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t GetBytes(const std::array<uint8_t, 16>& id, int at, int count) {
  uint64_t value = 0;
  for (int i = 0; i < count; ++i) value |= uint64_t{id[at + i]} << (8 * i);
  return value;
}
}  // namespace

BootIdentity ReadBootIdentity() {
  BootIdentity boot;
  uint64_t sinceBoot = GetTickCount64() / 1000;
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  auto query = ntdll ? reinterpret_cast<QuerySystemInformation>(
                           reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "NtQuerySystemInformation")))
                     : nullptr;
  KernelTimeOfDay day{};
  ULONG length = 0;
  if (!query || query(3, &day, sizeof day, &length) != 0 || length < sizeof day) return boot;  // not Known
  auto seconds = [](int64_t units) {
    return units / static_cast<int64_t>(FileTimeUnitsPerSecond) - SecondsFrom1601To1970;
  };
  boot.StartUtc = seconds(day.BootTime.QuadPart);  // by the clock as it is now
  int64_t start = seconds(day.BootTime.QuadPart - static_cast<int64_t>(day.BootTimeBias));
  PutBytes(boot.Id, 0, 8, static_cast<uint64_t>(start));
  PutBytes(boot.Id, 8, 6, sinceBoot);
  boot.Id[14] = BootMark[0];
  boot.Id[15] = BootMark[1];
  boot.Known = true;
  return boot;
}

bool IsThisBoot(const std::array<uint8_t, 16>& stored, const BootIdentity& boot) {
  if (!boot.Known || stored[14] != BootMark[0] || stored[15] != BootMark[1]) return false;
  int64_t apart = static_cast<int64_t>(GetBytes(stored, 0, 8)) - static_cast<int64_t>(GetBytes(boot.Id, 0, 8));
  return apart >= -SameBootSeconds && apart <= SameBootSeconds && GetBytes(stored, 8, 6) <= GetBytes(boot.Id, 8, 6);
}

int32_t UtcOffsetAt(int64_t utcSeconds) {
  // The system's dates run from 1601; a moment before it, or after 9999,
  // takes the rules of the nearest day within.
  constexpr int64_t First = -SecondsFrom1601To1970 + 86400;
  constexpr int64_t Last = 253402300799 - 86400;  // 9999-12-30 23:59:59
  int64_t seconds = utcSeconds < First ? First : utcSeconds > Last ? Last : utcSeconds;
  FILETIME utc = FileTimeOf((seconds + SecondsFrom1601To1970) * FileTimeUnitsPerSecond);
  SYSTEMTIME local;
  int32_t offset = 0;
  return LocalTimeAt(utc, local, offset) ? offset : 0;
}

// The system keeps its clock for a date outside 1980 to 2099 or a day beyond
// its month, and for a time beyond 23:59:59.99, as the programs expect.
bool SetDate(uint16_t year, uint16_t month, uint16_t day) {
  if (!ClockTakesDate(year, month, day)) return false;
  SYSTEMTIME local;
  GetLocalTime(&local);
  local.wYear = year;
  local.wMonth = month;
  local.wDay = day;
  return SetClockFields(local);
}

bool SetTime(uint16_t hour, uint16_t minute, uint16_t second, uint16_t hundredths) {
  if (!ClockTakesTime(hour, minute, second, hundredths)) return false;
  SYSTEMTIME local;
  GetLocalTime(&local);
  local.wHour = hour;
  local.wMinute = minute;
  local.wSecond = second;
  local.wMilliseconds = static_cast<WORD>(hundredths * 10);
  return SetClockFields(local);
}
