#pragma once
// The history of the hours, as HOURS.LOG tells it (switch_log.h): every
// session kept and split between the local days it covers, the days summed
// by day, week or month over a span of days, and drawn for a person within
// 80 columns, or given to programs as CSV or JSON.
//
// The log's lines come in one at a time (history_file.cpp reads them, a
// test gives them); the days are local days by the zone's rules
// (local_time.h), so a day may have 23 or 25 hours. Sums are exact, in the
// log's ten-thousandths of an hour, and every change of the total has its
// one place:
//
//   a session       from its switch-on (on, wake, a new pair) to its
//                   switch-off (off, sleep, missed-off): the growth of the
//                   total at its switch-off, split between its days by the
//                   time it ran in each
//   a change        of the total without a session: an edit (fix_data), a
//                   new pair (new_data), a mend, or a jump that no line
//                   explains (lines lost, a line of another program)
//
// so the days and the changes of a span add up to the growth of the total
// over it, to the digit, and the figures shown to the tenth add up too:
// each is the growth of the running total as shown, so none is a tenth or
// more away from its own hours. The running session counts to the
// clock apart, since the total does not hold it yet.
//
// A line that is no entry is passed over and told: damaged, or cut (the
// start of a line that a power cut ended); an entry is kept where it says
// even when out of order (before the line above it: a clock set back).
// Nothing here reads or writes a file.

#include <cstdint>
#include <string_view>

#include "switch_log.h"
#include "text.h"

enum class HistoryBy : uint8_t { Day, Week, Month };
enum class HistoryForm : uint8_t { Text, Csv, Json };

// A local date as the options give it, in ISO form: 2026-01-05.
struct HistoryDate {
  int32_t Year = 0, Month = 0, Day = 0;
};
// False for anything but YYYY-MM-DD of a real date of the years 1970 to 9999.
bool ParseHistoryDate(std::string_view text, HistoryDate& date);
int64_t DayNumber(const HistoryDate& date);  // days from 1970-01-01

// The longest span: 100 years of days, a few more for whole weeks and months.
constexpr int MaxHistoryDays = 36600;
constexpr int MaxListedSessions = 20000;
constexpr int MaxListedChanges = 4000;
constexpr int MaxListedProblems = 200;

enum class SessionBegin : uint8_t { On, Wake, NewPair, NotLogged };
enum class SessionEnd : uint8_t { Off, Sleep, MissedOff, Running, NotLogged };
enum class ChangeKind : uint8_t { Edit, NewPair, Mend, Jump };
enum class LineProblem : uint8_t { Damaged, Cut, OutOfOrder, Jump };

struct HistorySession {
  int64_t BeginUtc = 0, EndUtc = 0;  // NotLogged end: EndUtc is BeginUtc
  SessionBegin Begin = SessionBegin::On;
  SessionEnd End = SessionEnd::Off;
  int64_t Units = 0;  // its hours (Running: so far, not in the total)
  int32_t Line = 0;   // of its first line: its switch-on's, or the switch-off's where that is not logged
};

struct HistoryChange {
  int64_t Utc = 0;
  ChangeKind Kind = ChangeKind::Edit;
  int64_t Units = 0;  // by how much the total changed
  int64_t Total = 0;  // the total after it
  int32_t Line = 0;
};

struct HistoryProblem {
  int32_t Line = 0;
  LineProblem What = LineProblem::Damaged;
  int64_t Units = 0;  // Jump: by how much
};

// A local day of the span.
struct HistoryDay {
  int64_t StartUtc = 0;     // its midnight; the day after the last holds the span's end
  int64_t Units = 0;        // worked
  int64_t ChangeUnits = 0;  // changes without a session
  int64_t RunningUnits = 0;
  int32_t Sessions = 0;  // that ran in it, in part or whole
  int32_t Begun = 0;     // of those, the ones whose first day of the span it is
  int32_t Sleeps = 0, Missed = 0, Changes = 0;
};

// What HOURS.DAT holds, for the check of the log's last total.
struct HistoryPair {
  bool Read = false;  // a valid record was read
  bool Running = false;
  int64_t Units = 0;  // its total, as the log would write it
};

struct HistoryState {
  // What is asked: the span of local days, and the clock.
  HistoryBy By = HistoryBy::Day;
  int64_t FirstDay = 0;  // of the span, from 1970-01-01
  int32_t DayCount = 0;
  int64_t NowUtc = 0;
  Text DataPath;
  bool LogMissing = false;  // no HOURS.LOG: an empty history
  HistoryPair Pair;

  // The log as read.
  int32_t Lines = 0;
  int32_t Entries = 0;
  int32_t Skipped = 0;  // damaged and cut lines
  bool Known = false;   // an entry was read: the hours are known from KnownFromUtc on
  int64_t KnownFromUtc = 0;
  int64_t FirstLineUtc = 0;
  bool BeginsWithPair = false;  // the first entry is a new pair's
  int64_t TotalBefore = 0;      // before the first entry
  int64_t Total = 0;            // after the last
  int64_t LastUtc = 0;
  int32_t MissedInLog = 0;
  bool Open = false;  // a session has begun and not ended
  HistorySession Opened;

  // What falls outside the span, and in it.
  int64_t BeforeUnits = 0, AfterUnits = 0;
  HistoryDay Days[MaxHistoryDays + 1];
  HistorySession Sessions[MaxListedSessions];
  int32_t SessionCount = 0, SessionsLeftOut = 0;
  HistoryChange Changes[MaxListedChanges];
  int32_t ChangeCount = 0, ChangesLeftOut = 0;
  HistoryProblem Problems[MaxListedProblems];
  int32_t ProblemCount = 0;  // all of them; the first MaxListedProblems listed
};

// Begins a history of the days [firstDay, firstDay + dayCount), counted up
// to the clock. The arrays are not cleared: the counts say what they hold.
void BeginHistory(HistoryState& h, HistoryBy by, int64_t firstDay, int32_t dayCount, int64_t nowUtc);
// One line of the log, without its line end; ended: it had one.
void TakeLogLine(HistoryState& h, std::string_view line, bool ended);
// After the last line: the session still open, as the pair tells it.
void EndHistory(HistoryState& h, const HistoryPair& pair);

// The span asked for: whole weeks (Monday to Sunday) and whole months for
// those, the last days up to today unless given. False with a message for
// a span with no day or of more than MaxHistoryDays.
struct HistorySpan {
  int64_t FirstDay = 0;
  int32_t DayCount = 0;
};
bool ChooseSpan(HistoryBy by, const HistoryDate* since, const HistoryDate* until, const HistoryDate& today,
                HistorySpan& span, Text& problem);

// What the drawing writes: up to 16 MiB; Full when something did not fit.
struct HistoryOutput {
  static constexpr int Capacity = 16 << 20;
  char Chars[Capacity];
  int Length = 0;
  bool Full = false;
};

void DrawHistory(const HistoryState& h, HistoryForm form, HistoryOutput& out);
