#include "fix_data.h"

#include <cmath>

#include "characters.h"
#include "console.h"
#include "hours_file.h"
#include "local_time.h"
#include "number_texts.h"

FixDataState FixData;

namespace {

// Every answer is typed from this column on, and the value is written back here.
constexpr int AnswerColumn = 20;
constexpr int FirstFieldRow = 11;
constexpr int QuestionRow = 20;
constexpr int ReasonRow = 21;

// A total that may be shown and stored: it has a six-byte form and its
// integer part fits 32 bits. No answer brings a total outside into the
// record, and none is ever written.
bool TotalInRange(Real6 total) {
  int32_t whole = 0;
  return !total.OutOfRange && Real6Trunc(total, whole);
}

// The one character of Status; a length byte of 0 shows nothing. The record
// holds room for one character only, so any other length shows that one.
void WriteStatus() {
  if (FixData.Record.StatusLength != 0) WriteChar(FixData.Record.Status);
}

void CheckAccess() {
  WriteLineEnd();
  FlushOutput();
  // No prompt and no echo; a key typed while the program was starting counts.
  Key key = ReadKey();
  FixData.Answer = Text(key.View());
  if (key.Is(AccessCharacter)) return;
  WriteChar(7);
  WriteText("You are not allowed to edit the data file !!!");
  WriteChar(7);
  WriteLineEnd();
  ExitProgram(0);
}

void ShowHeader() {
  ClearScreen();
  WriteLineEnd();
  WriteText("Modification of the data file HOURS.DAT.");
  WriteLineEnd();
  WriteText("---------------------------------------");
  WriteLineEnd();
}

// Rows 4 to 7: the record as loaded; they are not written again in this run.
void ShowRecord() {
  const HoursRecord& r = FixData.Record;
  WriteText("  Status             : ");
  WriteStatus();
  WriteLineEnd();
  WriteText("  time               : ");
  WriteInteger(r.Hour);
  WriteChar(':');
  WriteInteger(r.Minute);
  WriteChar('.');
  WriteInteger(r.Second);
  WriteLineEnd();
  WriteText("  date               : ");
  WriteInteger(r.Month);
  WriteChar('-');
  WriteInteger(r.Day);
  WriteChar('-');
  WriteInteger(r.Year);
  WriteLineEnd();
  WriteText("  total working hours: ");
  WriteText(HoursFigure(r.TotalHours));
  WriteLineEnd();
}

// The prompt from column 1 of the row, then the answer read from column 20;
// its echo stays where the value written back does not cover it.
void AskAt(int row, std::string_view prompt) {
  WriteText(prompt);
  GotoColumnRow(AnswerColumn, row);
  FixData.Answer = ReadLine();
}

void EditStatus(int row) {
  AskAt(row, "  Status         :       (a: computer running, l: computer has been shut off.)");
  // Whatever the first character is, it becomes the Status, unchecked; but
  // the record holds one byte, and a character of several keeps the Status
  // as it was rather than leave part of itself there.
  if (!FixData.Answer.Empty() && Utf8SequenceLength(static_cast<unsigned char>(FixData.Answer[0])) == 1)
    SetStatus(FixData.Record, FixData.Answer[0]);
  GotoColumnRow(AnswerColumn, row);
  WriteStatus();
  WriteLineEnd();
}

// An invalid answer counts as 0. A value outside -32768 to 32767 has no place
// in the 16-bit field, so the field keeps what it held rather than a cut value.
void EditInteger(int row, std::string_view prompt, int16_t& field) {
  AskAt(row, prompt);
  if (!FixData.Answer.Empty()) {
    int32_t value = ParseInteger(FixData.Answer).Value;
    if (value >= -32768 && value <= 32767) field = static_cast<int16_t>(value);
  }
  GotoColumnRow(AnswerColumn, row);
  WriteInteger(field);
  WriteLineEnd();
}

// "+" or "-" as the very first character adds the answer (the sign is its
// own); anything else, a blank in front of a sign included, replaces the
// total. A result that could not be shown or stored leaves the total as it was.
void EditTotal(int row) {
  AskAt(row, "  working hours  :              (+ [value], - [value] or enter new value.)");
  if (!FixData.Answer.Empty()) {
    FixData.HoursValue = ParseReal6(FixData.Answer).Value;
    char first = FixData.Answer[0];
    Real6 total = (first == '+' || first == '-') ? FixData.Record.TotalHours + FixData.HoursValue : FixData.HoursValue;
    if (TotalInRange(total)) FixData.Record.TotalHours = total;
  }
  GotoColumnRow(AnswerColumn, row);
  WriteText(HoursFigure(FixData.Record.TotalHours));
  WriteLineEnd();
}

void EditPass() {
  GotoColumnRow(1, QuestionRow);
  ClearToEndOfRow();
  GotoColumnRow(1, 9);
  WriteText("Please enter new values.    (ENTER => no change)");
  WriteLineEnd();
  WriteLineEnd();
  // The date is asked month first.
  HoursRecord& r = FixData.Record;
  int row = FirstFieldRow;
  EditStatus(row++);
  EditInteger(row++, "  time:      hour:           ", r.Hour);
  EditInteger(row++, "              min:           ", r.Minute);
  EditInteger(row++, "              sec:           ", r.Second);
  EditInteger(row++, "  Date:     month:           ", r.Month);
  EditInteger(row++, "              day:           ", r.Day);
  EditInteger(row++, "             year:           ", r.Year);
  EditTotal(row);
}

// Only Enter confirms; every other key starts another pass that keeps the
// changes. A total still out of range (as loaded) is not saved: Enter then
// starts another pass as well, until an answer has brought the total back,
// and the row below the question says why until the next question.
void ConfirmChanges() {
  WriteLineEnd();
  if (FixData.TotalRefused) {
    GotoColumnRow(1, ReasonRow);
    ClearToEndOfRow();
    GotoColumnRow(1, QuestionRow);
    FixData.TotalRefused = false;
  }
  WriteText("Are the changes okay ? ( \"N\" if No, or ENTER if Yes.)");
  FlushOutput();
  Key key = ReadKey();
  FixData.Answer = Text(key.View());
  // A key without a character comes as 0 and its scan code: the code is
  // dropped here, so that it never lands in the next answer.
  if (key.IsExtendedLead()) ReadKey();
  bool storable = TotalInRange(FixData.Record.TotalHours);
  FixData.Confirmed = key.Is(13) && storable;
  if (key.Is(13) && !storable) {
    FixData.TotalRefused = true;
    GotoColumnRow(1, ReasonRow);
    WriteText("The total working hours cannot be stored: please enter another one.");
  }
}

}  // namespace

