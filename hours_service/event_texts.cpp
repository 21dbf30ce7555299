/*
 * Turns the end of an onoff run into the event's type and text, and into the exit status the
 * service reports. RunEventText puts the text together from WhenOf, RunSummary, OutputLines and
 * Advice, in that order. Each function looks at How before it reads Code, because the same number
 * means an exit code for one end and a system error for another. ServiceExitOf and
 * OutcomeOfServiceExit are a pair and must change together.
 */
#include "event_texts.h"

#include "command_lines.h"
#include "hours_file.h"

namespace {

constexpr std::string_view LineEnd = "\r\n";
constexpr std::string_view AsAdministrator = " in a Command Prompt run as administrator:";

std::string_view WhenOf(ServiceEvent event) {
  switch (event) {
    case ServiceEvent::Start: return "At the start of the service";
    case ServiceEvent::Stop: return "At the stop of the service";
    case ServiceEvent::ShutDown: return "At the shut-down";
    case ServiceEvent::Suspend: return "Before a sleep";
    case ServiceEvent::Resume: return "At a wake-up";
    case ServiceEvent::None: break;
  }
  return "At an event";
}

}  // namespace

std::string Program(const ServicePlaces& places, std::string_view name) {
  return std::string(places.ProgramFolder) + std::string(name);
}

namespace {

// A command to type, on a line of its own.
std::string Command(std::initializer_list<std::string_view> words) {
  // The command brings its own line end in front, so the sentence before it stops at the colon of
  // AsAdministrator.
  return std::string(LineEnd) + "  " + CommandLine(words);
}

// True for an empty line as well, since nothing is found in it. A tab does not count as a blank.
bool IsBlankLine(std::string_view line) { return line.find_first_not_of(' ') == std::string_view::npos; }

}  // namespace

EventType EventTypeOf(const RunOutcome& outcome) {
  if (outcome.How != RunOutcome::End::Exited) return EventType::Error;
  if (outcome.Code == 0) return EventType::Information;
  // A code that is not listed falls to Error, so a new exit code of onoff is reported as a failure
  // until it gets a case.
  return outcome.Code == 4 ? EventType::Warning : EventType::Error;
}

std::string OutputLines(std::string_view output) {
  std::string lines;
  std::string line;
  // For CR LF the carriage return closes the line and the line feed then closes an empty one,
  // which is dropped as blank. That is how the pair counts as one end and empty lines vanish.
  auto endLine = [&] {
    if (!IsBlankLine(line)) {
      // The line end goes in front of each kept line but the first, so none follows the last.
      if (!lines.empty()) lines += LineEnd;
      lines += line;
    }
    line.clear();
  };
  for (char c : output) {
    if (c == '\r' || c == '\n')
      endLine();
    else if (c != '\a')
      line += c;
  }
  // Output cut off in the middle of a line, as from a run ended at its limit, still gives its last
  // piece.
  endLine();
  return lines;
}

std::string Advice(const RunOutcome& outcome, SwitchWord word, const ServicePlaces& places) {
  std::string dataPath(places.DataPath);
  // The ends without an exit code return here, so the switch below sees exit codes and nothing
  // else.
  switch (outcome.How) {
    case RunOutcome::End::NotStarted:
      return "onoff.exe belongs in the folder of hours_service.exe.";
    case RunOutcome::End::PassedLimit:
      return "The record is as its last save left it. To see where the run waits, run it by hand" +
             std::string(AsAdministrator) + Command({Program(places, "onoff.exe"), WordOf(word), dataPath});
    case RunOutcome::End::Exited:
      break;
  }
  switch (outcome.Code) {
    case 0:
      // Empty advice makes RunEventText leave the line out altogether.
      return {};
    case 1:
    case 3:
    case 4:
      return "Mend the record with fix_data" + std::string(AsAdministrator) +
             Command({Program(places, "fix_data.exe"), dataPath});
    case 2:
      return "HOURS.DAT cannot be opened in " + dataPath + " (the folder or the pair may be missing). To create the pair" +
             std::string(AsAdministrator) + Command({Program(places, "new_data.exe"), dataPath});
    case PairBusyCode:
      return "Another program kept HOURS.DAT and HOURS.BAK for 10 s: nothing was saved.";
    case 255:
      return "The clock is behind the time last recorded, and the service has no keyboard to confirm it. Set the clock "
             "right, or answer the question by hand" +
             std::string(AsAdministrator) + Command({Program(places, "onoff.exe"), WordOf(word), dataPath});
    default:
      return "A file operation failed: run-time error " + std::to_string(outcome.Code) +
             " (README.txt lists the numbers).";
  }
}

std::string RunSummary(SwitchWord word, const RunOutcome& outcome, const ServicePlaces& places) {
  // The words are quoted here too, so the summary shows a folder with blanks in its quotes.
  std::string run = CommandLine({"onoff", WordOf(word), places.DataPath});
  switch (outcome.How) {
    case RunOutcome::End::Exited: return run + " ended with exit code " + std::to_string(outcome.Code);
    case RunOutcome::End::PassedLimit:
      return run + " did not end within " + std::to_string(RunLimitSeconds) + " s and was ended";
    case RunOutcome::End::NotStarted: break;
  }
  // A run that could not start is named by the full path of the program instead of the command,
  // and Code is the system's error number here.
  return Program(places, "onoff.exe") + " could not be started (Windows error " + std::to_string(outcome.Code) + ")";
}

std::string RunEventText(ServiceEvent event, SwitchWord word, const RunOutcome& outcome, std::string_view output,
                         bool serviceStops, const ServicePlaces& places) {
  // Each part after this line puts a line end before itself, and an empty part adds nothing, so
  // the text has no empty lines and no line end at its close.
  std::string text = std::string(WhenOf(event)) + ", " + RunSummary(word, outcome, places) + ".";
  std::string lines = OutputLines(output);
  if (!lines.empty()) text += std::string(LineEnd) + lines;
  std::string advice = Advice(outcome, word, places);
  if (!advice.empty()) text += std::string(LineEnd) + advice;
  if (serviceStops)
    text += std::string(LineEnd) + "The service has stopped. Once this is set right, start it again: net start hours-onoff";
  return text;
}

// Specific is filled just for an exit code other than 0: exit code 2 gives {1066, 2}, while a
// program that was not found gives {2, 0}.
ServiceExit ServiceExitOf(const RunOutcome& outcome) {
  switch (outcome.How) {
    case RunOutcome::End::Exited: return outcome.Code == 0 ? ServiceExit{} : ServiceExit{ErrorServiceSpecific, outcome.Code};
    case RunOutcome::End::PassedLimit: return {ErrorTimeout, 0};
    case RunOutcome::End::NotStarted: break;
  }
  return {outcome.Code, 0};
}

// The two marker numbers are tested before the rest, since what remains is taken as the system's
// error of a run that could not start. A zero status gives the default outcome, an exit with code
// 0.
RunOutcome OutcomeOfServiceExit(const ServiceExit& exit) {
  if (exit.Win32 == 0) return {};
  if (exit.Win32 == ErrorServiceSpecific) return {RunOutcome::End::Exited, exit.Specific};
  if (exit.Win32 == ErrorTimeout) return {RunOutcome::End::PassedLimit, 0};
  return {RunOutcome::End::NotStarted, exit.Win32};
}
