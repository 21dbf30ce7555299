#pragma once
// What the service writes to the event log after a run of onoff, and what
// it tells the service manager when it stops: pure functions of the run's
// end and its captured output, so that every text is proved on every
// platform (wine's event log keeps none of them).
//
// Each kind of event has its own ID (messages.mc holds one message for
// each, its text the event's own), so that a monitor can select by ID
// alone; the type follows the ID:
//
//   ID   type         the kind
//   100  Information  a switch-on recorded at the start of the service (or
//                     once the clock was set, after a start that waited)
//   101  Information  a switch-off recorded at a stop or the shut-down
//   102  Information  a switch-off recorded before a sleep
//   103  Information  a switch-on recorded at a wake-up
//   104  Information  the heartbeat works again, after a failure (210)
//   105  Information  the metrics file is written again, after a failure (211)
//   110  Warning      onoff mended the pair (its line "Mended: ...")
//   111  Warning      onoff found the last session's switch-off unrecorded and
//                     recorded it at the last moment the computer was seen
//                     working (its line "The switch-off was not recorded; ...")
//   120  Warning      OFF found the record not marked running (exit code 4):
//                     an OFF by hand, a record mended to shut off; nothing
//                     changed, nothing is counted twice
//   200  Error        the data folder or the pair is missing (exit code 2)
//   202  Error        HOURS.DAT is there but cannot be opened (2)
//   203  Error        the record is damaged (1, 3)
//   204  Error        the clock is behind the time last recorded (255)
//   205  Error        another program kept the pair for 10 s (6)
//   206  Error        a file operation failed: a run-time stop
//   207  Error        the run did not end within its time and was ended
//   208  Error        onoff.exe could not be started
//   209  Error        the service refused to start: a program or a folder that
//                     another user may change (access_rules.h)
//   210  Error        the heartbeat (onoff --seen) failed
//   211  Error        the metrics file could not be written
//
// A run of onoff writes one event of its own (100 to 103, 120, 200 to 208),
// and before it one for each finding in its output: 110 for a mend and 111
// for a switch-off found unrecorded, so a run that found both writes three
// events (110, 111, then its own). An Error means that the switch is not
// recorded and the record or the set-up needs the user, except 210 and 211,
// where the switches still are.
//
// The text: one line that says when, which word and how it ended; the
// output's text lines; what to do about it, with the exact command to type;
// after an ON that failed, that the service has stopped or waits. Lines end
// in CR LF.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pair_causes.h"
#include "switch_rules.h"

constexpr int RunLimitSeconds = 30;

enum class EventType : uint8_t { Information, Warning, Error };

constexpr uint16_t EventSwitchOn = 100;
constexpr uint16_t EventSwitchOff = 101;
constexpr uint16_t EventSleep = 102;
constexpr uint16_t EventWake = 103;
constexpr uint16_t EventHeartbeatAgain = 104;
constexpr uint16_t EventMetricsAgain = 105;
constexpr uint16_t EventMended = 110;
constexpr uint16_t EventSwitchOffMissed = 111;
constexpr uint16_t EventNotRunning = 120;
constexpr uint16_t EventPairMissing = 200;
constexpr uint16_t EventPairUnopened = 202;
constexpr uint16_t EventRecordDamaged = 203;
constexpr uint16_t EventClockBehind = 204;
constexpr uint16_t EventPairBusy = 205;
constexpr uint16_t EventRuntimeStop = 206;
constexpr uint16_t EventPassedLimit = 207;
constexpr uint16_t EventNotStarted = 208;
constexpr uint16_t EventRefused = 209;
constexpr uint16_t EventHeartbeatFailed = 210;
constexpr uint16_t EventMetricsFailed = 211;

// Every ID, for the message table's test.
constexpr uint16_t EventIds[] = {100, 101, 102, 103, 104, 105, 110, 111, 120, 200,
                                 202, 203, 204, 205, 206, 207, 208, 209, 210, 211};

EventType EventTypeOfId(uint16_t id);

// One event as the service writes it.
struct EventLogEntry {
  uint16_t Id = 0;
  EventType Type = EventType::Information;
  std::string Text;
};

struct RunOutcome {
  // Refused: the service would not run it (access_rules.h); the output is why.
  enum class End : uint8_t { Exited, PassedLimit, NotStarted, Refused };
  End How = End::Exited;
  uint32_t Code = 0;  // the exit code; for NotStarted the system's error number
};

