/*
 * Reads the words of the run, then looks at HOURS.DAT or, for a history, at HOURS.LOG, and puts a
 * document and any messages into buffers. RunShowData resets the shared state, lets TakeWords fill
 * in the options and reads the clock once; GatherFacts and one of the three forms, or RunHistory,
 * do the rest. The functions pass little to each other: they read and set ShowData, its ExitCode
 * included. Nothing reaches the streams before WriteShowOutput, which has to run after RunShowData
 * and decides the final exit status.
 */
#include "show_data.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "calendar.h"
#include "characters.h"
#include "console.h"
#include "exact_decimal.h"
#include "history.h"
#include "history_file.h"
#include "hours_file.h"
#include "json_text.h"
#include "local_time.h"
#include "number_texts.h"
#include "stop_numbers.h"

#ifndef HOURS_VERSION
#error "HOURS_VERSION must be defined by the build"
#endif

// Set back by RunShowData at the start of a run. The history state is begun anew by BeginHistory
// instead, and of the history output just the length and the mark of being full are reset.
ShowDataState ShowData;
HistoryState ShowHistory;
HistoryOutput ShowHistoryOutput;

namespace {

// --- writing into the buffers ---

void Put(ShowBuffer& to, std::string_view text) {
  // What does not fit is dropped byte by byte, so Length cannot pass the size of the buffer.
  for (char c : text)
    if (to.Length < static_cast<int>(sizeof to.Chars)) to.Chars[to.Length++] = c;
}

void PutInteger(ShowBuffer& to, int64_t value) {
  Text digits;
  AppendDecimal(digits, value);
  Put(to, digits.View());
}

void PutOut(std::string_view text) { Put(ShowData.Output, text); }

// A text as a JSON string (json_text.h).
void PutJsonString(std::string_view text) {
  ShowBuffer& out = ShowData.Output;
  AppendJsonString(text, out.Chars, static_cast<int>(sizeof out.Chars), out.Length);
}

// A label value of the text format: backslash, quote and line feed escaped,
// and a byte that is no part of a UTF-8 character as U+FFFD, since a scraper
// refuses the whole file for one label that is not UTF-8.
void PutLabelValue(std::string_view text) {
  while (!text.empty()) {
    // Taken by whole characters, not bytes, so an invalid byte can be told from the parts of a
    // valid character.
    CharacterSpan span = FirstCharacter(text);
    std::string_view character = text.substr(0, span.Length);
    text.remove_prefix(span.Length);
    if (!span.Valid)
      PutOut("\xEF\xBF\xBD");
    else if (character == "\\")
      PutOut("\\\\");
    else if (character == "\"")
      PutOut("\\\"");
    else if (character == "\n")
      PutOut("\\n");
    else
      PutOut(character);
  }
}

// --- the facts of the record ---

enum class Kind { Running, Off, Damaged, Unreadable };

// What GatherFacts found out, for all three forms. The flags say which of the values may be read:
// Session counts with SessionKnown, SoFar with SoFarKnown.
struct Facts {
  Kind What = Kind::Unreadable;
  // Empty for a valid record; the forms test its first character to see whether there is a
  // problem.
  char Problem[160] = {};   // why the record is damaged or unreadable
  const char* Reason = "";  // the same in one word, for programs: empty for a valid record
  // True for a record with an unknown status as well: it is damaged, yet its stamp and total are
  // shown. A record that is too short has none.
  bool HaveRecord = false;  // the stamp and the total can be shown
  bool ClockBehind = false;
  bool SessionKnown = false;
  Real6 Session;  // hours of the running session, as ONOFF would count them now
  bool SoFarKnown = false;
  Real6 SoFar;  // the total with the session
};

// Both numbers are handed on even when the format uses one or none; surplus arguments are ignored.
// They are long long, so a format has to use %lld.
void SetProblem(Facts& facts, const char* format, long long a = 0, long long b = 0) {
  std::snprintf(facts.Problem, sizeof facts.Problem, format, a, b);
}

// The hours since the stamp as ONOFF ON would count them now; a clock
// behind the stamp is told, never asked about. For a shut-off record only
// whether the clock is behind: the next switch-on would ask about it.
void CountSession(Facts& facts, bool running) {
  SessionCount session = SessionHours(ShowData.Record, ShowData.Clock);
  facts.ClockBehind = session.ClockBehind;
  // Without a session both known flags stay false, and the forms show null or a sentence in place
  // of the hours.
  if (!running || session.ClockBehind) return;
  facts.SessionKnown = true;
  facts.Session = session.Hours;
  facts.SoFar = session.Hours + ShowData.Record.TotalHours;
  // The sum may leave the range of the number format though the session itself is known, so it has
  // a flag of its own.
  facts.SoFarKnown = !facts.SoFar.OutOfRange;
}

// Why the pair's folder is refused, in the words of the message.
const char* RefusalWords() {
  // The refusal is not passed in: both callers ask for it right after the look at the folder that
  // came back as refused.
  switch (PairFolderRefusal().Reason) {
    case FolderRefusalReason::OthersMayWrite:
      return "anyone may change its files";
    case FolderRefusalReason::OthersFolder:
      return "it belongs to another user";
    case FolderRefusalReason::OthersLink:
      return "another user's link is on the way";
  }
  return "";
}

// Peeks at the file, sorts out the cases in which there is no record, then judges the status. Exit
// code 2 stands for a record that could not be got at, 3 for one that is damaged.
Facts GatherFacts() {
  Facts facts;
  HoursPeek peek = PeekHoursFile(ShowData.DataPath);
  // Kept before the cases are told apart, so a pending mend is still reported when HOURS.DAT
  // itself is missing.
  ShowData.Pending = peek.Pending;
  ShowData.Run = peek.Run;
  switch (peek.Result) {
    case PeekResult::NoFolder:
    case PeekResult::CannotOpen: {
      // A DataPath cut to 255 bytes would name another folder: it is not shown.
      bool missing = peek.Result == PeekResult::NoFolder || peek.ErrorNumber == FileNotFound;
      facts.Reason = missing ? "missing" : "unreadable";
      SetProblem(facts, ShowData.DataPath.Cut ? "HOURS.DAT cannot be opened: the DataPath is longer than 255 bytes"
                                              : "HOURS.DAT cannot be opened");
      ShowData.ExitCode = 2;
      return facts;
    }
    case PeekResult::Refused:
      facts.Reason = "folder";
      // Written directly, since SetProblem takes numbers and no text.
      std::snprintf(facts.Problem, sizeof facts.Problem, "the folder is refused for HOURS.DAT: %s", RefusalWords());
      ShowData.ExitCode = 2;
      return facts;
    case PeekResult::Others:
      facts.Reason = "foreign";
      SetProblem(facts, "HOURS.DAT belongs to another user, in a folder others may write to");
      ShowData.ExitCode = 2;
      return facts;
    case PeekResult::Failed:
      facts.Reason = "unreadable";
      SetProblem(facts, "HOURS.DAT cannot be read (error %03lld)", peek.ErrorNumber);
      ShowData.ExitCode = 2;
      return facts;
    case PeekResult::Short:
      // Damaged, but HaveRecord stays false: the text form then writes an error message and no
      // report.
      facts.What = Kind::Damaged;
      facts.Reason = "short";
      SetProblem(facts, "HOURS.DAT holds only %lld of the 20 bytes of a record", peek.Count);
      ShowData.ExitCode = 3;
      return facts;
    case PeekResult::Read:
      break;
  }
  ShowData.Record = DecodeHoursRecord(peek.Bytes);
  // From here on there are stamp and total, whatever the status says.
  facts.HaveRecord = true;
  const HoursRecord& r = ShowData.Record;
  if (StatusIs(r, 'a')) {
    facts.What = Kind::Running;
    CountSession(facts, true);
  } else if (StatusIs(r, 'l')) {
    facts.What = Kind::Off;
    // The hours since a switch-off are no session; this call just finds out whether the clock is
    // behind.
    CountSession(facts, false);
  } else {
    facts.What = Kind::Damaged;
    facts.Reason = "status";
    // Only a single printable ASCII character is quoted as it is. Anything else is told by its
    // length and code, so no control character reaches the console. The cast below keeps the code
    // positive: byte 0xE4 is 228, not -28.
    if (r.StatusLength == 1 && r.Status >= 32 && r.Status < 127)
      std::snprintf(facts.Problem, sizeof facts.Problem,
                    "the Status is \"%c\", neither \"a\" (running) nor \"l\" (shut off)", r.Status);
    else
      SetProblem(facts, "the Status has the length %lld and the character code %lld, not \"a\" or \"l\"",
                 r.StatusLength, static_cast<unsigned char>(r.Status));
    ShowData.ExitCode = 3;
  }
  return facts;
}

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::Running:
      return "running";
    case Kind::Off:
      return "off";
    case Kind::Damaged:
      return "damaged";
    case Kind::Unreadable:
      break;
  }
  return "unreadable";
}

