/*
 * Turns the lines of a switch log into hours per day and draws them as text, CSV or JSON.
 * ChooseSpan settles the days, BeginHistory clears the state and lays out the midnights,
 * TakeLogLine takes each line in file order, and EndHistory closes or extends the session still
 * open; only then is DrawHistory of use. HistoryState carries everything between these calls, and
 * the drawing only reads it. Hours are whole units of a ten-thousandth of an hour, so that sums
 * are exact and rounding happens only where a figure is shown. Days are numbered from 1970-01-01,
 * while an index into Days counts from the first day of the span.
 */
#include "history.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "calendar.h"
#include "json_text.h"
#include "local_time.h"

namespace {

// The rounding of a line's seconds and of the two totals it lies between:
// a session's growth and its seconds differ by less than this, or a jump of
// the total came with it.
constexpr int64_t Tolerance = 4;

// Indexed by WeekdayOf, so Monday has to come first.
constexpr const char* Weekdays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

// Sums of the lines of a log that says absurd things saturate rather than wrap.
int64_t Plus(int64_t a, int64_t b) {
  int64_t sum;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  // A sum can overflow only when both numbers have the same sign, so the sign of b alone tells
  // which end was passed.
  return b > 0 ? INT64_MAX : INT64_MIN;
}

// Rounds down, where the language's division rounds toward zero: FloorDiv(-1500, 1000) is -2, not
// -1. Tenths needs this so that its steps are equally wide below and above zero. b must not be 0.
int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// 0 for a Monday: 1970-01-01 was a Thursday.
int64_t WeekdayOf(int64_t day) {
  // Day 0 gives 3, the Thursday. The remainder of a negative number is negative in C++: day -4
  // gives -1, which the next line turns into 6, a Sunday.
  int64_t weekday = (day + 3) % 7;
  return weekday < 0 ? weekday + 7 : weekday;
}
// Also right before 1970: day 0, a Thursday, gives -3, the Monday of its week.
int64_t MondayOf(int64_t day) { return day - WeekdayOf(day); }

HistoryDate DateOf(int64_t day) {
  int64_t year = 0;
  int month = 0, d = 0;
  CivilFromDays(day, year, month, d);
  return HistoryDate{static_cast<int32_t>(year), month, d};
}

// The first day of the month of day, moved by months.
int64_t MonthStart(int64_t day, int64_t months) {
  HistoryDate date = DateOf(day);
  // The month may leave 1 to 12 here and DaysFromCivil is relied on to carry it into the year:
  // March moved by -11 asks for month -8, which is April of the year before.
  return DaysFromCivil(date.Year, date.Month + months, 1);
}

// Goes by the calendar date and the zone's rules, because a local midnight has no fixed distance
// from a UTC one where the offset changes during the year.
int64_t Midnight(int64_t day) {
  HistoryDate date = DateOf(day);
  return LocalMomentUtc(date.Year, date.Month, date.Day, 0, 0, 0);
}

// -1 before the span, DayCount after it, else the day of the moment.
int32_t DayOf(const HistoryState& h, int64_t utc) {
  // Days holds one entry more than DayCount: the last carries only the moment the span ends, so
  // that each day's end is the start of the next entry.
  if (utc < h.Days[0].StartUtc) return -1;
  if (utc >= h.Days[h.DayCount].StartUtc) return h.DayCount;
  int32_t low = 0, high = h.DayCount - 1;
  while (low < high) {
    // The upper middle of the two halves. With low 4 and high 5 it is 5, so either branch shrinks
    // the range; the lower middle would be 4 and low = middle would loop forever.
    int32_t middle = low + (high - low + 1) / 2;
    if (h.Days[middle].StartUtc <= utc)
      low = middle;
    else
      high = middle - 1;
  }
  return low;
}

// units * part / whole, to the nearest.
int64_t Share(int64_t units, int64_t part, int64_t whole) {
  // The product of units and seconds can pass 64 bits, hence the 128-bit type. It is doubled so
  // that half of whole can be added without a fraction.
  __int128 p = static_cast<__int128>(units) * part * 2;
  // Halves go away from zero on both sides: 5 units with part 1 of 2 give (10 + 2) / 4 = 3, and -5
  // units give -3. whole must be positive.
  __int128 q =
      p >= 0 ? (p + whole) / (2 * static_cast<__int128>(whole)) : -((-p + whole) / (2 * static_cast<__int128>(whole)));
  return static_cast<int64_t>(q);
}

// Adds units to a day, or to the sums before and after the span when DayOf gave -1 or DayCount.
// BeforeUnits matters to the drawing: SumUp needs it for the total at the start of the span. Units
// of a running session outside the span are dropped, as they are in no total yet.
void Credit(HistoryState& h, int32_t day, int64_t units, bool running) {
  if (day >= 0 && day < h.DayCount) {
    int64_t& to = running ? h.Days[day].RunningUnits : h.Days[day].Units;
    to = Plus(to, units);
  } else if (!running) {
    int64_t& to = day < 0 ? h.BeforeUnits : h.AfterUnits;
    to = Plus(to, units);
  }
}

// The hours of [from, to) shared between the days by the time in each, so
// that the parts add up to them; a session of no length counts where it ends.
void Spread(HistoryState& h, int64_t from, int64_t to, int64_t units, bool running) {
  // Nothing to share out; a session whose end was not logged comes here with 0 units.
  if (units == 0) return;
  if (to <= from) {
    Credit(h, DayOf(h, to), units, running);
    return;
  }
  // The end is exclusive, hence to - 1: a session that ends exactly at midnight has no time in the
  // day that begins then.
  int32_t first = DayOf(h, from), last = DayOf(h, to - 1);
  // Each day gets the rounded share up to its end less what was given before, so rounding errors
  // never add up. 10 units over three equal days reach 3, 7 and 10, which credits 3, 4 and 3.
  int64_t given = 0;
  for (int32_t day = first; day <= last; ++day) {
    // Day -1 ends where Days[0] starts, so the same expression serves the time before the span.
    // DayCount can only be the last day, which takes the rest without looking at an entry behind
    // the end.
    int64_t share = day == last ? units : Share(units, h.Days[day + 1].StartUtc - from, to - from);
    Credit(h, day, share - given, running);
    given = share;
  }
}

// Units are given only for a jump. The line number is h.Lines, so this must be called while that
// line is being taken.
void AddProblem(HistoryState& h, LineProblem what, int64_t units = 0) {
  if (h.ProblemCount < MaxListedProblems) h.Problems[h.ProblemCount] = HistoryProblem{h.Lines, what, units};
  // Counts on past the capacity of the list. Readers therefore have to limit their loop to
  // MaxListedProblems, and can tell how many were left out.
  ++h.ProblemCount;
}

// Books a change of the total that no session explains. On a day of the span it is counted and,
// while there is room, listed; units outside the span go to the sums before or after it, so that
// the total at the start of the span still includes them.
void AddChange(HistoryState& h, int64_t utc, ChangeKind kind, int64_t units, int64_t total) {
  int32_t day = DayOf(h, utc);
  if (day < 0 || day >= h.DayCount) {
    Credit(h, day, units, false);
    return;
  }
  HistoryDay& d = h.Days[day];
  // Kept apart from the day's Units, so that worked hours and changed hours can be shown side by
  // side.
  d.ChangeUnits = Plus(d.ChangeUnits, units);
  ++d.Changes;
  if (h.ChangeCount < MaxListedChanges)
    h.Changes[h.ChangeCount++] = HistoryChange{utc, kind, units, total, h.Lines};
  else
    ++h.ChangesLeftOut;
}

// Books a jump twice: as a change, which keeps the sums right, and as a problem, which is listed
// even when its moment lies outside the span.
void AddJump(HistoryState& h, int64_t utc, int64_t units, int64_t total) {
  AddChange(h, utc, ChangeKind::Jump, units, total);
  AddProblem(h, LineProblem::Jump, units);
}

// Takes a finished or running session into the days it touches: its units through Spread, its
// counts here, and itself into the list. Sessions wholly outside the span leave only their units.
void AddSession(HistoryState& h, const HistorySession& s) {
  bool running = s.End == SessionEnd::Running;
  Spread(h, s.BeginUtc, s.EndUtc, s.Units, running);
  int32_t first = DayOf(h, s.BeginUtc);
  // A session without length touches just the day it begins on; for the others the end is
  // exclusive, as in Spread.
  int32_t last = s.EndUtc > s.BeginUtc ? DayOf(h, s.EndUtc - 1) : first;
  if (last < 0 || first >= h.DayCount) return;
  // Each day touched counts the session, which is right for a row of one day. A row of several
  // days would count it repeatedly, which Begun below prevents.
  for (int32_t day = first < 0 ? 0 : first; day <= last && day < h.DayCount; ++day) ++h.Days[day].Sessions;
  // Marked once, on the first of its days within the span. RowAt adds Sessions of a row's first
  // day and Begun of the later ones: a session over three days of a week then counts once.
  ++h.Days[first < 0 ? 0 : first].Begun;
  // How it ended belongs to the day that holds the moment of the end, here without the - 1: an end
  // exactly at midnight falls on the day that begins then.
  int32_t end = DayOf(h, s.EndUtc);
  if (end >= 0 && end < h.DayCount) {
    if (s.End == SessionEnd::Sleep) ++h.Days[end].Sleeps;
    if (s.End == SessionEnd::MissedOff) ++h.Days[end].Missed;
  }
  if (h.SessionCount < MaxListedSessions)
    h.Sessions[h.SessionCount++] = s;
  else
    ++h.SessionsLeftOut;
}

// The session open when another switch-on or a new pair comes: its
// switch-off was never logged, and its hours, if any, came in some other
// line's total.
void EndNotLogged(HistoryState& h) {
  HistorySession s = h.Opened;
  // With the end at the beginning and no units, the session adds no hours but is still counted and
  // listed.
  s.EndUtc = s.BeginUtc;
  s.End = SessionEnd::NotLogged;
  s.Units = 0;
  AddSession(h, s);
  h.Open = false;
}

// Called only for the three events that open a session, so everything but Wake and New is On.
SessionBegin BeginOf(LogEvent event) {
  return event == LogEvent::Wake  ? SessionBegin::Wake
         : event == LogEvent::New ? SessionBegin::NewPair
                                  : SessionBegin::On;
}

// Called only for the three events that close a session, so everything but Sleep and MissedOff is
// Off.
SessionEnd EndOf(LogEvent event) {
  return event == LogEvent::Sleep       ? SessionEnd::Sleep
         : event == LogEvent::MissedOff ? SessionEnd::MissedOff
                                        : SessionEnd::Off;
}

// Takes one entry into the state. The growth of the total since the last entry is split into what
// the line accounts for and a rest, which becomes a jump; the event then decides whether the
// session opens, closes or is left as it is.
void TakeEntry(HistoryState& h, const LogEntry& e) {
  int64_t total = LogUnits(e.TotalHours);
  int64_t said = LogUnitsOfSeconds(e.Seconds);  // what the line says its session or its edit added
  // Only these events say in Seconds how much they added. For the others the growth of the total
  // is all there is to go by.
  bool closes = e.Event == LogEvent::Off || e.Event == LogEvent::Sleep || e.Event == LogEvent::MissedOff;
  bool says = closes || e.Event == LogEvent::Edit;
  if (!h.Known) {
    // What came before the log is in its first total alone.
    h.Known = true;
    // The first line's own hours are taken off again, so that they show as growth: a switch-off
    // with a total of 110 hours after a session of 2 makes 108 the total before. A first line that
    // says nothing grows by 0.
    h.TotalBefore = h.Total = says ? total - said : total;
    // A log that begins with a switch-off knows of that session too, so knowledge starts at the
    // session's beginning, not at the line.
    h.KnownFromUtc = closes ? e.Utc - e.Seconds : e.Utc;
    h.FirstLineUtc = e.Utc;
    h.BeginsWithPair = e.Event == LogEvent::New;
  } else if (e.Utc < h.LastUtc) {
    // Only noted: the entry is still taken, because its total is needed to measure the growth of
    // the next line.
    AddProblem(h, LineProblem::OutOfOrder);
  }
  ++h.Entries;
  // Set even to an earlier moment, so that the next line is compared with this one and a single
  // step back of the clock is noted once.
  h.LastUtc = e.Utc;
  int64_t growth = total - h.Total;
  // Within the tolerance the growth itself is used, so that the sums meet the logged totals
  // exactly: a growth of 20003 with 20000 said gives 20003 and no jump. A growth of 50000 with
  // 20000 said gives 20000, and the other 30000 become a jump. A difference of exactly 4 still
  // passes.
  int64_t own = says && std::llabs(growth - said) > Tolerance ? said : growth;
  switch (e.Event) {
    case LogEvent::On:
    case LogEvent::Wake:
    case LogEvent::New:
      // Must come before Opened is overwritten below, or the earlier session would vanish from the
      // counts and the list.
      if (h.Open) EndNotLogged(h);
      // A new pair is listed even when it keeps the total, while after a plain switch-on or wake
      // only a difference is worth an entry.
      if (e.Event == LogEvent::New)
        AddChange(h, e.Utc, ChangeKind::NewPair, growth, total);
      else if (growth != 0)
        AddJump(h, e.Utc, growth, total);
      h.Open = true;
      // The end is a placeholder until a closing line, EndNotLogged or EndHistory sets it on a
      // copy.
      h.Opened = HistorySession{e.Utc, e.Utc, BeginOf(e.Event), SessionEnd::Running, 0, h.Lines};
      break;
    case LogEvent::Off:
    case LogEvent::Sleep:
    case LogEvent::MissedOff: {
      // A switch-on after its switch-off (a clock set back) tells nothing
      // of when the session ran: its seconds do.
      HistorySession s;
      s.Begin = h.Open ? h.Opened.Begin : SessionBegin::NotLogged;
      s.BeginUtc = h.Open && h.Opened.BeginUtc <= e.Utc ? h.Opened.BeginUtc : e.Utc - e.Seconds;
      s.EndUtc = e.Utc;
      s.End = EndOf(e.Event);
      s.Units = own;
      // The line the session was opened on, where there is one. PutSessionList merges sessions and
      // changes by this number.
      s.Line = h.Open ? h.Opened.Line : h.Lines;
      // The jump is placed before the session: from 100 hours to 105 with 2 said, it is 3 hours to
      // a total of 103, and the session brings the rest. It is skipped when the line agrees with
      // its total.
      if (own != growth) AddJump(h, e.Utc, growth - own, h.Total + growth - own);
      AddSession(h, s);
      h.Open = false;
      if (e.Event == LogEvent::MissedOff) ++h.MissedInLog;
      break;
    }
    case LogEvent::Edit:
      // Here the order is the other way round: the edit comes first, on the old total, and an
      // unexplained rest follows as a jump that ends at the line's total.
      AddChange(h, e.Utc, ChangeKind::Edit, own, h.Total + own);
      if (own != growth) AddJump(h, e.Utc, growth - own, total);
      break;
    case LogEvent::Mend:
      // The whole growth counts as the mend's, so a mend never leads to a jump.
      AddChange(h, e.Utc, ChangeKind::Mend, growth, total);
      break;
  }
  // Only now, as the growth and the totals of the changes above are worked out from the total of
  // the line before.
  h.Total = total;
}

}  // namespace

