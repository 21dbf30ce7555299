#include "switch_log.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "calendar.h"

namespace {

constexpr const char* EventNames[] = {"on", "off", "sleep", "wake", "missed-off", "mend", "edit", "new"};

// The digits of s at [from, from + count): false unless all are digits.
bool Digits(std::string_view s, size_t from, size_t count, int& value) {
  if (from + count > s.size()) return false;
  value = 0;
  for (size_t i = from; i < from + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    value = value * 10 + (s[i] - '0');
  }
  return true;
}

// The fields of a line, split at its commas: exactly five.
bool Fields(std::string_view line, std::string_view (&fields)[5]) {
  int n = 0;
  size_t start = 0;
  for (size_t i = 0; i <= line.size(); ++i) {
    if (i < line.size() && line[i] != ',') continue;
    if (n == 5) return false;
    fields[n++] = line.substr(start, i - start);
    start = i + 1;
  }
  return n == 5;
}

bool Moment(std::string_view s, int64_t& utc) {
  // 2026-01-05T08:05:09Z
  int year, month, day, hour, minute, second;
  if (s.size() != 20 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':' || s[19] != 'Z')
    return false;
  if (!Digits(s, 0, 4, year) || !Digits(s, 5, 2, month) || !Digits(s, 8, 2, day) || !Digits(s, 11, 2, hour) ||
      !Digits(s, 14, 2, minute) || !Digits(s, 17, 2, second))
    return false;
  if (month < 1 || month > 12 || day < 1 || day > MonthLength(year, month) || hour > 23 || minute > 59 || second > 59)
    return false;
  utc = SecondsAsIfUtc(year, month, day, hour, minute, second);
  return true;
}

bool Offset(std::string_view s, int32_t& minutes) {
  // +01:00
  int hours, mins;
  if (s.size() != 6 || (s[0] != '+' && s[0] != '-') || s[3] != ':') return false;
  if (!Digits(s, 1, 2, hours) || !Digits(s, 4, 2, mins) || hours > 23 || mins > 59) return false;
  minutes = (s[0] == '-' ? -1 : 1) * (hours * 60 + mins);
  return true;
}

// At most 18 digits, so that the value always fits.
bool Integer(std::string_view s, int64_t& value) {
  size_t i = !s.empty() && s[0] == '-' ? 1 : 0;
  if (i == s.size() || s.size() - i > 18) return false;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  value = s[0] == '-' ? -v : v;
  return true;
}

// A decimal with at most four places: 1252.3000, -3.5, 0.
bool Decimal(std::string_view s, double& value) {
  if (s.empty() || s.size() > 30) return false;
  char text[32];
  size_t dots = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    bool sign = i == 0 && c == '-';
    if (c == '.') ++dots;
    if (!sign && c != '.' && (c < '0' || c > '9')) return false;
    text[i] = c;
  }
  text[s.size()] = 0;
  if (dots > 1 || s.back() == '.' || s.front() == '.') return false;
  size_t point = s.find('.');
  if (point != std::string_view::npos && s.size() - point > 5) return false;
  value = std::strtod(text, nullptr);
  return std::isfinite(value);
}

// Whether bytes that are no entry could be the first bytes of one: every
// field before the last whole and right, the last the start of one. A power
// cut in an append leaves such a line.
bool StartOfALine(std::string_view s) {
  constexpr std::string_view Shape = "dddd-dd-ddTdd:dd:ddZ,sdd:dd,";
  size_t i = 0;
  for (; i < s.size() && i < Shape.size(); ++i) {
    char want = Shape[i], c = s[i];
    bool fits = want == 'd' ? (c >= '0' && c <= '9') : want == 's' ? (c == '+' || c == '-') : c == want;
    if (!fits) return false;
  }
  // The moment and the offset, where whole, are real ones.
  int64_t utc = 0;
  int32_t minutes = 0;
  if ((i > 20 && !Moment(s.substr(0, 20), utc)) || (i > 27 && !Offset(s.substr(21, 6), minutes))) return false;
  std::string_view rest = s.substr(i);
  if (rest.empty()) return true;
  size_t comma = rest.find(',');
  std::string_view event = rest.substr(0, comma);
  bool known = false;
  for (std::string_view name : EventNames)
    if (comma == std::string_view::npos ? name.substr(0, event.size()) == event : name == event) known = true;
  if (!known || comma == std::string_view::npos) return known;
  // The seconds and the total: an optional sign, digits, in the total a
  // point and up to four places; the total may be cut anywhere.
  rest.remove_prefix(comma + 1);
  comma = rest.find(',');
  std::string_view seconds = rest.substr(0, comma);
  for (size_t k = 0; k < seconds.size(); ++k)
    if (!(seconds[k] >= '0' && seconds[k] <= '9') && !(k == 0 && seconds[k] == '-')) return false;
  if (comma == std::string_view::npos) return true;
  if (seconds.empty() || seconds == "-") return false;
  std::string_view total = rest.substr(comma + 1);
  size_t point = total.find('.');
  for (size_t k = 0; k < total.size(); ++k) {
    char c = total[k];
    if (!(c >= '0' && c <= '9') && !(k == 0 && c == '-') && !(k == point && k > 0)) return false;
  }
  // A total with all its places was not cut.
  return point == std::string_view::npos || total.size() - point < 5;
}