// A moment as the reports show a stamp: 8:05.09 on 1-5-2026.
void PutMoment(int hour, int minute, int second, int month, int day, int year) {
  // The parameters go from hour to second and then month, day, year, the order StampDate takes, so
  // a caller must not swap month and day.
  PutOut(StampTime(hour, minute, second));
  PutOut(" on ");
  PutOut(StampDate(month, day, year));
}

void PutStamp() {
  const HoursRecord& r = ShowData.Record;
  PutMoment(r.Hour, r.Minute, r.Second, r.Month, r.Day, r.Year);
}

void PutExact(Real6 value) { PutOut(Real6ExactDecimal(value).View()); }

// --- the three forms ---

void PutClock() {
  const ClockValues& c = ShowData.Clock;
  PutMoment(c.Hour, c.Minute, c.Second, c.Month, c.Day, c.Year);
}

// A moment of HOURS.RUN, in local time as the reports show a stamp.
void PutUtcMoment(int64_t utcSeconds) {
  // Local time as it was at that moment, which may have another offset from UTC than the present
  // one.
  ClockValues c = LocalClockAt(utcSeconds);
  PutMoment(c.Hour, c.Minute, c.Second, c.Month, c.Day, c.Year);
}

// Sentences for the text form; PendingName has the short words for JSON. Both give an empty text
// for None, which the callers test for beforehand.
const char* PendingWords(PairMend pending) {
  switch (pending) {
    case PairMend::None:
      break;
    case PairMend::Completed:
      return "an interrupted save, which the next run completes";
    case PairMend::PutBack:
      return "HOURS.DAT is missing or short: the next run puts back HOURS.BAK";
    case PairMend::RemovedNew:
      return "an unfinished HOURS.NEW, which the next run removes";
  }
  return "";
}

const char* PendingName(PairMend pending) {
  switch (pending) {
    case PairMend::None:
      break;
    case PairMend::Completed:
      return "completed";
    case PairMend::PutBack:
      return "put back";
    case PairMend::RemovedNew:
      return "removed";
  }
  return "";
}