// Accepts exactly the form YYYY-MM-DD with a day that exists, from 1970 on. date is written only
// on success, so a caller's value survives a false.
bool ParseHistoryDate(std::string_view s, HistoryDate& date) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  int32_t fields[3] = {0, 0, 0};
  const size_t starts[3] = {0, 5, 8}, lengths[3] = {4, 2, 2};
  for (int f = 0; f < 3; ++f)
    for (size_t i = starts[f]; i < starts[f] + lengths[f]; ++i) {
      // Digits are checked one by one, so signs and blanks are refused; the fixed lengths keep
      // each field far from overflowing.
      if (s[i] < '0' || s[i] > '9') return false;
      fields[f] = fields[f] * 10 + (s[i] - '0');
    }
  // The order matters: year and month are known to be in range before MonthLength is asked for
  // them.
  if (fields[0] < 1970 || fields[1] < 1 || fields[1] > 12 || fields[2] < 1 ||
      fields[2] > MonthLength(fields[0], fields[1]))
    return false;
  date = HistoryDate{fields[0], fields[1], fields[2]};
  return true;
}

int64_t DayNumber(const HistoryDate& date) { return DaysFromCivil(date.Year, date.Month, date.Day); }

// Prepares the state for a new reading. The span should come from ChooseSpan: it has whole weeks
// or months, which the rows count on, and fits into Days, which is filled here without a check.
// LogMissing and DataPath are not touched, and Pair is set by EndHistory.
void BeginHistory(HistoryState& h, HistoryBy by, int64_t firstDay, int32_t dayCount, int64_t nowUtc) {
  h.By = by;
  h.FirstDay = firstDay;
  h.DayCount = dayCount;
  h.NowUtc = nowUtc;
  h.Lines = h.Entries = h.Skipped = 0;
  h.Known = h.BeginsWithPair = h.Open = false;
  h.KnownFromUtc = h.FirstLineUtc = h.TotalBefore = h.Total = h.LastUtc = 0;
  h.MissedInLog = 0;
  h.BeforeUnits = h.AfterUnits = 0;
  h.SessionCount = h.SessionsLeftOut = h.ChangeCount = h.ChangesLeftOut = h.ProblemCount = 0;
  // Each midnight a day after the one before, unless the offset from UTC
  // changed on the way (summer time): then by the zone's rules.
  int64_t midnight = Midnight(firstDay);
  int32_t offset = UtcOffsetAt(midnight);
  // Runs one step past the last day to set the end of the span.
  for (int32_t day = 0; day <= dayCount; ++day) {
    if (day > 0) {
      int64_t next = midnight + 86400;
      int32_t nextOffset = UtcOffsetAt(next);
      // When clocks go forward, next is 1:00 local time, so the zone's rules give a midnight an
      // hour earlier and a day of 82800 seconds. When they go back, next is still 23:00, and the
      // day gets 90000 seconds.
      midnight = nextOffset == offset ? next : Midnight(firstDay + day);
      offset = nextOffset == offset ? offset : UtcOffsetAt(midnight);
    }
    h.Days[day] = HistoryDay{};
    h.Days[day].StartUtc = midnight;
  }
}

