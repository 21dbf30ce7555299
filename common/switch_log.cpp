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

bool Integer(std::string_view s, int64_t& value) {
  if (s.empty() || s.size() > 19) return false;
  size_t i = s[0] == '-' ? 1 : 0;
  if (i == s.size()) return false;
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
  value = std::strtod(text, nullptr);
  return std::isfinite(value);
}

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