// A line wider than a console's 79 columns goes on below its label's
// column, broken at the fewest of its blanks at BREAKS (in order) that
// keep each part within the columns.
void WrapLine(int lineStart, std::initializer_list<int> breaks) {
  // Works on the end of the output buffer: the line must be the last thing in it, without its line
  // feed yet. Each break is the position of a blank, noted while the line was written, in rising
  // order.
  ShowBuffer& out = ShowData.Output;
  constexpr std::string_view Indent = "\n               ";
  constexpr int Moved = static_cast<int>(Indent.size()) - 1;  // the blank becomes the line feed
  // The breaks were noted before anything moved, so after the first break each later position lies
  // further on by what has been put in: with one break made, a blank noted at 70 is now at 70 +
  // Moved.
  int partStart = lineStart, shift = 0;
  for (auto at = breaks.begin(); at != breaks.end(); ++at) {
    int here = *at + shift;
    // Where the present part would end if it were not broken here: at the next break, or at the
    // end of the line after the last one. If that still fits in 79 columns, this break is passed
    // over.
    int nextEnd = at + 1 != breaks.end() ? *(at + 1) + shift : out.Length;
    if (nextEnd - partStart <= 79 || out.Chars[here] != ' ') continue;
    // With no room left the line stays as wide as it is; a cut indent would lose text from its
    // end.
    if (static_cast<int>(sizeof out.Chars) - out.Length < Moved) return;
    // The rest of the line moves up, blank first, and overlaps its old place, hence memmove. The
    // indent then fills the gap and covers that blank, so the line grows by one less than the
    // indent's size.
    std::memmove(out.Chars + here + Moved, out.Chars + here, static_cast<size_t>(out.Length - here));
    std::memcpy(out.Chars + here, Indent.data(), Indent.size());
    out.Length += Moved;
    shift += Moved;
    // The new part begins after the line feed, so its indent counts among its columns.
    partStart = here + 1;
  }
}

// What the heartbeat and the mends tell, where there is anything to tell.
void ShowHeartbeat() {
  // Stands before the test of HOURS.RUN, since a mend can be pending without a valid one.
  if (ShowData.Pending != PairMend::None) {
    PutOut("To be mended:  ");
    PutOut(PendingWords(ShowData.Pending));
    PutOut("\n");
  }
  const RunState& run = ShowData.Run;
  if (!run.Valid) return;
  // Zero means that no moment was recorded, not 1970.
  if (run.LastSeenUtc != 0) {
    PutOut("Last seen:     ");
    PutUtcMoment(run.LastSeenUtc);
    PutOut("\n");
  }
  if (run.UnrecordedSwitchOffs > 0) {
    int lineStart = ShowData.Output.Length;
    PutOut("Unrecorded:    ");
    PutInteger(ShowData.Output, run.UnrecordedSwitchOffs);
    PutOut(run.UnrecordedSwitchOffs == 1 ? " switch-off not recorded," : " switch-offs not recorded,");
    // Taken before the next text, which begins with a blank, so the position is that of a blank as
    // WrapLine needs it. The same holds for counted below.
    int found = ShowData.Output.Length;
    PutOut(run.UnrecordedSwitchOffs == 1 ? " found at " : " the last found at ");
    PutUtcMoment(run.UnrecordedAtUtc);
    PutOut(",");
    int counted = ShowData.Output.Length;
    PutOut(" counted to ");
    PutUtcMoment(run.UnrecordedSeenUtc);
    // Called before the line feed is put, because WrapLine takes all up to the end of the buffer
    // as the line.
    WrapLine(lineStart, {found, counted});
    PutOut("\n");
  }
  if (run.Mends > 0) {
    PutOut("Mended:        ");
    PutInteger(ShowData.Output, run.Mends);
    PutOut(run.Mends == 1 ? " time, at " : " times, the last at ");
    PutUtcMoment(run.MendAtUtc);
    PutOut("\n");
  }
}

// Where HOURS.LOG is, as DataPath names it.
void PutLogPath(ShowBuffer& to) {
  // A cut path would name another folder, so it is described instead of shown.
  if (ShowData.DataPath.Cut) {
    Put(to, "HOURS.LOG (of a DataPath longer than 255 bytes)");
    return;
  }
  // Put in two pieces and not joined in a Text, whose limit of 255 bytes a long path and the name
  // together could pass.
  Put(to, ShowData.DataPath);
  Put(to, "HOURS.LOG");
}

// The log of switches, where there is one: since when it holds switches
// (show_data --history tells them).
bool LogToName() {
  // For the other results, such as a missing log, the text has no log line and the JSON no log
  // object.
  LogAccess a = ShowData.Log.Result;
  return a == LogAccess::Read || a == LogAccess::Others || a == LogAccess::NotFile || a == LogAccess::Failed;
}

void ShowLogLine() {
  if (!LogToName()) return;
  int lineStart = ShowData.Output.Length;
  PutOut("Log:           ");
  PutLogPath(ShowData.Output);
  // Right after the path, where the text that follows begins with a blank or with a comma and a
  // blank.
  int pathEnd = ShowData.Output.Length;
  switch (ShowData.Log.Result) {
    case LogAccess::Read:
      if (ShowData.LogStartFound) {
        PutOut(", switches since ");
        PutUtcMoment(ShowData.LogStart.Utc);
      } else {
        PutOut(", no switch yet");
      }
      break;
    case LogAccess::Others:
      PutOut(" is another user's: not read");
      break;
    case LogAccess::NotFile:
      PutOut(" is no file: not read");
      break;
    // LogToName has let four results through and three are handled above, so this is a read that
    // failed.
    default: {
      char number[32];
      std::snprintf(number, sizeof number, " cannot be read (error %03d)", ShowData.Log.ErrorNumber);
      PutOut(number);
    }
  }
  if (ShowData.Output.Chars[pathEnd] == ',') ++pathEnd;  // the comma stays on the path's line
  // The one break is right after the path: a long path keeps a line to itself and the rest goes
  // below it.
  WrapLine(lineStart, {pathEnd});
  PutOut("\n");
}