// Lines must come in the order of the file, since each entry is measured against the total of the
// one before.
void TakeLogLine(HistoryState& h, std::string_view line, bool ended) {
  // Counts headers, blank and unreadable lines too, so that the numbers in problems and sessions
  // are those of the file.
  ++h.Lines;
  LogEntry entry;
  switch (ReadLogLine(line, ended, entry)) {
    case LogLine::Entry:
      TakeEntry(h, entry);
      return;
    case LogLine::Header:
    case LogLine::Blank:
      return;
    case LogLine::Cut:
      // A line passed over leaves the total as it was. If it had changed the total, the growth
      // turns up at the next readable line, where it may show as a jump.
      ++h.Skipped;
      AddProblem(h, LineProblem::Cut);
      return;
    case LogLine::Damaged:
      ++h.Skipped;
      AddProblem(h, LineProblem::Damaged);
      return;
  }
}

// To be called once, after the last line. It settles a session that is still open with the help of
// the pair and the current time.
void EndHistory(HistoryState& h, const HistoryPair& pair) {
  h.Pair = pair;
  if (!h.Open) return;
  // A pair that was shut off meanwhile says the switch-off's line is missing.
  if (pair.Read && !pair.Running) {
    EndNotLogged(h);
    return;
  }
  HistorySession s = h.Opened;
  // A clock that is now behind the switch-on gives a session of no length rather than a negative
  // one.
  s.EndUtc = h.NowUtc > s.BeginUtc ? h.NowUtc : s.BeginUtc;
  // These are the hours since the switch-on, not from any total: through AddSession they go into
  // RunningUnits and stay out of the sums that have to meet the log. A pair that could not be read
  // also ends up here.
  s.Units = LogUnitsOfSeconds(s.EndUtc - s.BeginUtc);
  s.End = SessionEnd::Running;
  AddSession(h, s);
}

// Settles the days to show. On false the reason is in problem and span is left unchanged. Either
// date may be missing: the end is then today, and the start follows from the end.
bool ChooseSpan(HistoryBy by, const HistoryDate* since, const HistoryDate* until, const HistoryDate& today,
                HistorySpan& span, Text& problem) {
  // An end given by the person also moves the default start, so that the usual length is shown up
  // to that day.
  int64_t last = DayNumber(until ? *until : today);
  int64_t first = 0;
  if (since) {
    first = DayNumber(*since);
  } else if (by == HistoryBy::Day) {
    first = last - 13;  // two weeks
  } else if (by == HistoryBy::Week) {
    // Twelve weeks back and the week of the last day itself make 13 rows.
    first = MondayOf(last) - 12 * 7;  // a quarter
  } else {
    // Eleven months back and the month of the last day itself make 12 rows.
    first = MonthStart(last, -11);  // a year
  }
  // Checked before the span is widened, on the dates as they were given: two days in the wrong
  // order within one month would otherwise pass as that month.
  if (first > last) {
    char text[120];
    HistoryDate a = DateOf(first), b = DateOf(last);
    std::snprintf(text, sizeof text, "--since %04d-%02d-%02d is after %s %04d-%02d-%02d: no day to show", a.Year,
                  a.Month, a.Day, until ? "--until" : "today,", b.Year, b.Month, b.Day);
    problem = Text(text);
    return false;
  }
  // Whole weeks from Monday to Sunday, so that no row stands for a part of one. The end may then
  // lie after today.
  if (by == HistoryBy::Week) {
    first = MondayOf(first);
    last = MondayOf(last) + 6;
  } else if (by == HistoryBy::Month) {
    first = MonthStart(first, 0);
    // The day before the next month begins, which needs no month lengths.
    last = MonthStart(last, 1) - 1;
  }
  // Checked after the widening, because BeginHistory fills an entry for each of these days. It
  // also makes the narrowing to 32 bits below harmless.
  if (last - first + 1 > MaxHistoryDays) {
    char text[120];
    std::snprintf(text, sizeof text, "a history of at most %d days (100 years) is shown", MaxHistoryDays);
    problem = Text(text);
    return false;
  }
  span = HistorySpan{first, static_cast<int32_t>(last - first + 1)};
  return true;
}

// --- the drawing ---

