// The clock check: held when the system clock is behind the stored stamp.
// Either the clock is right and the record must be mended (code 1), or the
// user types the date and time, which go into the Clock and the system clock.

#include "calendar.h"
#include "number_texts.h"
#include "onoff.h"

namespace {

// A number of a date or time line, kept as its low 16 bits, so that -1 is
// 65535 and fails every range. False for any error position.
bool ParseLinePart(std::string_view text, uint16_t& value) {
  IntegerParse parsed = ParseInteger(text);
  if (parsed.ErrorPosition != 0) return false;
  value = static_cast<uint16_t>(parsed.Value);
  return true;
}

// The part of the line before the first separator, which must stand at
// position 2 or 3 (one or two characters in front of it); the line is left
// with what follows the separator.
bool TakeShortPart(std::string_view& line, char separator, uint16_t& value) {
  size_t at = line.find(separator);
  if (at != 1 && at != 2) return false;  // absent, or at position 1 or beyond 3
  if (!ParseLinePart(line.substr(0, at), value)) return false;
  line.remove_prefix(at + 1);
  return true;
}

}  // namespace

bool ParseDateLine(std::string_view line, uint16_t& month, uint16_t& day, uint16_t& year) {
  uint16_t m = 0, d = 0, y = 0;
  if (!TakeShortPart(line, '-', m)) return false;
  if (!TakeShortPart(line, '-', d)) return false;
  if (line.size() > 4 || !ParseLinePart(line, y)) return false;
  if (y >= 80 && y <= 99) y = static_cast<uint16_t>(1900 + y);  // below 80 stays: invalid
  if (!ClockTakesDate(y, m, d)) return false;                   // a date the system clock takes
  month = m;
  day = d;
  year = y;
  return true;
}

// A "," and hundredths count only after two "."; the last part of the line
// (the whole line without ".") has no length limit of its own.
bool ParseTimeLine(std::string_view line, uint16_t& hour, uint16_t& minute, uint16_t& second, uint16_t& hundredths) {
  uint16_t h = 0, m = 0, s = 0, hs = 0;
  if (line.find('.') == std::string_view::npos) {
    if (!ParseLinePart(line, h)) return false;
  } else if (!TakeShortPart(line, '.', h)) {
    return false;
  } else if (line.find('.') == std::string_view::npos) {
    if (!ParseLinePart(line, m)) return false;
  } else if (!TakeShortPart(line, '.', m)) {
    return false;
  } else if (line.find(',') == std::string_view::npos) {
    if (!ParseLinePart(line, s)) return false;
  } else if (!TakeShortPart(line, ',', s) || !ParseLinePart(line, hs)) {
    return false;
  }
  if (h > 23 || m > 59 || s > 59 || hs > 99) return false;
  hour = h;
  minute = m;
  second = s;
  hundredths = hs;
  return true;
}

namespace {

// Asks until a line begins with Y or N in either case; other lines, an empty
// one or one beginning with a blank, are passed over without a word.
char ReadYesOrNo() {
  for (;;) {
    Text line = ReadLine();
    if (line.Empty()) continue;
    char answer = UpCase(line[0]);
    if (answer == 'Y' || answer == 'N') return answer;
  }
}

// A date or time typed in is local time: its offset from UTC is what the
// zone's rules give for it.
void TakeOffsetOfClock() {
  ClockValues& c = Onoff.Clock;
  c.UtcOffsetMinutes = LocalUtcOffset(c.Year, c.Month, c.Day, c.Hour, c.Minute, c.Second);
}

// Whether a line's date or time could not be set into the system clock.
bool ClockNotSet = false;

void AskDate() {
  ClockValues& c = Onoff.Clock;
  for (;;) {
    WriteLineEnd();
    WriteText("Please enter the current date and time.");
    WriteLineEnd();
    WriteText("New Date (MM-DD-JJ): ");
    FlushOutput();
    Text line = ReadLine();
    if (line.Empty()) return;  // the date stays, and the system is not called
    if (ParseDateLine(line, c.Month, c.Day, c.Year)) {
      // Set at once: the date holds even if the time entry is broken off.
      if (!SetDate(c.Year, c.Month, c.Day)) ClockNotSet = true;
      TakeOffsetOfClock();
      return;
    }
    WriteLineEnd();
    WriteText("Invalid date !");
    WriteLineEnd();
  }
}

void AskTime() {
  ClockValues& c = Onoff.Clock;
  WriteLineEnd();
  for (;;) {
    WriteText("New time (HH.MM.SS): ");
    FlushOutput();
    Text line = ReadLine();
    if (line.Empty()) return;
    if (ParseTimeLine(line, c.Hour, c.Minute, c.Second, c.Hundredths)) {
      if (!SetTime(c.Hour, c.Minute, c.Second, c.Hundredths)) ClockNotSet = true;
      TakeOffsetOfClock();
      return;
    }
    WriteLineEnd();
    WriteText("Invalid time !");
    WriteLineEnd();
  }
}

}  // namespace

bool ClockIsConfirmed() {
  const ClockValues& c = Onoff.Clock;
  // The callers have ended their last line: this shows as an empty line.
  WriteLineEnd();
  // " am " whatever the hour: 15:30:00 am.
  WriteChar(7);
  WriteText("Are you sure that the time is: ");
  WriteInteger(c.Hour);
  WriteText(":");
  WriteText(TwoDigits(c.Minute));
  WriteText(":");
  WriteText(TwoDigits(c.Second));
  WriteText(" am ");
  WriteInteger(c.Day);
  WriteText(".");
  WriteInteger(c.Month);
  WriteText(".");
  WriteInteger(c.Year);
  WriteText(" ?");
  WriteLineEnd();
  WriteText("Please enter \"Y\" or \"N\" : ");  // once per call, not after a line passed over
  FlushOutput();

  if (ReadYesOrNo() == 'Y') return true;
  ClockNotSet = false;
  AskDate();
  AskTime();
  // The run goes on with the date and time typed, but the system keeps its
  // clock: the person should know that the next run will ask again.
  if (ClockNotSet) {
    WriteText("The system clock could not be set !");
    WriteLineEnd();
  }
  return false;
}

void ConfirmClock() {
  if (!ClockIsConfirmed()) return;
  // The clock is right, so the stored stamp is not: nothing is written.
  WriteLineEnd();
  FailWith("There must be an error in the \"HOURS.DAT\" file. Please use the tool FIX_DATA !", 1);
}

bool ClockBehindStamp() { return SessionHours(Onoff.Record, Onoff.Clock).ClockBehind; }