void ShowRecordText(const Facts& facts);

void ShowText(const Facts& facts) {
  ShowRecordText(facts);
  if (facts.HaveRecord) ShowLogLine();
}

void ShowRecordText(const Facts& facts) {
  // Without a record the whole message goes to the errors and the output stays empty.
  if (!facts.HaveRecord) {
    Put(ShowData.Errors, "show_data: ");
    Put(ShowData.Errors, facts.Problem);
    if (!ShowData.DataPath.Cut) {
      Put(ShowData.Errors, " in \"");
      Put(ShowData.Errors, ShowData.DataPath);
      Put(ShowData.Errors, "\"");
    }
    Put(ShowData.Errors, ".\n");
    return;
  }
  const HoursRecord& r = ShowData.Record;
  PutOut("Status:        ");
  if (facts.What == Kind::Running)
    PutOut("running");
  else if (facts.What == Kind::Off)
    PutOut("shut off");
  else {
    PutOut("damaged: ");
    // A damaged record that can be decoded tells its problem inside the report, on standard
    // output; this form does not repeat it among the errors.
    PutOut(facts.Problem);
  }
  PutOut("\n");
  PutOut(facts.What == Kind::Running ? "Switched on:   "
         : facts.What == Kind::Off   ? "Switched off:  "
                                     : "Stamp:         ");
  PutStamp();
  PutOut("\nTotal:         ");
  // The rounded figure as the reports show it, then the stored value with all its digits.
  PutOut(HoursFigure(r.TotalHours));
  PutOut(" hours (exactly ");
  PutExact(r.TotalHours);
  PutOut(")\n");
  ShowHeartbeat();
  // The running case tells of the clock in its own line below, so this one is for a shut-off
  // record.
  if (facts.What == Kind::Off && facts.ClockBehind) {
    int lineStart = ShowData.Output.Length;
    PutOut("Clock:         ");
    PutClock();
    PutOut(" is behind the switch-off:");
    int next = ShowData.Output.Length;
    PutOut(" the next switch-on asks about it");
    WrapLine(lineStart, {next});
    PutOut("\n");
  }
  if (facts.What != Kind::Running) return;
  int lineStart = ShowData.Output.Length;
  PutOut("This session:  ");
  if (facts.ClockBehind) {
    PutOut("not counted: the clock (");
    PutClock();
    PutOut(")");
    int behind = ShowData.Output.Length;
    PutOut(" is behind the stamp");
    WrapLine(lineStart, {behind});
    PutOut("\n");
    // Without a session there is no total with it either, so the report ends here.
    return;
  }
  PutOut(HoursFigure(facts.Session));
  PutOut(" hours so far\n");
  // Left out when the sum is out of range; the hours of the session above are still right.
  if (facts.SoFarKnown) {
    PutOut("With it:       ");
    PutOut(HoursFigure(facts.SoFar));
    PutOut(" hours\n");
  }
}

void PutJsonNumberOrNull(bool known, Real6 value) {
  if (known)
    PutExact(value);
  else
    PutOut("null");
}

// A moment of HOURS.RUN in seconds since 1970 UTC, or null.
void PutJsonMoment(bool known, int64_t utcSeconds) {
  if (known)
    PutInteger(ShowData.Output, utcSeconds);
  else
    PutOut("null");
}

