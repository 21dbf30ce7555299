// A clock read just before midnight: the first reading of CLOCK_REALTIME
// gives 23:59:59.999 (one millisecond before HOURS_SHIM_MIDNIGHT, in seconds
// since 1970), every later one a few hundredths past midnight, the next
// day. The other clocks are the system's. It takes the place of faketime:
// with it no run sees this machine's real time.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <time.h>

int clock_gettime(clockid_t clock, struct timespec* now) {
  static int readings;
  static int (*real)(clockid_t, struct timespec*);
  if (!real) real = (int (*)(clockid_t, struct timespec*))dlsym(RTLD_NEXT, "clock_gettime");
  if (clock != CLOCK_REALTIME) return real(clock, now);
  const char* midnight = getenv("HOURS_SHIM_MIDNIGHT");
  time_t at = midnight ? (time_t)atoll(midnight) : 0;
  if (readings++ == 0) {
    now->tv_sec = at - 1;
    now->tv_nsec = 999000000L;
  } else {
    now->tv_sec = at;
    now->tv_nsec = (readings < 90 ? readings : 90) * 10000000L;
  }
  return 0;
}