void RunFixData() {
  FixData = FixDataState{};
  FixData.DataPath = ParamWord(1);
  CheckAccess();
  ShowHeader();
  ClockValues clock;
  ReadClock(clock);
  RunMoment now{ClockUtcSeconds(clock), ReadBootIdentity(), clock.UtcOffsetMinutes};
  // The rewrite saves only if HOURS.DAT still holds what was loaded here.
  PairOutcome outcome = LoadHoursFile(FixData.DataPath, now, FixData.Pair, FixData.Record);
  if (!outcome.Ok()) TellOutcome(outcome);
  ShowRecord();
  Real6 loadedTotal = FixData.Record.TotalHours;
  // Row 8, between the record and the questions: what the load mended.
  WriteText(MendLine(FixData.Pair.Mended));
  while (!FixData.Confirmed) {
    EditPass();
    ConfirmChanges();
  }
  // The log tells the edit, and by how much it changed the total.
  LogEntry edit{now.UtcSeconds, now.UtcOffsetMinutes, LogEvent::Edit,
                std::llround((Real6ToDouble(FixData.Record.TotalHours) - Real6ToDouble(loadedTotal)) * 3600),
                LogTotal(FixData.Record.TotalHours)};
  outcome = RewriteHoursFile(FixData.Pair, FixData.Record, now, &edit);
  if (!outcome.Ok()) TellOutcome(outcome);
  WriteLineEnd();
}