// Builds the object by hand, with the comma put before each further key, so a group left out
// leaves no stray comma. The first two keys are written in any case.
void ShowJson(const Facts& facts) {
  const HoursRecord& r = ShowData.Record;
  PutOut("{\n  \"data_path\": ");
  // Null rather than a cut path, which would name another folder.
  if (ShowData.DataPath.Cut)
    PutOut("null");
  else
    PutJsonString(ShowData.DataPath);
  // Put between plain quotes without escaping, since KindName returns fixed words.
  PutOut(",\n  \"status\": \"");
  PutOut(KindName(facts.What));
  PutOut("\",\n  \"problem\": ");
  if (facts.Problem[0])
    PutJsonString(facts.Problem);
  else
    PutOut("null");
  // Present for a record with an unknown status too; the keys below that rest on the status are
  // not.
  if (facts.HaveRecord) {
    PutOut(",\n  \"stamp\": {\"year\": ");
    PutInteger(ShowData.Output, r.Year);
    PutOut(", \"month\": ");
    PutInteger(ShowData.Output, r.Month);
    PutOut(", \"day\": ");
    PutInteger(ShowData.Output, r.Day);
    PutOut(", \"hour\": ");
    PutInteger(ShowData.Output, r.Hour);
    PutOut(", \"minute\": ");
    PutInteger(ShowData.Output, r.Minute);
    PutOut(", \"second\": ");
    PutInteger(ShowData.Output, r.Second);
    PutOut("},\n  \"total_hours\": ");
    PutExact(r.TotalHours);
    PutOut(",\n  \"total_shown\": ");
    PutJsonString(HoursFigure(r.TotalHours));
  }
  if (facts.What == Kind::Running || facts.What == Kind::Off) {
    PutOut(",\n  \"clock_behind_stamp\": ");
    PutOut(facts.ClockBehind ? "true" : "false");
  }
  if (facts.What == Kind::Running) {
    PutOut(",\n  \"session_hours\": ");
    PutJsonNumberOrNull(facts.SessionKnown, facts.Session);
    PutOut(",\n  \"hours_so_far\": ");
    PutJsonNumberOrNull(facts.SoFarKnown, facts.SoFar);
    PutOut(",\n  \"hours_so_far_shown\": ");
    if (facts.SoFarKnown)
      PutJsonString(HoursFigure(facts.SoFar));
    else
      PutOut("null");
  }
  // What the heartbeat and the mends tell.
  PutOut(",\n  \"problem_reason\": ");
  if (facts.Reason[0])
    PutJsonString(facts.Reason);
  else
    PutOut("null");
  PutOut(",\n  \"mend_pending\": ");
  if (ShowData.Pending != PairMend::None)
    PutJsonString(PendingName(ShowData.Pending));
  else
    PutOut("null");
  const RunState& run = ShowData.Run;
  PutOut(",\n  \"last_seen\": ");
  PutJsonMoment(run.Valid && run.LastSeenUtc != 0, run.LastSeenUtc);
  PutOut(",\n  \"unrecorded_switch_offs\": ");
  // Without a valid HOURS.RUN the counts are 0 while the moments are null, so the keys are there
  // in either case.
  PutInteger(ShowData.Output, run.Valid ? run.UnrecordedSwitchOffs : 0);
  PutOut(",\n  \"unrecorded_switch_off_found\": ");
  PutJsonMoment(run.Valid && run.UnrecordedSwitchOffs > 0, run.UnrecordedAtUtc);
  PutOut(",\n  \"unrecorded_switch_off_last_seen\": ");
  PutJsonMoment(run.Valid && run.UnrecordedSwitchOffs > 0, run.UnrecordedSeenUtc);
  PutOut(",\n  \"mends\": ");
  PutInteger(ShowData.Output, run.Valid ? run.Mends : 0);
  PutOut(",\n  \"mended\": ");
  PutJsonMoment(run.Valid && run.Mends > 0, run.MendAtUtc);
  if (LogToName()) {
    PutOut(",\n  \"log\": {\"path\": ");
    if (ShowData.DataPath.Cut) {
      PutOut("null");
    } else {
      // Adding the name may pass the limit of a Text although DataPath itself fits. The path is
      // then null and not a cut one.
      Text path = ShowData.DataPath + "HOURS.LOG";
      if (path.Cut)
        PutOut("null");
      else
        PutJsonString(path);
    }
    LogAccess a = ShowData.Log.Result;
    PutOut(", \"state\": \"");
    PutOut(a == LogAccess::Read      ? "read"
           : a == LogAccess::Others  ? "foreign"
           : a == LogAccess::NotFile ? "no file"
                                     : "unreadable");
    PutOut("\", \"since\": ");
    PutJsonMoment(a == LogAccess::Read && ShowData.LogStartFound, ShowData.LogStart.Utc);
    PutOut("}");
  }
  PutOut("\n}\n");
}

// Writes one metric with its describing lines and a single sample, as onoff_running{path="d/"} 1.
// The format fixes the decimals: "%.0f" for counts and moments, "%.3f" for seconds.
void PutSample(std::string_view name, const char* help, const char* unit, double value, const char* format,
               const char* reason = nullptr) {
  PutOut("# HELP ");
  PutOut(name);
  PutOut(" ");
  PutOut(help);
  PutOut("\n# TYPE ");
  PutOut(name);
  PutOut(" gauge\n");
  if (unit) {
    PutOut("# UNIT ");
    PutOut(name);
    PutOut(" ");
    PutOut(unit);
    PutOut("\n");
  }
  PutOut(name);
  PutOut("{path=\"");
  // A cut path leaves the label empty, but the label itself stays, so the samples keep the same
  // set.
  if (!ShowData.DataPath.Cut) PutLabelValue(ShowData.DataPath);
  // An empty reason adds no label: a valid record has none.
  if (reason && reason[0]) {
    PutOut("\",reason=\"");
    PutOut(reason);
  }
  PutOut("\"} ");
  char number[48];
  std::snprintf(number, sizeof number, format, value);
  PutOut(number);
  PutOut("\n");
}