namespace {

// Appends a piece whole or not at all. A shorter piece may still fit after one was dropped, so
// Full is what tells that the output is incomplete.
void Put(HistoryOutput& out, std::string_view text) {
  if (out.Length + static_cast<int64_t>(text.size()) > HistoryOutput::Capacity) {
    out.Full = true;
    return;
  }
  for (char c : text) out.Chars[out.Length++] = c;
}

// Declared apart from its body because GCC takes the attribute in this place only on a
// declaration. It makes the compiler check the arguments against the format.
void PutF(HistoryOutput& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void PutF(HistoryOutput& out, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // vsnprintf returns the length the whole text would have had, so a longer piece is limited to
  // the 511 characters that were stored.
  if (n > 0) Put(out, std::string_view(text, n < static_cast<int>(sizeof text) ? n : sizeof text - 1));
}

// The tenths of a total as shown: 1262.3 for 1262.2500 (a half up).
int64_t Tenths(int64_t units) { return FloorDiv(Plus(units, 500), 1000); }

// A short text returned by value. It lives until the end of the statement that uses it, so several
// of them can be arguments of one PutF without sharing a buffer.
struct Figure {
  char Chars[48];
};

Figure TenthsText(int64_t tenths, bool sign = false) {
  Figure f;
  // Negated as an unsigned number, since the smallest 64-bit value, which a saturated sum can
  // reach, has no positive counterpart.
  uint64_t magnitude = tenths < 0 ? 0 - static_cast<uint64_t>(tenths) : static_cast<uint64_t>(tenths);
  std::snprintf(f.Chars, sizeof f.Chars, "%s%llu.%llu",
                tenths < 0 ? "-"
                : sign     ? "+"
                           : "",
                static_cast<unsigned long long>(magnitude / 10), static_cast<unsigned long long>(magnitude % 10));
  return f;
}

// A value of its own to the tenth, for a session or a change.
Figure RoundedText(int64_t units, bool sign = false) {
  // Halves go away from zero, so a change and its reverse show the same digits. Tenths differs
  // there: -500 units are 0.0 by Tenths and -0.1 here.
  int64_t tenths = units >= 0 ? (units + 500) / 1000 : -((-units + 500) / 1000);
  return TenthsText(tenths, sign);
}

// Units with their four places, as the log writes a total: 8.4500, -2.0000.
Figure UnitsText(int64_t units) {
  Figure f;
  uint64_t magnitude = units < 0 ? 0 - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
  std::snprintf(f.Chars, sizeof f.Chars, "%s%llu.%04llu", units < 0 ? "-" : "",
                static_cast<unsigned long long>(magnitude / 10000), static_cast<unsigned long long>(magnitude % 10000));
  return f;
}

Figure DateText(int64_t day) {
  Figure f;
  HistoryDate d = DateOf(day);
  std::snprintf(f.Chars, sizeof f.Chars, "%04d-%02d-%02d", d.Year, d.Month, d.Day);
  return f;
}

// 14 characters, the width of the label column in the rows and in the session list.
Figure DayLabel(int64_t day) {
  Figure f;
  HistoryDate d = DateOf(day);
  std::snprintf(f.Chars, sizeof f.Chars, "%s %04d-%02d-%02d", Weekdays[WeekdayOf(day)], d.Year, d.Month, d.Day);
  return f;
}

// The ISO week of a Monday: the week of its Thursday's year.
int WeekNumber(int64_t monday) {
  HistoryDate thursday = DateOf(monday + 3);
  // A Monday on 30 December whose Thursday is 2 January lies in the new year's first week: 1 / 7 +
  // 1 = 1.
  return static_cast<int>((monday + 3 - DaysFromCivil(thursday.Year, 1, 1)) / 7 + 1);
}

struct LocalMoment {
  int64_t Day = 0;  // from 1970-01-01, local
  int Hour = 0, Minute = 0;
};

LocalMoment LocalAt(int64_t utc) {
  ClockValues c = LocalClockAt(utc);
  // Day is the number of the local calendar day, so two moments on one date compare equal whatever
  // their offsets from UTC.
  return LocalMoment{DaysFromCivil(c.Year, c.Month, c.Day), c.Hour, c.Minute};
}

// --- the rows: days, weeks or months ---

struct Row {
  int32_t FirstDay = 0, DayCount = 0;  // indices into the history's days
  int64_t Seconds = 0;
  int64_t Units = 0, ChangeUnits = 0, RunningUnits = 0;
  int32_t Sessions = 0, Sleeps = 0, Missed = 0, Changes = 0;
  bool Known = false;         // the log knew some of it
  bool LogBegins = false;     // the log begins in it
  int64_t OddDaySeconds = 0;  // a day of it that is not 24 hours long
};

// A day counts as known when it ends after the log begins, so the day on which the log begins is
// known although its first hours are not.
bool DayKnown(const HistoryState& h, int32_t day) { return h.Known && h.Days[day + 1].StartUtc > h.KnownFromUtc; }

// The row that begins at day, and where the next begins.
Row RowAt(const HistoryState& h, int32_t day) {
  // Adds up the days of one row. Callers move on by DayCount, which is at least 1 as long as day
  // lies within the span, so their loops come to an end.
  Row row;
  row.FirstDay = day;
  int32_t end = day + 1;
  if (h.By == HistoryBy::Week) end = day + 7;
  if (h.By == HistoryBy::Month) end = static_cast<int32_t>(MonthStart(h.FirstDay + day, 1) - h.FirstDay);
  // Keeps the row within the days that were laid out, whatever span was handed over.
  if (end > h.DayCount) end = h.DayCount;
  row.DayCount = end - day;
  for (int32_t d = day; d < end; ++d) {
    const HistoryDay& x = h.Days[d];
    int64_t seconds = h.Days[d + 1].StartUtc - x.StartUtc;
    row.Seconds += seconds;
    // Only one such day is kept for a row; with two, the later one is noted.
    if (seconds != 86400) row.OddDaySeconds = seconds;
    row.Units = Plus(row.Units, x.Units);
    row.ChangeUnits = Plus(row.ChangeUnits, x.ChangeUnits);
    row.RunningUnits = Plus(row.RunningUnits, x.RunningUnits);
    // A session of several days of the row counts once.
    row.Sessions += d == day ? x.Sessions : x.Begun;
    row.Sleeps += x.Sleeps;
    row.Missed += x.Missed;
    row.Changes += x.Changes;
    row.Known |= DayKnown(h, d);
    // At most one day holds the moment, because each day includes its start and excludes its end.
    row.LogBegins |= h.Known && x.StartUtc <= h.KnownFromUtc && h.KnownFromUtc < h.Days[d + 1].StartUtc;
  }
  return row;
}

// The sums of the span, and the running total as shown that each row's
// figures are the growth of.
struct Sums {
  bool Known = false;
  bool StartsWithLog = false;  // the log begins after the span's start
  int64_t Start = 0, End = 0;  // the total at the span's ends (or where the log begins)
  int64_t Units = 0, ChangeUnits = 0, RunningUnits = 0;
  int32_t Missed = 0, Sleeps = 0;
};

// Adds up the days of the span. Known is false when the log begins only after it; the totals then
// say nothing about these days.
Sums SumUp(const HistoryState& h) {
  Sums s;
  s.Known = h.Known && h.KnownFromUtc < h.Days[h.DayCount].StartUtc;
  s.StartsWithLog = h.Known && h.KnownFromUtc > h.Days[0].StartUtc;
  // What the log did not see, and what it saw before the span, make the total with which the first
  // row starts.
  s.Start = Plus(h.TotalBefore, h.BeforeUnits);
  for (int32_t d = 0; d < h.DayCount; ++d) {
    s.Units = Plus(s.Units, h.Days[d].Units);
    s.ChangeUnits = Plus(s.ChangeUnits, h.Days[d].ChangeUnits);
    s.RunningUnits = Plus(s.RunningUnits, h.Days[d].RunningUnits);
    s.Missed += h.Days[d].Missed;
    s.Sleeps += h.Days[d].Sleeps;
  }
  // The running session is left out, as its hours are in no logged total yet.
  s.End = Plus(Plus(s.Start, s.Units), s.ChangeUnits);
  return s;
}

// The tenths a row shows, as the growth of the running total as shown.
struct Shown {
  int64_t Worked = 0, Changed = 0;
};
// Shows a row as the difference of two rounded totals, so the rows always add up to the growth
// shown below them. From 10.04 hours, two rows of 0.04 each show 0.1 and then 0.0: the totals
// 10.04, 10.08 and 10.12 are shown as 10.0, 10.1 and 10.1. The caller must pass the same
// runningTotal from row to row, beginning with Sums.Start.
Shown ShowRow(const Row& row, int64_t& runningTotal) {
  Shown shown;
  int64_t after = Plus(runningTotal, row.Units);
  shown.Worked = Tenths(after) - Tenths(runningTotal);
  runningTotal = after;
  after = Plus(runningTotal, row.ChangeUnits);
  shown.Changed = Tenths(after) - Tenths(runningTotal);
  runningTotal = after;
  return shown;
}

// Hours a mark of the bar stands for: an hour for days; for weeks and
// months the least that draws the longest row within the bar.
constexpr int BarWidth = 25;
// The running session counts too, as its marks follow in the same bar. A day always gets one hour
// per mark: 25 marks hold even the 25 hours of a day on which the clocks go back.
int64_t BarHours(const HistoryState& h) {
  if (h.By == HistoryBy::Day) return 1;
  int64_t most = 0;
  for (int32_t day = 0; day < h.DayCount;) {
    Row row = RowAt(h, day);
    int64_t units = Plus(row.Units, row.RunningUnits);
    if (units > most) most = units;
    day += row.DayCount;
  }
  // With 60 hours in the longest row, 2 hours a mark reach only 50, so 4 are taken. If even 48 are
  // not enough, PutBar ends the bar with ">".
  for (int64_t hours : {1, 2, 4, 8, 12, 24, 48})
    if (most <= hours * BarWidth * LogUnitsPerHour) return hours;
  return 48;
}

void PutBar(HistoryOutput& out, const Row& row, int64_t barHours) {
  // Zeroed with one place more than the width, so the text is ended wherever the marks stop.
  char bar[BarWidth + 1] = {};
  int n = 0;
  int64_t half = barHours * LogUnitsPerHour / 2;
  // Rounded to the nearest half mark: 8.3 hours at an hour a mark are (83000 + 2500) / 5000 = 17
  // halves, drawn as eight "#" and a "+". Negative units draw nothing.
  int64_t halves = row.Units > 0 ? (row.Units + half / 2) / half : 0;
  // In whole marks only, so a session running for less than half a mark does not show here; the
  // row's notes still tell its hours.
  int64_t running = row.RunningUnits > 0 ? (row.RunningUnits + half) / (2 * half) : 0;
  for (int64_t i = 0; i < halves / 2 && n < BarWidth; ++i) bar[n++] = '#';
  if (halves % 2 && n < BarWidth) bar[n++] = '+';
  for (int64_t i = 0; i < running && n < BarWidth; ++i) bar[n++] = '=';
  // Tells a bar that was cut from one that just fills the width.
  if (n == BarWidth && (halves / 2 + halves % 2 + running) > BarWidth) bar[BarWidth - 1] = '>';
  // Padded to the full width so that the notes line up; DrawText takes off the blanks where no
  // note follows.
  PutF(out, "%-*s", BarWidth, bar);
}

// What a mark of the bar stands for: "# an hour, + half an hour"; shorter
// where the running session's mark is told too, to stay within 79 columns.
void PutLegend(HistoryOutput& out, int64_t hours, bool running) {
  // One hour is the only scale whose half is not a whole number of hours, so it has its own words.
  if (hours == 1)
    Put(out, running ? "# an hour, + half, = running" : "# an hour, + half an hour");
  else if (running)
    PutF(out, "# %lld hours, + %lld, = running", static_cast<long long>(hours), static_cast<long long>(hours / 2));
  else
    PutF(out, "# %lld hours, + %lld hours", static_cast<long long>(hours), static_cast<long long>(hours / 2));
}

// Notes of a row, the weightiest first, as many as fit; "..." says that
// more were left out, which the sessions above and the sums below tell.
struct Notes {
  char Texts[8][48] = {};
  int Count = 0;
};

void Note(Notes& notes, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Note(Notes& notes, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Takes the next slot without a check. PutRowNotes has at most seven notes for a row and there
  // are eight slots; another kind of note has to respect that, and the array ends there as well.
  std::vsnprintf(notes.Texts[notes.Count++], sizeof notes.Texts[0], format, args);
  va_end(args);
}

const char* Plural(int32_t n, const char* one, const char* more) { return n == 1 ? one : more; }

// Collects the notes of a row in order of weight, then writes as many from the front as fit into
// room columns.
void PutRowNotes(HistoryOutput& out, const HistoryState& h, const Row& row, const Shown& shown, int room) {
  Notes notes;
  if (!row.Known) Note(notes, "before the log");
  if (row.RunningUnits > 0) Note(notes, "running %s", RoundedText(row.RunningUnits).Chars);
  if (row.Missed) Note(notes, "%d not recorded", row.Missed);
  if (row.Sleeps) Note(notes, "%d %s", row.Sleeps, Plural(row.Sleeps, "sleep", "sleeps"));
  if (row.Changes) {
    // Looks for a single word that fits all changes of the row. Only 1 matters: several kinds, or
    // none because the list of changes was already full, lead to the neutral "change".
    int kinds = 0;
    ChangeKind kind = ChangeKind::Edit;
    for (int32_t i = 0; i < h.ChangeCount; ++i) {
      int32_t day = DayOf(h, h.Changes[i].Utc);
      if (day < row.FirstDay || day >= row.FirstDay + row.DayCount) continue;
      if (kinds == 0 || h.Changes[i].Kind != kind) ++kinds;
      kind = h.Changes[i].Kind;
    }
    const char* word = kinds != 1                    ? Plural(row.Changes, "change", "changes")
                       : kind == ChangeKind::Edit    ? Plural(row.Changes, "edit", "edits")
                       : kind == ChangeKind::NewPair ? Plural(row.Changes, "new pair", "new pairs")
                       : kind == ChangeKind::Mend    ? Plural(row.Changes, "mend", "mends")
                                                     : Plural(row.Changes, "jump", "jumps");
    char count[16] = "";
    if (row.Changes > 1) std::snprintf(count, sizeof count, "%d ", row.Changes);
    // A change that moves nothing in the figures shown gets no number, such as a mend that left
    // the total alone.
    if (shown.Changed == 0)
      Note(notes, "%s%s", count, word);
    else
      Note(notes, "%s%s %s", count, word, TenthsText(shown.Changed, true).Chars);
  }
  if (row.OddDaySeconds) {
    int64_t s = row.OddDaySeconds;
    const char* a = h.By == HistoryBy::Day ? "" : "a ";
    // 82800 seconds are a "23-hour day"; where the offset moves by half an hour, 84600 seconds are
    // a "23:30-hour day".
    if (s % 3600 == 0)
      Note(notes, "%s%lld-hour day", a, static_cast<long long>(s / 3600));
    else
      Note(notes, "%s%lld:%02lld-hour day", a, static_cast<long long>(s / 3600), static_cast<long long>(s / 60 % 60));
  }
  if (row.LogBegins) Note(notes, "the log begins");
  // ends[k]: the length of the first k notes with their separators.
  int ends[9] = {0};
  for (int i = 0; i < notes.Count; ++i)
    ends[i + 1] = ends[i] + (i ? 2 : 0) + static_cast<int>(std::strlen(notes.Texts[i]));
  // Drops notes from the end until the rest fits. As soon as one is missing, the 5 characters of
  // ", ..." must fit too. The two blanks in front are not counted here, as the caller has already
  // taken them off the room.
  int shownCount = notes.Count;
  while (shownCount > 0 && ends[shownCount] + (shownCount < notes.Count ? 5 : 0) > room) --shownCount;
  for (int i = 0; i < shownCount; ++i) {
    Put(out, i ? ", " : "  ");
    Put(out, notes.Texts[i]);
  }
  if (shownCount < notes.Count) Put(out, shownCount ? ", ..." : "  ...");
}

Figure RowLabel(const HistoryState& h, const Row& row) {
  // For weeks this is a Monday, which WeekNumber needs, because ChooseSpan starts them there.
  int64_t day = h.FirstDay + row.FirstDay;
  if (h.By == HistoryBy::Day) return DayLabel(day);
  Figure f;
  if (h.By == HistoryBy::Week) {
    HistoryDate d = DateOf(day);
    std::snprintf(f.Chars, sizeof f.Chars, "W%02d %04d-%02d-%02d", WeekNumber(day), d.Year, d.Month, d.Day);
  } else {
    HistoryDate d = DateOf(day);
    std::snprintf(f.Chars, sizeof f.Chars, "%04d-%02d", d.Year, d.Month);
  }
  return f;
}

// --- the text ---

void PutWhere(HistoryOutput& out, const HistoryState& h) {
  if (h.DataPath.Empty())
    Put(out, "HOURS.LOG");
  else if (h.DataPath.Cut)
    Put(out, "HOURS.LOG (in a DataPath longer than 255 bytes)");
  else {
    // Nothing is put between the path and the name, so the path has to bring its own separator.
    Put(out, h.DataPath);
    Put(out, "HOURS.LOG");
  }
}

void PutMoment(HistoryOutput& out, int64_t utc) {
  LocalMoment m = LocalAt(utc);
  PutF(out, "%s %02d:%02d", DayLabel(m.Day).Chars, m.Hour, m.Minute);
}

const char* BeginWords(SessionBegin begin) {
  // Every value has its case and there is no default, so a compiler that warns about switches can
  // point here when a value is added.
  switch (begin) {
    case SessionBegin::On:
      return "on";
    case SessionBegin::Wake:
      return "wake";
    case SessionBegin::NewPair:
      return "new pair";
    case SessionBegin::NotLogged:
      break;
  }
  return "on not logged";
}

const char* EndWords(SessionEnd end) {
  switch (end) {
    case SessionEnd::Off:
      return "off";
    case SessionEnd::Sleep:
      return "sleep";
    case SessionEnd::MissedOff:
      return "not recorded";
    case SessionEnd::Running:
      return "running";
    case SessionEnd::NotLogged:
      break;
  }
  return "off not logged";
}

// Sessions and changes in the order of their first lines, each under the
// date it began on, the date shown where it changes.
void PutSessionList(HistoryOutput& out, const HistoryState& h) {
  // Merges two lists that are each in the order of their lines, with s and c as the next entry of
  // each.
  int32_t s = 0, c = 0;
  // No real day, so the first entry always shows its date.
  int64_t lastDay = INT64_MIN;
  if (h.SessionCount == 0 && h.ChangeCount == 0) {
    Put(out, "No session on these days.\n");
    return;
  }
  while (s < h.SessionCount || c < h.ChangeCount) {
    // On the same line the change goes first: a new pair is told before the session it opens, and
    // a jump before the session whose line revealed it.
    bool session = c == h.ChangeCount || (s < h.SessionCount && h.Sessions[s].Line < h.Changes[c].Line);
    int64_t utc = session ? h.Sessions[s].BeginUtc : h.Changes[c].Utc;
    LocalMoment begin = LocalAt(utc);
    PutF(out, "%-14s %02d:%02d", begin.Day == lastDay ? "" : DayLabel(begin.Day).Chars, begin.Hour, begin.Minute);
    lastDay = begin.Day;
    if (session) {
      const HistorySession& x = h.Sessions[s++];
      // Stays a question mark for a session whose end was not logged.
      char end[64] = "?";
      if (x.End == SessionEnd::Running) {
        std::snprintf(end, sizeof end, "now");
      } else if (x.End != SessionEnd::NotLogged) {
        // The end is written as briefly as it stays clear: a time on the same day, with the
        // weekday within the next six days, with month and day in the same year, else the date
        // alone. From the seventh day on a weekday would be ambiguous.
        LocalMoment m = LocalAt(x.EndUtc);
        if (m.Day == begin.Day)
          std::snprintf(end, sizeof end, "%02d:%02d", m.Hour, m.Minute);
        else if (m.Day > begin.Day && m.Day - begin.Day < 7)
          std::snprintf(end, sizeof end, "%s %02d:%02d", Weekdays[WeekdayOf(m.Day)], m.Hour, m.Minute);
        else if (DateOf(m.Day).Year == DateOf(begin.Day).Year)
          std::snprintf(end, sizeof end, "%02d-%02d %02d:%02d", DateOf(m.Day).Month, DateOf(m.Day).Day, m.Hour,
                        m.Minute);
        else
          std::snprintf(end, sizeof end, "%s", DateText(m.Day).Chars);
      }
      char length[48] = "";
      if (x.End != SessionEnd::NotLogged) {
        // A unit is 3/500 of a minute, rounded to the nearest: 84500 units give (253500 + 250) /
        // 500 = 507 minutes, shown as 8 h 27 min.
        int64_t minutes = x.Units >= 0 ? (x.Units * 3 + 250) / 500 : -((-x.Units * 3 + 250) / 500);
        // The sign is written apart, because the remainder of a negative number would put a second
        // minus before the minutes.
        int64_t m = minutes < 0 ? -minutes : minutes;
        std::snprintf(length, sizeof length, "%s%lld h %02lld min", minutes < 0 ? "-" : "",
                      static_cast<long long>(m / 60), static_cast<long long>(m % 60));
      }
      // The words in the column of the chart's notes.
      PutF(out, " - %-11s%13s  %s, %s\n", end, length, BeginWords(x.Begin), EndWords(x.End));
    } else {
      const HistoryChange& x = h.Changes[c++];
      Figure by = RoundedText(x.Units, true), total = RoundedText(x.Total);
      switch (x.Kind) {
        case ChangeKind::Edit:
          PutF(out, " total edited by fix_data: %s hours, to %s\n", by.Chars, total.Chars);
          break;
        case ChangeKind::NewPair:
          if (x.Units == 0)
            PutF(out, " a new pair by new_data, with %s hours\n", total.Chars);
          else
            PutF(out, " a new pair by new_data, with %s hours (%s)\n", total.Chars, by.Chars);
          break;
        case ChangeKind::Mend:
          if (x.Units == 0)
            Put(out, " the pair mended after an interrupted save\n");
          else
            PutF(out, " the pair mended after an interrupted save: %s hours\n", by.Chars);
          break;
        case ChangeKind::Jump:
          PutF(out, " the total jumps by %s hours, to %s: no line says why\n", by.Chars, total.Chars);
          break;
      }
    }
  }
  if (h.SessionsLeftOut || h.ChangesLeftOut)
    PutF(out, "and %d more sessions and %d more changes, not listed\n", h.SessionsLeftOut, h.ChangesLeftOut);
}

void PutProblems(HistoryOutput& out, const HistoryState& h) {
  if (h.ProblemCount == 0) return;
  Put(out, "\nLines of HOURS.LOG passed over or in doubt:\n");
  // ProblemCount may be larger than the list, so the loop must stop at its capacity.
  int32_t listed = h.ProblemCount < MaxListedProblems ? h.ProblemCount : MaxListedProblems;
  for (int32_t i = 0; i < listed; ++i) {
    const HistoryProblem& p = h.Problems[i];
    PutF(out, "  line %d: ", p.Line);
    switch (p.What) {
      case LineProblem::Damaged:
        Put(out, "damaged, passed over\n");
        break;
      case LineProblem::Cut:
        Put(out, "cut short (a power cut as it was written), passed over\n");
        break;
      case LineProblem::OutOfOrder:
        Put(out, "out of order: before the line above (a clock set back?)\n");
        break;
      case LineProblem::Jump:
        PutF(out, "the total jumps by %s hours that no line explains\n", RoundedText(p.Units, true).Chars);
        break;
    }
  }
  if (h.ProblemCount > listed) PutF(out, "  and %d more\n", h.ProblemCount - listed);
}

const char* OnTheRows(const HistoryState& h) {
  return h.By == HistoryBy::Day ? "on these days" : h.By == HistoryBy::Week ? "in these weeks" : "in these months";
}

// Closes the text with the totals. The worked and changed figures are the sums of what the rows
// showed, not rounded anew, so they add up to the growth given in the line above.
void PutSums(HistoryOutput& out, const HistoryState& h, const Sums& sums, int64_t shownWorked, int64_t shownChanged) {
  // The opening lines have already said that the log is missing or empty.
  if (!h.Known) return;
  Put(out, "\n");
  // The log begins after the span: totals would mislead here, so the date it begins on is given
  // instead.
  if (!sums.Known) {
    Put(out, "Nothing is known of these days: the log begins on ");
    PutMoment(out, h.KnownFromUtc);
    Put(out, ".\n");
  } else {
    PutF(out, "Total: %s hours %s, %s at the end: %s more,\n", TenthsText(Tenths(sums.Start)).Chars,
         sums.StartsWithLog ? "as the log begins" : "at the start", TenthsText(Tenths(sums.End)).Chars,
         TenthsText(Tenths(sums.End) - Tenths(sums.Start)).Chars);
    PutF(out, "       %s worked %s and %s changed without a session.\n", TenthsText(shownWorked).Chars, OnTheRows(h),
         TenthsText(shownChanged, true).Chars);
    if (sums.RunningUnits > 0)
      PutF(out, "       The running session has %s hours so far, not in the total yet.\n",
           RoundedText(sums.RunningUnits).Chars);
  }
  char days[32] = "no switch-off", log[32] = "none";
  if (sums.Missed)
    std::snprintf(days, sizeof days, "%d %s", sums.Missed, Plural(sums.Missed, "switch-off", "switch-offs"));
  if (h.MissedInLog) std::snprintf(log, sizeof log, "%d", h.MissedInLog);
  PutF(out, "Not recorded: %s %s, %s in the whole log.\n", days, OnTheRows(h), log);
  if (!h.Pair.Read) {
    // Compared in exact units, so a difference too small to alter the tenths is still told apart
    // from agreement.
    Put(out, "HOURS.DAT holds no record to compare.\n");
  } else if (h.Pair.Units == h.Total) {
    PutF(out, "HOURS.DAT: %s hours, as the log's last line.\n", TenthsText(Tenths(h.Pair.Units)).Chars);
  } else {
    // Written as an amount without a sign, as "more" or "less" carries the direction.
    int64_t more = h.Pair.Units - h.Total;
    PutF(out, "HOURS.DAT: %s hours, %s %s than the log's last line.\n", TenthsText(Tenths(h.Pair.Units)).Chars,
         RoundedText(more < 0 ? -more : more).Chars, more > 0 ? "more" : "less");
  }
}

// Draws in a fixed order: where the log is and since when, the sessions for a history by days, the
// rows with their bars, then problems and sums. The sums come last because they need the figures
// gathered from the rows.
void DrawText(const HistoryState& h, HistoryOutput& out) {
  if (h.LogMissing) {
    Put(out, "No ");
    PutWhere(out, h);
    Put(out, " yet: no switch has been logged.\n");
  } else if (!h.Known) {
    PutWhere(out, h);
    Put(out, " holds no switch yet.\n");
  } else {
    PutWhere(out, h);
    PutF(out, " holds %d %s since ", h.Entries, Plural(h.Entries, "entry", "entries"));
    PutMoment(out, h.KnownFromUtc);
    if (h.BeginsWithPair)
      Put(out, ",\nwhen the pair was made.\n");
    else
      PutF(out, ";\nbefore then the pair had %s hours, known from the total alone.\n",
           TenthsText(Tenths(h.TotalBefore)).Chars);
  }
  Put(out, "\n");
  if (h.By == HistoryBy::Day) {
    PutSessionList(out, h);
    Put(out, "\n");
  }
  // The span and the legend of the bars, over them.
  int64_t first = h.FirstDay, last = h.FirstDay + h.DayCount - 1;
  if (h.By == HistoryBy::Month) {
    HistoryDate a = DateOf(first), b = DateOf(last);
    PutF(out, "Months %04d-%02d to %04d-%02d, local time: ", a.Year, a.Month, b.Year, b.Month);
  } else {
    PutF(out, "%s %s to %s, local time: ", h.By == HistoryBy::Day ? "Days" : "Weeks", DayLabel(first).Chars,
         DayLabel(last).Chars);
  }
  int64_t barHours = BarHours(h);
  // Needed before the first row: the legend depends on whether a session is running, and the rows
  // start from its Start.
  Sums sums = SumUp(h);
  PutLegend(out, barHours, sums.RunningUnits > 0);
  Put(out, "\n");
  int64_t runningTotal = sums.Start;
  int64_t shownWorked = 0, shownChanged = 0;
  for (int32_t day = 0; day < h.DayCount;) {
    Row row = RowAt(h, day);
    day += row.DayCount;
    Shown shown = ShowRow(row, runningTotal);
    shownWorked += shown.Worked;
    shownChanged += shown.Changed;
    // The label, the figure, the bar, then the notes; no blank at the end.
    int start = out.Length;
    // A dash, not 0.0, for days before the log: nothing is known of them.
    PutF(out, "%-14s %6s ", RowLabel(h, row).Chars, row.Known ? TenthsText(shown.Worked).Chars : "-");
    PutBar(out, row, barHours);
    // Within 79 columns: a console wraps a row of 80 before its line end.
    PutRowNotes(out, h, row, shown, 79 - (14 + 1 + 6 + 1 + BarWidth + 2));
    while (out.Length > start && out.Chars[out.Length - 1] == ' ') --out.Length;
    Put(out, "\n");
  }
  PutProblems(out, h);
  PutSums(out, h, sums, shownWorked, shownChanged);
}

// --- CSV and JSON ---

void DrawCsv(const HistoryState& h, HistoryOutput& out) {
  // The columns must stay in the order in which the two halves of each row are written below.
  Put(out, "from,to,length_hours,logged,hours,changes,total_hours,running_hours,sessions,sleeps,not_recorded\n");
  Sums sums = SumUp(h);
  int64_t total = sums.Start;
  for (int32_t day = 0; day < h.DayCount;) {
    Row row = RowAt(h, day);
    day += row.DayCount;
    // Added for unknown rows too, so that the first known row starts from the right total. The
    // values are exact units here, not the rounded growth of the text.
    total = Plus(Plus(total, row.Units), row.ChangeUnits);
    // The second date is the last day of the row itself, not the day after it.
    PutF(out, "%s,%s,%s,", DateText(h.FirstDay + row.FirstDay).Chars,
         DateText(h.FirstDay + row.FirstDay + row.DayCount - 1).Chars, UnitsText(LogUnitsOfSeconds(row.Seconds)).Chars);
    // An unknown row keeps its hours, changes and total empty, but with their commas, so that the
    // columns behind them stay in place.
    if (row.Known)
      PutF(out, "1,%s,%s,%s,", UnitsText(row.Units).Chars, UnitsText(row.ChangeUnits).Chars, UnitsText(total).Chars);
    else
      Put(out, "0,,,,");
    PutF(out, "%s,%d,%d,%d\n", UnitsText(row.RunningUnits).Chars, row.Sessions, row.Sleeps, row.Missed);
  }
}

void PutJsonText(HistoryOutput& out, std::string_view text) {
  char escaped[6 * TextCapacity + 8];
  int length = 0;
  AppendJsonString(text, escaped, sizeof escaped, length);
  Put(out, std::string_view(escaped, length));
}

void PutJsonMomentOrNull(HistoryOutput& out, bool known, int64_t utc) {
  if (known)
    PutF(out, "%lld", static_cast<long long>(utc));
  else
    Put(out, "null");
}

// Fixed names for programs that read the JSON, kept apart from BeginWords so that the wording for
// people can change without breaking them.
const char* BeginName(SessionBegin begin) {
  switch (begin) {
    case SessionBegin::On:
      return "on";
    case SessionBegin::Wake:
      return "wake";
    case SessionBegin::NewPair:
      return "new";
    case SessionBegin::NotLogged:
      break;
  }
  return "not-logged";
}

const char* EndName(SessionEnd end) {
  switch (end) {
    case SessionEnd::Off:
      return "off";
    case SessionEnd::Sleep:
      return "sleep";
    case SessionEnd::MissedOff:
      return "missed-off";
    case SessionEnd::Running:
      return "running";
    case SessionEnd::NotLogged:
      break;
  }
  return "not-logged";
}

const char* ChangeName(ChangeKind kind) {
  switch (kind) {
    case ChangeKind::Edit:
      return "edit";
    case ChangeKind::NewPair:
      return "new";
    case ChangeKind::Mend:
      return "mend";
    case ChangeKind::Jump:
      break;
  }
  return "jump";
}

const char* ProblemName(LineProblem what) {
  switch (what) {
    case LineProblem::Damaged:
      return "damaged";
    case LineProblem::Cut:
      return "cut";
    case LineProblem::OutOfOrder:
      return "out-of-order";
    case LineProblem::Jump:
      break;
  }
  return "jump";
}

// Writes the same state as one JSON object. Hours are numbers with four places, except
// hours_shown, a string with the figure of the text form. What is unknown is null, so that it
// cannot be mistaken for zero.
void DrawJson(const HistoryState& h, HistoryOutput& out) {
  Sums sums = SumUp(h);
  Put(out, "{\n  \"data_path\": ");
  // A path that was cut would name another place, so none is given.
  if (h.DataPath.Cut)
    Put(out, "null");
  else
    PutJsonText(out, h.DataPath);
  PutF(out, ",\n  \"log_found\": %s", h.LogMissing ? "false" : "true");
  PutF(out, ",\n  \"by\": \"%s\"", h.By == HistoryBy::Day ? "day" : h.By == HistoryBy::Week ? "week" : "month");
  PutF(out, ",\n  \"from\": \"%s\",\n  \"to\": \"%s\"", DateText(h.FirstDay).Chars,
       DateText(h.FirstDay + h.DayCount - 1).Chars);
  Put(out, ",\n  \"known_from\": ");
  PutJsonMomentOrNull(out, h.Known, h.KnownFromUtc);
  PutF(out, ",\n  \"begins_with_pair\": %s", h.BeginsWithPair ? "true" : "false");
  PutF(out, ",\n  \"lines\": %d,\n  \"entries\": %d,\n  \"skipped\": %d", h.Lines, h.Entries, h.Skipped);
  if (sums.Known)
    PutF(out,
         ",\n  \"total_start\": %s,\n  \"total_end\": %s,\n  \"worked_hours\": %s,\n  \"changed_hours\": %s,\n"
         "  \"running_hours\": %s",
         UnitsText(sums.Start).Chars, UnitsText(sums.End).Chars, UnitsText(sums.Units).Chars,
         UnitsText(sums.ChangeUnits).Chars, UnitsText(sums.RunningUnits).Chars);
  else
    Put(out,
        ",\n  \"total_start\": null,\n  \"total_end\": null,\n  \"worked_hours\": null,\n  \"changed_hours\": null,\n"
        "  \"running_hours\": null");
  PutF(out, ",\n  \"not_recorded\": %d,\n  \"not_recorded_in_log\": %d", sums.Missed, h.MissedInLog);
  PutF(out, ",\n  \"log_total_hours\": %s", h.Known ? UnitsText(h.Total).Chars : "null");
  PutF(out, ",\n  \"pair_total_hours\": %s", h.Pair.Read ? UnitsText(h.Pair.Units).Chars : "null");
  Put(out, ",\n  \"rows\": [");
  int64_t runningTotal = sums.Start;
  for (int32_t day = 0; day < h.DayCount;) {
    Row row = RowAt(h, day);
    // Must look at day before it is moved on, as only the first row goes without a comma.
    Put(out, day == 0 ? "\n    " : ",\n    ");
    day += row.DayCount;
    // Has to run before the row is written: it moves runningTotal to the end of the row, which is
    // the value printed as total_hours.
    Shown shown = ShowRow(row, runningTotal);
    PutF(out, "{\"from\": \"%s\", \"to\": \"%s\", \"length_hours\": %s, \"logged\": %s",
         DateText(h.FirstDay + row.FirstDay).Chars, DateText(h.FirstDay + row.FirstDay + row.DayCount - 1).Chars,
         UnitsText(LogUnitsOfSeconds(row.Seconds)).Chars, row.Known ? "true" : "false");
    if (row.Known)
      PutF(out, ", \"hours\": %s, \"hours_shown\": \"%s\", \"changes\": %s, \"total_hours\": %s",
           UnitsText(row.Units).Chars, TenthsText(shown.Worked).Chars, UnitsText(row.ChangeUnits).Chars,
           UnitsText(runningTotal).Chars);
    else
      Put(out, ", \"hours\": null, \"hours_shown\": null, \"changes\": null, \"total_hours\": null");
    PutF(out, ", \"running_hours\": %s, \"sessions\": %d, \"sleeps\": %d, \"not_recorded\": %d}",
         UnitsText(row.RunningUnits).Chars, row.Sessions, row.Sleeps, row.Missed);
  }
  // The line break before the bracket is only wanted after at least one row.
  Put(out, h.DayCount ? "\n  ],\n  \"sessions\": [" : "],\n  \"sessions\": [");
  for (int32_t i = 0; i < h.SessionCount; ++i) {
    const HistorySession& s = h.Sessions[i];
    PutF(out,
         "%s{\"begin\": %lld, \"end\": %lld, \"begin_event\": \"%s\", \"end_event\": \"%s\", \"hours\": %s, "
         "\"line\": %d}",
         i ? ",\n    " : "\n    ", static_cast<long long>(s.BeginUtc), static_cast<long long>(s.EndUtc),
         BeginName(s.Begin), EndName(s.End), UnitsText(s.Units).Chars, s.Line);
  }
  PutF(out, "%s],\n  \"sessions_left_out\": %d,\n  \"changes\": [", h.SessionCount ? "\n  " : "", h.SessionsLeftOut);
  for (int32_t i = 0; i < h.ChangeCount; ++i) {
    const HistoryChange& c = h.Changes[i];
    PutF(out, "%s{\"at\": %lld, \"event\": \"%s\", \"hours\": %s, \"total_hours\": %s, \"line\": %d}",
         i ? ",\n    " : "\n    ", static_cast<long long>(c.Utc), ChangeName(c.Kind), UnitsText(c.Units).Chars,
         UnitsText(c.Total).Chars, c.Line);
  }
  PutF(out, "%s],\n  \"changes_left_out\": %d,\n  \"problems\": [", h.ChangeCount ? "\n  " : "", h.ChangesLeftOut);
  int32_t listed = h.ProblemCount < MaxListedProblems ? h.ProblemCount : MaxListedProblems;
  for (int32_t i = 0; i < listed; ++i) {
    const HistoryProblem& p = h.Problems[i];
    PutF(out, "%s{\"line\": %d, \"problem\": \"%s\"", i ? ",\n    " : "\n    ", p.Line, ProblemName(p.What));
    // Only a jump has an amount; the other problems are recorded with 0 units, which would say
    // nothing.
    if (p.What == LineProblem::Jump) PutF(out, ", \"hours\": %s", UnitsText(p.Units).Chars);
    Put(out, "}");
  }
  PutF(out, "%s],\n  \"problems_left_out\": %d\n}\n", listed ? "\n  " : "", h.ProblemCount - listed);
}

}  // namespace

// Appends to out in the form asked for and leaves the history unchanged. The caller has to look at
// out.Full afterwards, since pieces that did not fit are missing.
void DrawHistory(const HistoryState& h, HistoryForm form, HistoryOutput& out) {
  switch (form) {
    case HistoryForm::Text:
      DrawText(h, out);
      break;
    case HistoryForm::Csv:
      DrawCsv(h, out);
      break;
    case HistoryForm::Json:
      DrawJson(h, out);
      break;
  }
}