// The total of a line with its four places, as every line is written.
bool FourPlaces(std::string_view line) {
  size_t point = line.rfind('.');
  return point != std::string_view::npos && line.size() - point == 5 && line.find(',', point) == std::string_view::npos;
}

// Far beyond any count: a line that says more is no line the programs wrote
// of a real computer, and sums of such numbers could not be held.
constexpr double MostHours = 1e12;
constexpr int64_t MostSeconds = 3600'000'000'000'000;

}  // namespace

std::string_view LogEventName(LogEvent event) { return EventNames[static_cast<int>(event)]; }

double LogTotal(Real6 total) { return std::round(Real6ToDouble(total) * 10000) / 10000; }

Text FormatLogLine(const LogEntry& e) {
  int64_t days = e.Utc >= 0 ? e.Utc / 86400 : (e.Utc - 86399) / 86400;
  int64_t second = e.Utc - days * 86400;
  int64_t year = 0;
  int month = 0, day = 0;
  CivilFromDays(days, year, month, day);
  int32_t offset = e.OffsetMinutes < 0 ? -e.OffsetMinutes : e.OffsetMinutes;
  char line[96];
  std::snprintf(line, sizeof line, "%04lld-%02d-%02dT%02lld:%02lld:%02lldZ,%c%02d:%02d,%s,%lld,%.4f\n",
                static_cast<long long>(year), month, day, static_cast<long long>(second / 3600),
                static_cast<long long>(second / 60 % 60), static_cast<long long>(second % 60),
                e.OffsetMinutes < 0 ? '-' : '+', static_cast<int>(offset / 60), static_cast<int>(offset % 60),
                EventNames[static_cast<int>(e.Event)], static_cast<long long>(e.Seconds), e.TotalHours);
  return Text(line);
}

bool ParseLogLine(std::string_view line, LogEntry& entry) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // a line a spreadsheet wrote back
  std::string_view f[5];
  if (!Fields(line, f)) return false;
  LogEntry e;
  if (!Moment(f[0], e.Utc) || !Offset(f[1], e.OffsetMinutes)) return false;
  bool known = false;
  for (int i = 0; i < 8; ++i)
    if (f[2] == EventNames[i]) {
      e.Event = static_cast<LogEvent>(i);
      known = true;
    }
  if (!known || !Integer(f[3], e.Seconds) || !Decimal(f[4], e.TotalHours)) return false;
  entry = e;
  return true;
}

LogLine ReadLogLine(std::string_view line, bool ended, LogEntry& entry) {
  std::string_view bare = line;
  if (!bare.empty() && bare.back() == '\r') bare.remove_suffix(1);
  std::string_view header = LogHeader.substr(0, LogHeader.size() - 1);
  if (bare.empty()) return ended ? LogLine::Blank : LogLine::Cut;
  if (bare == header) return LogLine::Header;
  LogEntry e;
  if (ParseLogLine(bare, e)) {
    if (!(std::fabs(e.TotalHours) < MostHours) || std::llabs(e.Seconds) >= MostSeconds) return LogLine::Damaged;
    if (!ended && !FourPlaces(bare)) return LogLine::Cut;
    entry = e;
    return LogLine::Entry;
  }
  bool begun = header.substr(0, bare.size()) == bare || StartOfALine(bare);
  return begun ? LogLine::Cut : LogLine::Damaged;
}

int64_t LogUnits(double hours) { return std::llround(hours * LogUnitsPerHour); }

int64_t LogUnitsOfSeconds(int64_t seconds) {
  // 3600 s are 10000 units: seconds * 25 / 9, to the nearest, a half away from zero.
  __int128 twice = static_cast<__int128>(seconds) * 50;
  __int128 units = twice >= 0 ? (twice + 9) / 18 : -((-twice + 9) / 18);
  return static_cast<int64_t>(units);
}