// Gauges only: the total may go down by an edit in FIX_DATA, so it is no
// counter; this keeps the text valid for Prometheus' parser and for
// OpenMetrics alike (# UNIT and # EOF are comments to the former). The
// counts of HOURS.RUN are gauges too: a new pair starts them again.
void ShowMetrics(const Facts& facts) {
  // The first two samples are written for any outcome, so a scraper can tell a bad record from a
  // report that did not come. Those of the record itself follow only for a valid one.
  bool valid = facts.What == Kind::Running || facts.What == Kind::Off;
  PutSample("onoff_record_valid",
            "Whether HOURS.DAT holds a record of a running or a shut-off computer (1) or not (0), and if not why.",
            nullptr, valid ? 1 : 0, "%.0f", facts.Reason);
  PutSample("onoff_mend_pending", "Whether the next run mends the pair first (an interrupted save, a lost HOURS.DAT).",
            nullptr, ShowData.Pending != PairMend::None ? 1 : 0, "%.0f");
  if (valid) {
    const HoursRecord& r = ShowData.Record;
    PutSample("onoff_running", "Whether the record says that the computer is running (1) or shut off (0).", nullptr,
              facts.What == Kind::Running ? 1 : 0, "%.0f");
    // The record holds hours and the metric gives seconds: 8.5 hours are written as 30600.000.
    PutSample("onoff_worked_seconds", "The working time recorded in HOURS.DAT, the running session left out.",
              "seconds", Real6ToDouble(r.TotalHours) * 3600, "%.3f");
    PutSample("onoff_stamp_timestamp_seconds",
              "The moment of the last switch-on (when running) or switch-off that the record holds.", "seconds",
              static_cast<double>(StampUtcSeconds(ShowData.Record)), "%.0f");
    PutSample("onoff_clock_behind_stamp",
              "Whether the clock is behind the stamp, so the session cannot be counted or the next switch-on asks.",
              nullptr, facts.ClockBehind ? 1 : 0, "%.0f");
    // Left out while the clock is behind: a 0 would read as a session that has just begun.
    if (facts.SessionKnown)
      PutSample("onoff_session_seconds", "The working time of the running session so far, as onoff counts it.",
                "seconds", Real6ToDouble(facts.Session) * 3600, "%.3f");
  }
  const RunState& run = ShowData.Run;
  if (run.Valid) {
    if (run.LastSeenUtc != 0)
      PutSample("onoff_last_seen_timestamp_seconds", "The last moment the computer was seen working (the heartbeat).",
                "seconds", static_cast<double>(run.LastSeenUtc), "%.0f");
    PutSample("onoff_unrecorded_switch_offs",
              "How many switch-offs were found unrecorded (a power cut, a crash), since the pair was made.", nullptr,
              run.UnrecordedSwitchOffs, "%.0f");
    // The two moments have a meaning only after a first unrecorded switch-off; before that no
    // sample is written rather than 1970.
    if (run.UnrecordedSwitchOffs > 0) {
      PutSample("onoff_unrecorded_switch_off_timestamp_seconds",
                "When the last unrecorded switch-off was found and recorded, at the next switch-on.", "seconds",
                static_cast<double>(run.UnrecordedAtUtc), "%.0f");
      PutSample("onoff_unrecorded_switch_off_last_seen_timestamp_seconds",
                "The last moment that session was seen working: its hours were counted up to it.", "seconds",
                static_cast<double>(run.UnrecordedSeenUtc), "%.0f");
    }
    PutSample("onoff_mends", "How many times a run mended the pair after an interrupted save.", nullptr, run.Mends,
              "%.0f");
    if (run.Mends > 0)
      PutSample("onoff_mend_timestamp_seconds", "When a run last mended the pair.", "seconds",
                static_cast<double>(run.MendAtUtc), "%.0f");
  }
  // OpenMetrics wants this as the last line, so no sample may be put after it.
  PutOut("# EOF\n");
}

void ShowHelp() {
  PutOut(
      "Usage: show_data [--json | --openmetrics] [DataPath]\n"
      "       show_data --history [--by day|week|month] [--since DATE] [--until DATE]\n"
      "                 [--json | --csv] [DataPath]\n"
      "Shows the record of HOURS.DAT in DataPath (empty or ending in a separator)\n"
      "without changing anything: whether the computer is running, the last\n"
      "switch-on or switch-off, the total of hours, and the hours of the running\n"
      "session so far.\n"
      "\n"
      "  --json         the same facts as a JSON object\n"
      "  --openmetrics  the same facts as metrics in the text format of Prometheus\n"
      "  --history      the hours by day from HOURS.LOG, the log of switches: the\n"
      "                 sessions, a bar a day and the sums, in local time\n"
      "  --by UNIT      day (the last two weeks), week (13 weeks) or month (a year)\n"
      "  --since DATE   the first day, as YYYY-MM-DD\n"
      "  --until DATE   the last day, as YYYY-MM-DD; today unless given\n"
      "  --csv          the history as CSV, a line a day, week or month\n"
      "  --help         this text\n"
      "  --version      the version\n"
      "\n"
      "Exit status: 0 shown; 1 the output could not be written; 2 HOURS.DAT cannot be\n"
      "opened or read (with --history: HOURS.LOG), or an unknown option; 3 a damaged\n"
      "record.\n");
}

void ShowVersion() {
  // HOURS_VERSION is joined to the texts beside it by the compiler, so the build has to define it
  // as a quoted string.
  PutOut("show_data (hours) " HOURS_VERSION "\n");
  PutOut("Copyright (c) 2026 the hours authors\n");
  PutOut("License MIT: <https://opensource.org/licenses/MIT>\n");
}

// Words of the run refused, said as an unknown option is: false.
bool Refuse(std::string_view first, std::string_view second = "", std::string_view third = "",
            std::string_view fourth = "") {
  // Returns false so that a caller can refuse and end the reading of words in one statement. The
  // parts are put one after the other, so the blanks and quotes belong to them.
  Put(ShowData.Errors, "show_data: ");
  for (std::string_view part : {first, second, third, fourth}) Put(ShowData.Errors, part);
  Put(ShowData.Errors, "\nTry 'show_data --help'.\n");
  ShowData.ExitCode = 2;
  return false;
}

// The value of an option that takes one: after "=" in the same word, or
// the next word. False when there is none.
bool OptionValue(std::string_view word, std::string_view name, int& n, Text& value) {
  // "--by=week" gives "week". "--by=" counts as given with an empty value, which the callers then
  // refuse as no unit or no date.
  if (word.size() > name.size() && word[name.size()] == '=') {
    value = Text(word.substr(name.size() + 1));
    return true;
  }
  // Moves the caller's position on, so that the loop of TakeWords does not take the value as
  // DataPath. The next word is taken whatever it is: "--by --json" is refused for the unit
  // "--json".
  value = ParamWord(++n);
  return !value.Empty();
}

