// ElapsedHours under the retry rule, for any stored stamp (every signed
// 16-bit field) and any clock of the clock's range, with the keys of the
// clock check taken from the input. The walk must end; a result that comes
// back is never negative, leaves the record's date on the clock's, and, when
// the clock check was never asked, equals the hours of the walk counted here
// in another way (the steps until the stored date is a date of the calendar,
// then the days between two dates). The clock check sets only dates and
// times the system accepts, and Y ends with code 1.
//
// Input: the stamp (12 bytes: Hour Minute Second Day Month Year), a byte
// that chooses a year near the clock's (all but 7 in its low bits), the clock
// (7 bytes), then the keys.

#include <cmath>

#include "fuzz_support.h"
#include "onoff.h"

namespace {

const int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// The Gregorian calendar: every fourth year, but of the centuries only every fourth.
bool IsLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

bool IsDate(int64_t d, int64_t m, int64_t y) {
  return m >= 1 && m <= 12 && d >= 1 && d <= Days[m - 1] + (m == 2 && IsLeap(y) ? 1 : 0);
}

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

int64_t Ordinal(int64_t d, int64_t m, int64_t y) {
  // Leap years in [0, y), counted below 0 as negative.
  int64_t leapYearsBefore = FloorDiv(y + 3, 4) - FloorDiv(y + 99, 100) + FloorDiv(y + 399, 400);
  int64_t beforeMonth = (m > 2 && IsLeap(y)) ? 1 : 0;
  for (int i = 1; i < m; ++i) beforeMonth += Days[i - 1];
  return 365 * y + leapYearsBefore + beforeMonth + d;
}

// The steps from a stored date not after the clock's to the clock's date.
int64_t Steps(int64_t d, int64_t m, int64_t y, int64_t cd, int64_t cm, int64_t cy) {
  int64_t steps = 0;
  while (!(d == cd && m == cm && y == cy) && !IsDate(d, m, y)) {
    ++steps;
    ++d;
    if (d == 29 && m == 2 && IsLeap(y)) continue;
    if (m < 1 || m > 12 || d > Days[m - 1]) {
      d = 1;
      if (++m > 12) {
        m = 1;
        ++y;
      }
    }
  }
  return steps + Ordinal(cd, cm, cy) - Ordinal(d, m, y);
}

struct Run {
  Real6 Result;
  bool Returned = false;
};
Run Last;

void CallElapsed() {
  Last.Result = ElapsedHoursConfirmed();
  Last.Returned = true;
}

[[noreturn]] void Fail(const char* what, const HoursRecord& stored, double want) {
  std::fprintf(stderr,
               "ElapsedHours: %s; stamp %d:%d:%d %d-%d-%d, clock %u-%u-%u %u:%u:%u, result %.17g, model %.17g\n", what,
               stored.Hour, stored.Minute, stored.Second, stored.Month, stored.Day, stored.Year, Onoff.Clock.Month,
               Onoff.Clock.Day, Onoff.Clock.Year, Onoff.Clock.Hour, Onoff.Clock.Minute, Onoff.Clock.Second,
               Real6ToDouble(Last.Result), want);
  std::fprintf(stderr, "transcript:\n%s\n", PrintableTranscript().c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Reader in{data, size};
  HoursRecord stored;
  SetStatus(stored, 'a');
  int16_t* fieldsInOrder[] = {&stored.Hour, &stored.Minute, &stored.Second, &stored.Day, &stored.Month, &stored.Year};
  for (int16_t* f : fieldsInOrder) *f = static_cast<int16_t>(in.Word());
  // A stored year far from the clock's costs a walk of millions of days;
  // one input in eight keeps its year as it is, the others get one near.
  if ((in.Byte() & 7) != 7) stored.Year = static_cast<int16_t>(1970 + static_cast<uint16_t>(stored.Year) % 140);
  ResetScript();
  fuzz::ClockFromInput(in);
  QueueKeys(in.Rest());

  Onoff = OnoffState{};
  Onoff.Record = stored;
  ReadClock(Onoff.Clock);
  Last = Run{};
  int code = RunScripted([] {
    // RunScripted starts the program from scratch; here the state is set already.
    CallElapsed();
  });
  const ClockValues& c = Onoff.Clock;

  for (const ClockValues& set : Script.DateSets) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (set.Year < 1980 || set.Year > 2099 || set.Month < 1 || set.Month > 12 || set.Day < 1 ||
        set.Day > days[set.Month - 1] + (set.Month == 2 && set.Year % 4 == 0))
      Fail("the clock check set a date the system refuses", stored, 0);
  }
  for (const ClockValues& set : Script.TimeSets)
    if (set.Hour > 23 || set.Minute > 59 || set.Second > 59 || set.Hundredths > 99)
      Fail("the clock check set a time the system refuses", stored, 0);

  if (!Last.Returned) {
    if (code == 1 && Script.Transcript.find("There must be an error in the \"HOURS.DAT\" file.") == std::string::npos)
      Fail("exit code 1 without its message", stored, 0);
    if (code != 1 && code != 255) Fail("ended with an unexpected code", stored, 0);
    return 0;
  }
  const HoursRecord& r = Onoff.Record;
  if (Last.Result.OutOfRange) Fail("a result with no six-byte form", stored, 0);
  if (Last.Result < Real6FromInt(0)) Fail("a negative result came back", stored, 0);
  if (r.Day != c.Day || r.Month != c.Month || r.Year != c.Year) Fail("the record's date is not the clock's", stored, 0);
  if (r.Hour != stored.Hour || r.Minute != stored.Minute || r.Second != stored.Second)
    Fail("the walk changed the stored time of day", stored, 0);
  if (Script.Transcript.empty()) {
    int64_t steps = Steps(stored.Day, stored.Month, stored.Year, c.Day, c.Month, c.Year);
    if (steps != Onoff.DayCount) Fail("the walk made another number of steps", stored, static_cast<double>(steps));
    double want = (c.Hour + c.Minute / 60.0 + c.Second / 3600.0) -
                  (stored.Hour + stored.Minute / 60.0 + stored.Second / 3600.0) + 24.0 * static_cast<double>(steps);
    double got = Real6ToDouble(Last.Result);
    if (std::fabs(got - want) > 1e-9 * std::fmax(std::fabs(want), 1.0)) Fail("hours off the model", stored, want);
  }
  return 0;
}
