// The system's clock and this boot on Linux: the local date and time, the
// zone's offset of a moment, the setting of the clock, and the kernel's
// identity of this boot.

#include <fcntl.h>
#include <unistd.h>

#include <ctime>

#include "calendar.h"
#include "local_time.h"
#include "system_clock.h"

namespace {

void ReadNow(tm& local, long& nanoseconds) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  localtime_r(&now.tv_sec, &local);
  nanoseconds = now.tv_nsec;
}

// Sets the system clock to a local time; a refusal (no permission) is ignored.
bool SetClock(tm& local, long nanoseconds) {
  local.tm_isdst = -1;
  time_t seconds = mktime(&local);
  if (seconds == static_cast<time_t>(-1)) return false;
  timespec value{seconds, nanoseconds};
  return clock_settime(CLOCK_REALTIME, &value) == 0;  // EPERM without the right to set it
}

}  // namespace

// One reading gives the date and the time, so that a run at midnight never
// pairs the date of one day with the time of the next.
void ReadClock(ClockValues& clock) {
  tm local{};
  long nanoseconds = 0;
  ReadNow(local, nanoseconds);
  clock.Year = static_cast<uint16_t>(local.tm_year + 1900);
  clock.Month = static_cast<uint16_t>(local.tm_mon + 1);
  clock.Day = static_cast<uint16_t>(local.tm_mday);
  clock.DayOfWeek = static_cast<uint16_t>(local.tm_wday);
  clock.Hour = static_cast<uint16_t>(local.tm_hour);
  clock.Minute = static_cast<uint16_t>(local.tm_min);
  clock.Second = static_cast<uint16_t>(local.tm_sec < 60 ? local.tm_sec : 59);  // a leap second
  clock.Hundredths = static_cast<uint16_t>(nanoseconds / 10000000L);
  clock.UtcOffsetMinutes = static_cast<int32_t>(local.tm_gmtoff / 60);
}

// The kernel's identity of this boot (a UUID in text, made afresh at every
// boot), and its start: the clock less the time since the boot, sleep
// included.
BootIdentity ReadBootIdentity() {
  BootIdentity boot;
  int fd = open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char text[64] = {};
    ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    int digits = 0;
    for (ssize_t i = 0; i < n && digits < 32; ++i) {
      char c = text[i];
      int value = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
      if (value < 0) continue;
      boot.Id[digits / 2] = static_cast<uint8_t>(boot.Id[digits / 2] << 4 | value);
      ++digits;
    }
    boot.Known = digits == 32;
  }
  timespec now{}, since{};
  clock_gettime(CLOCK_REALTIME, &now);
  clock_gettime(CLOCK_BOOTTIME, &since);
  boot.StartUtc = static_cast<int64_t>(now.tv_sec) - static_cast<int64_t>(since.tv_sec);
  return boot;
}

bool IsThisBoot(const std::array<uint8_t, 16>& stored, const BootIdentity& boot) {
  return boot.Known && stored == boot.Id;
}

int32_t UtcOffsetAt(int64_t utcSeconds) {
  time_t moment = static_cast<time_t>(utcSeconds);
  tm local{};
  if (localtime_r(&moment, &local) == nullptr) return 0;
  return static_cast<int32_t>(local.tm_gmtoff / 60);
}

// The system keeps its clock for a date outside 1980 to 2099 or a day beyond
// its month, and for a time beyond 23:59:59.99, as the programs expect.
bool SetDate(uint16_t year, uint16_t month, uint16_t day) {
  if (!ClockTakesDate(year, month, day)) return false;
  tm local{};
  long nanoseconds = 0;
  ReadNow(local, nanoseconds);
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  return SetClock(local, nanoseconds);
}

bool SetTime(uint16_t hour, uint16_t minute, uint16_t second, uint16_t hundredths) {
  if (!ClockTakesTime(hour, minute, second, hundredths)) return false;
  tm local{};
  long nanoseconds = 0;
  ReadNow(local, nanoseconds);
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  return SetClock(local, hundredths * 10000000L);
}