bool TakeDate(std::string_view word, std::string_view name, int& n, bool& given, HistoryDate& date) {
  Text value;
  // A missing value and a wrong one get the same message; with the value missing the quotes in it
  // are empty.
  if (!OptionValue(word, name, n, value) || !ParseHistoryDate(value, date))
    return Refuse(name, " takes a date as YYYY-MM-DD, not \"", value.View(), "\"");
  given = true;
  return true;
}

bool IsOption(std::string_view word, std::string_view name) {
  // The name has to end the word or be followed by "=", so "--bypass" is not "--by" but an unknown
  // option.
  return word == name || (word.substr(0, name.size()) == name && word.size() > name.size() && word[name.size()] == '=');
}

// Options begin with "--" and may stand anywhere; "--" alone ends them. The
// first other word is DataPath, as given; the words after it are ignored.
// False when the run is over (help, version, a word not known).
bool TakeWords() {
  // Fills ShowData from the words and checks how they go together after the last one, so their
  // order does not matter. Of several words that set the form, the last one counts.
  bool options = true;
  bool pathTaken = false;
  bool historyWords = false;  // an option that only the history takes
  for (int n = 1;; ++n) {
    Text word = ParamWord(n);
    // An empty word marks the end of the words.
    if (word.Empty()) break;
    std::string_view w = word.View();
    // After this, words that begin with "--" are paths as well, so a folder of such a name can be
    // given.
    if (options && w == "--") {
      options = false;
    } else if (options && w.substr(0, 2) == "--") {
      if (w == "--json") {
        ShowData.Form = ShowForm::Json;
      } else if (w == "--openmetrics") {
        ShowData.Form = ShowForm::Metrics;
      } else if (w == "--history") {
        ShowData.History = true;
      } else if (w == "--csv") {
        ShowData.Form = ShowForm::Csv;
        historyWords = true;
      } else if (IsOption(w, "--by")) {
        Text value;
        if (!OptionValue(w, "--by", n, value)) return Refuse("--by takes day, week or month");
        if (value.View() == "day")
          ShowData.By = HistoryBy::Day;
        else if (value.View() == "week")
          ShowData.By = HistoryBy::Week;
        else if (value.View() == "month")
          ShowData.By = HistoryBy::Month;
        else
          return Refuse("--by takes day, week or month, not \"", value.View(), "\"");
        historyWords = true;
      } else if (IsOption(w, "--since")) {
        if (!TakeDate(w, "--since", n, ShowData.SinceGiven, ShowData.Since)) return false;
        historyWords = true;
      } else if (IsOption(w, "--until")) {
        if (!TakeDate(w, "--until", n, ShowData.UntilGiven, ShowData.Until)) return false;
        historyWords = true;
      } else if (w == "--help") {
        // Ends the run at once with exit code 0; the words after it are not looked at.
        ShowHelp();
        return false;
      } else if (w == "--version") {
        ShowVersion();
        return false;
      } else {
        Put(ShowData.Errors, "show_data: unknown option ");
        Put(ShowData.Errors, w);
        Put(ShowData.Errors, "\nTry 'show_data --help'.\n");
        ShowData.ExitCode = 2;
        return false;
      }
    } else if (!pathTaken) {
      // The Text may have been cut at its limit. Its Cut mark travels along, and the forms ask for
      // it before they show the path.
      ShowData.DataPath = word;
      pathTaken = true;
    }
  }
  // Without this, --since alone would be ignored in silence and --csv would end up in the metrics
  // branch of RunShowData.
  if (historyWords && !ShowData.History) return Refuse("--by, --since, --until and --csv go with --history");
  if (ShowData.History && ShowData.Form == ShowForm::Metrics)
    return Refuse("--history is shown as text, --json or --csv, not --openmetrics");
  return true;
}

// --- the history ---

void HistoryError(std::string_view problem, bool wherePath = true) {
  // Also sets exit code 2. The path is left out for a problem with the dates, which has nothing to
  // do with the folder, and for a cut path.
  Put(ShowData.Errors, "show_data: ");
  Put(ShowData.Errors, problem);
  if (wherePath && !ShowData.DataPath.Cut) {
    Put(ShowData.Errors, " in \"");
    Put(ShowData.Errors, ShowData.DataPath);
    Put(ShowData.Errors, "\"");
  }
  Put(ShowData.Errors, ".\n");
  ShowData.ExitCode = 2;
}

// What HOURS.DAT holds, for the check of the log's last total: the record
// a run would read, read as the record's own forms read it.
HistoryPair PeekPair() {
  HistoryPair pair;
  HoursPeek peek = PeekHoursFile(ShowData.DataPath);
  // The pair as made by default tells EndHistory that there is nothing to compare with.
  if (peek.Result != PeekResult::Read) return pair;
  HoursRecord record = DecodeHoursRecord(peek.Bytes);
  // A record with another status does not count as read, so its total is not held against the log.
  pair.Read = StatusIs(record, 'a') || StatusIs(record, 'l');
  pair.Running = StatusIs(record, 'a');
  // Brought to the log's own units before it is compared: 50 hours are 500000.
  pair.Units = LogUnits(LogTotal(record.TotalHours));
  return pair;
}