// Where the programs and the record are: the folder of hours_service.exe
// (and onoff.exe, new_data.exe, fix_data.exe) and the DataPath, both with
// their final backslash.
struct ServicePlaces {
  std::string_view ProgramFolder;
  std::string_view DataPath;
};

EventType EventTypeOf(const RunOutcome& outcome);

// A program of the folder the service runs from, by its file name.
std::string Program(const ServicePlaces& places, std::string_view name);

// The text lines of a captured output: a line ends at a line feed or a
// carriage return (CR LF is one end), bells are dropped, and so are lines
// with nothing but blanks; the others stay as the program wrote them.
// Joined with CR LF, no line end after the last.
std::string OutputLines(std::string_view output);

// Which run ended how: "onoff ON C:\ProgramData\hours\ ended with exit code 2".
std::string RunSummary(SwitchWord word, const RunOutcome& outcome, const ServicePlaces& places);

// What the user is to do after a run that ended so: a sentence and where it
// helps an indented command; empty after exit code 0. cause: what the
// service found in the data folder after exit code 2 (pair_causes.h).
std::string Advice(const RunOutcome& outcome, SwitchWord word, PairCause cause, const ServicePlaces& places);

// A run of onoff as the service saw it.
struct RunReport {
  ServiceEvent Event = ServiceEvent::None;
  SwitchWord Word = SwitchWord::None;
  RunOutcome Outcome;
  std::string_view Output;
  ServiceEffect Effect = ServiceEffect::GoesOn;
  PairCause Cause = PairCause::Unknown;  // after exit code 2
};

// The ID of the run's own event.
uint16_t EventIdOf(const RunReport& report);

// The whole text of the run's own event.
std::string RunEventText(const RunReport& report, const ServicePlaces& places);

// The events of a run, in the order they are written: its findings (110,
// 111), then its own.
std::vector<EventLogEntry> RunEvents(const RunReport& report, const ServicePlaces& places);

// The heartbeat's run, every minute: whether it worked, and whether it
// failed because the onoff.exe beside the service does not know --seen yet
// (it ends with its parameters error, 2, without the line "onoff --seen:
// " of a real failure), which is no failure to tell: such an onoff counts
// a session that no switch-off ended as before.
enum class Heartbeat : uint8_t { Works, NotKnown, Fails };
Heartbeat HeartbeatOf(const RunOutcome& outcome, std::string_view output);

// The event after a heartbeat, if any (Id 0: none): a failure once, when it
// begins, and the first run that works after it.
EventLogEntry HeartbeatEvent(bool wasFailing, Heartbeat now, const RunOutcome& outcome, std::string_view output,
                             const ServicePlaces& places);

// show_data --openmetrics's output goes into the metrics file only whole,
// as on Linux: not after its exit code 1 (it could not be written whole),
// and only when its last line is "# EOF" (a record that is missing or
// damaged is told in the text, with exit code 2 or 3). Why not, or empty.
std::string MetricsProblem(const RunOutcome& outcome, std::string_view output);

// The text for the file with line feeds alone, as OpenMetrics has them:
// show_data.exe ends its lines with CR LF, as every console program of the
// set does on Windows.
std::string WithLineFeeds(std::string_view output);

// The event of a metrics file that could not be written (211), once, when
// the failure begins, and of the first write after one (105); Id 0: none.
EventLogEntry MetricsEvent(bool wasFailing, std::string_view problem, std::string_view file);

// The service's exit status after a run that failed: onoff's exit code as
// the service-specific code (ERROR_SERVICE_SPECIFIC_ERROR, 1066), a run at
// its limit as ERROR_TIMEOUT (1460), a run that could not start as the
// system's error, a refusal as ERROR_ACCESS_DENIED (5). `net start` and
// `sc query` show them; the install reads them back. While the service
// waits for the clock it runs with the exit status of that ON (1066, 255).
constexpr uint32_t ErrorServiceSpecific = 1066;
constexpr uint32_t ErrorTimeout = 1460;
constexpr uint32_t ErrorAccessDenied = 5;

struct ServiceExit {
  uint32_t Win32 = 0;
  uint32_t Specific = 0;
};

ServiceExit ServiceExitOf(const RunOutcome& outcome);
RunOutcome OutcomeOfServiceExit(const ServiceExit& exit);
