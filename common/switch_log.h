#pragma once
// HOURS.LOG, the log of switches beside the pair: one line for every switch
// that a program saved, appended whole after its save and synced with it,
// so that the hours of every day, week and month can be told afterwards
// (show_data --history). Plain text that a person reads and a spreadsheet
// opens: a header line, then one line a switch, fields separated by commas:
//
//   utc,offset,event,seconds,total_hours
//   2026-01-05T08:05:09Z,+01:00,on,0,12.5000
//   2026-01-05T16:32:09Z,+01:00,off,30420,20.9500
//
//   utc          the moment, in UTC
//   offset       how far local time was then ahead of UTC
//   event        on, off, sleep (a switch-off for a sleep), wake (its
//                switch-on), missed-off (a switch-off that nobody recorded,
//                at the last moment the computer was seen working), mend (a
//                run mended the pair after an interrupted save), edit (by
//                fix_data), new (a new pair by new_data)
//   seconds      the working seconds of the session it closed (off, sleep,
//                missed-off); the change of the total (edit, signed);
//                otherwise 0
//   total_hours  the total after it, in hours
//
// A power cut leaves at most a part of the last line, which readers pass
// over. The 20-byte record is never read from here: the log only tells.

#include <cstdint>
#include <string_view>

#include "real6.h"
#include "text.h"

enum class LogEvent : uint8_t { On, Off, Sleep, Wake, MissedOff, Mend, Edit, New };

struct LogEntry {
  int64_t Utc = 0;
  int32_t OffsetMinutes = 0;
  LogEvent Event = LogEvent::On;
  int64_t Seconds = 0;
  double TotalHours = 0;  // as the line gives it, to a ten-thousandth
};

constexpr std::string_view LogHeader = "utc,offset,event,seconds,total_hours\n";

std::string_view LogEventName(LogEvent event);
// The line of an entry, with its line end; at most 80 bytes.
Text FormatLogLine(const LogEntry& entry);
// The entry of a line (without its line end): false for a line that is no
// entry (the header, a damaged or cut line), the entry untouched then.
bool ParseLogLine(std::string_view line, LogEntry& entry);
// The total as the log writes it.
double LogTotal(Real6 total);

// What a line of the log is to a reader. A line the programs wrote is an
// entry; the start of one that a power cut ended (at the end of the log, or
// in the middle where the next append closed it with a line end) is cut;
// the header stands at the top, and again where the log was begun anew.
enum class LogLine : uint8_t { Entry, Header, Blank, Cut, Damaged };
// The kind of a line (without its line end), and its entry. ended: the line
// had its line end; the last bytes of a log have none, and are an entry only
// where every field is whole, the total with its four places.
LogLine ReadLogLine(std::string_view line, bool ended, LogEntry& entry);

// A total or a change of the log in ten-thousandths of an hour, the places
// the log writes: exact, so that sums of them add up to the digit.
constexpr int64_t LogUnitsPerHour = 10000;
int64_t LogUnits(double hours);
// Seconds in those units, to the nearest (3600 s are 10000 units).
int64_t LogUnitsOfSeconds(int64_t seconds);