// Chooses the span, reads the log into the history, adds what HOURS.DAT holds and draws. An error
// on the way returns before anything is drawn, so the output stays empty.
void RunHistory() {
  HistoryDate today{ShowData.Clock.Year, ShowData.Clock.Month, ShowData.Clock.Day};
  HistorySpan span;
  Text problem;
  // The null pointers let ChooseSpan tell a date that was not given from one that was and put in
  // its defaults.
  if (!ChooseSpan(ShowData.By, ShowData.SinceGiven ? &ShowData.Since : nullptr,
                  ShowData.UntilGiven ? &ShowData.Until : nullptr, today, span, problem)) {
    HistoryError(problem, false);
    return;
  }
  HistoryState& h = ShowHistory;
  BeginHistory(h, ShowData.By, span.FirstDay, span.DayCount, ClockUtcSeconds(ShowData.Clock));
  // Set after BeginHistory, which starts the state anew, and before the drawing that uses them.
  h.DataPath = ShowData.DataPath;
  h.LogMissing = false;
  LogLook look = ReadLogIntoHistory(ShowData.DataPath, h);
  switch (look.Result) {
    case LogAccess::Read:
      break;
    case LogAccess::Missing:
      // A log that does not exist yet is no error: an empty history is drawn with a line that says
      // so. A folder that is missing is one.
      h.LogMissing = true;
      break;
    case LogAccess::NoFolder:
      HistoryError(ShowData.DataPath.Cut
                       ? "the folder of HOURS.LOG cannot be opened: the DataPath is longer than 255 bytes"
                       : "the folder of HOURS.LOG cannot be opened");
      return;
    case LogAccess::Refused: {
      Text words("the folder is refused for HOURS.LOG: ");
      words.Append(RefusalWords());
      HistoryError(words);
      return;
    }
    case LogAccess::Others:
      HistoryError("HOURS.LOG belongs to another user, in a folder others may write to: it is not read");
      return;
    case LogAccess::NotFile:
      HistoryError("HOURS.LOG is no file: it is not read");
      return;
    case LogAccess::Failed: {
      char words[64];
      std::snprintf(words, sizeof words, "HOURS.LOG cannot be read (error %03d)", look.ErrorNumber);
      HistoryError(words);
      return;
    }
  }
  // A folder without a pair is not waited on as one whose save is under way.
  bool pair = look.Result == LogAccess::Read && PairFilesPresent(ShowData.DataPath);
  EndHistory(h, pair ? PeekPair() : HistoryPair{});
  HistoryForm form = ShowData.Form == ShowForm::Json  ? HistoryForm::Json
                     : ShowData.Form == ShowForm::Csv ? HistoryForm::Csv
                                                      : HistoryForm::Text;
  DrawHistory(h, form, ShowHistoryOutput);
  if (ShowHistoryOutput.Full) {
    // No cut document passes for a whole one.
    ShowHistoryOutput.Length = 0;
    // Exit code 1, the one for output that could not be written: the history itself was read
    // without an error.
    Put(ShowData.Errors, "show_data: the history does not fit in 16 MiB; ask for fewer days (--since, --until).\n");
    ShowData.ExitCode = 1;
  }
}

}  // namespace

void RunShowData() {
  // Resets what an earlier call may have left, so the function can be run more than once in one
  // process.
  ShowData = ShowDataState{};
  ShowHistoryOutput.Length = 0;
  ShowHistoryOutput.Full = false;
  // Help, version and refused words have already put their text into the buffers and, for a
  // refusal, the exit code.
  if (!TakeWords()) return;
  // Read once for the whole run, so the session, the comparison with the stamp and the day of
  // today rest on the same moment.
  ReadClock(ShowData.Clock);
  if (ShowData.History) {
    RunHistory();
    return;
  }
  Facts facts = GatherFacts();
  // The metrics do not name the log, so it is not opened for them.
  if (ShowData.Form != ShowForm::Metrics)
    ShowData.Log = ReadLogStart(ShowData.DataPath, ShowData.LogStart, ShowData.LogStartFound);
  switch (ShowData.Form) {
    case ShowForm::Text:
      ShowText(facts);
      break;
    case ShowForm::Json:
      ShowJson(facts);
      break;
    case ShowForm::Metrics:
    case ShowForm::Csv:  // only with --history
      ShowMetrics(facts);
      break;
  }
  // For programs the document tells the problem, and standard error too.
  if (ShowData.Form != ShowForm::Text && facts.Problem[0]) {
    Put(ShowData.Errors, "show_data: ");
    Put(ShowData.Errors, facts.Problem);
    Put(ShowData.Errors, "\n");
  }
}

// Writes the buffers and returns the exit status. It closes the output stream, so nothing may be
// written to it afterwards.
int WriteShowOutput(std::FILE* out, std::FILE* err, bool outputClosed) {
  // At most one of the two holds anything: a history puts its document into its own buffer, the
  // rest goes into ShowData.Output.
  std::fwrite(ShowData.Output.Chars, 1, ShowData.Output.Length, out);
  std::fwrite(ShowHistoryOutput.Chars, 1, static_cast<size_t>(ShowHistoryOutput.Length), out);
  // Small output may sit in the stream's buffer, where a full disk is not noticed; the flush
  // brings the error out while it can still be reported.
  bool written = std::fflush(out) == 0 && !std::ferror(out);
  // Taken at once, before another library call can change errno.
  int error = written ? 0 : errno;
  // A standard output that was closed when the program started counts as failed, whatever the
  // writes reported.
  if (outputClosed) {
    written = false;
    error = EBADF;
  }
  // A close can fail too, where a file system writes only then.
  if (std::fclose(out) != 0 && written) {
    written = false;
    error = errno;
  }
  // The collected messages come out even when the output failed, and before the line about that
  // failure.
  std::fwrite(ShowData.Errors.Chars, 1, ShowData.Errors.Length, err);
  // A failed write outweighs the other codes: a damaged record that could not be shown ends in 1,
  // not 3.
  if (written) return ShowData.ExitCode;
  std::fprintf(err, "show_data: the output could not be written: %s\n", std::strerror(error));
  std::fflush(err);
  return 1;
}
