#pragma once
// What the service writes to the event log after a run of onoff, and what
// it tells the service manager when it stops: pure functions of the run's
// end and its captured output, so that every text is proved on every
// platform (wine's event log keeps none of them).
//
// The event's type:
//
//   exit code 0                              Information: the switch is recorded
//   exit code 4                              Warning: OFF found the record not
//                                            marked running (an OFF by hand, a
//                                            record mended to shut off); nothing
//                                            changed, nothing is counted twice
//   exit codes 1, 2, 3, 6, 255, a run-time   Error: the switch is not recorded
//   stop, a run ended at its limit, a run    and the record or the set-up needs
//   that could not start                     the user
//
// The text: one line that says when, which word and how it ended; the
// output's text lines; what to do about it, with the exact command to type;
// after an ON that failed, that the service has stopped. Lines end in CR LF.

#include <cstdint>
#include <string>
#include <string_view>

#include "switch_rules.h"

constexpr int RunLimitSeconds = 30;

enum class EventType : uint8_t { Information, Warning, Error };

struct RunOutcome {
  enum class End : uint8_t { Exited, PassedLimit, NotStarted };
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
// helps an indented command; empty after exit code 0.
std::string Advice(const RunOutcome& outcome, SwitchWord word, const ServicePlaces& places);

// The whole text of the event. serviceStops: the run's failure stops the service.
std::string RunEventText(ServiceEvent event, SwitchWord word, const RunOutcome& outcome, std::string_view output,
                         bool serviceStops, const ServicePlaces& places);

// The service's exit status after a run that failed: onoff's exit code as
// the service-specific code (ERROR_SERVICE_SPECIFIC_ERROR, 1066), a run at
// its limit as ERROR_TIMEOUT (1460), a run that could not start as the
// system's error. `net start` and `sc query` show them; the install reads
// them back.
constexpr uint32_t ErrorServiceSpecific = 1066;
constexpr uint32_t ErrorTimeout = 1460;

struct ServiceExit {
  uint32_t Win32 = 0;
  uint32_t Specific = 0;
};

ServiceExit ServiceExitOf(const RunOutcome& outcome);
RunOutcome OutcomeOfServiceExit(const ServiceExit& exit);
