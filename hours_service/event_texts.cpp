/*
 * Turns the end of a run and its captured output into event log entries, and into the exit status
 * the service reports. RunEvents builds the entries for a switch: first the findings picked out of
 * the output by LinesStarting, then the run's own entry, whose ID, type and text come from
 * EventIdOf, EventTypeOf and RunEventText. The heartbeat and the metrics file have functions of
 * their own, which speak only when a failure begins or ends. Nothing is kept between calls: the
 * caller remembers whether the last try failed and passes it in.
 */
#include "event_texts.h"

#include "command_lines.h"
#include "hours_file.h"

namespace {

constexpr std::string_view LineEnd = "\r\n";
// Ends in a colon because the text of Command, which starts on a new line, is put right after it.
constexpr std::string_view AsAdministrator = " in a Command Prompt run as administrator:";
// onoff's lines that tell a finding (one line each).
constexpr std::string_view MendedLine = "Mended: ";
// The findings are known only by how these lines begin, so the three texts must match what onoff
// prints, letter for letter. If they differ, LinesStarting returns nothing and the finding gets no
// event.
constexpr std::string_view MissedLine = "The switch-off was not recorded;";
constexpr std::string_view SeenFailureLine = "onoff --seen: ";

// Gives the opening words of an event's text; the caller adds the comma. None leaves the switch
// and gets the general wording at the end.
std::string_view WhenOf(ServiceEvent event) {
  switch (event) {
    case ServiceEvent::Start:
      return "At the start of the service";
    case ServiceEvent::Stop:
      return "At the stop of the service";
    case ServiceEvent::ShutDown:
      return "At the shut-down";
    case ServiceEvent::Suspend:
      return "Before a sleep";
    case ServiceEvent::Resume:
      return "At a wake-up";
    case ServiceEvent::TimeChange:
      return "Once the clock was set";
    case ServiceEvent::Retry:
      return "Asked to try again";
    case ServiceEvent::Minute:
      return "Every minute";
    case ServiceEvent::None:
      break;
  }
  return "At an event";
}

}  // namespace

// The two parts are simply joined, so the folder must already end in its backslash.
std::string Program(const ServicePlaces& places, std::string_view name) {
  return std::string(places.ProgramFolder) + std::string(name);
}

namespace {

// A command to type, on a line of its own.
std::string Command(std::initializer_list<std::string_view> words) {
  // The line end stands in front and none follows, so a caller with more to say after the command
  // adds its own LineEnd, as Advice does.
  return std::string(LineEnd) + "  " + CommandLine(words);
}

// An empty line counts as blank, since nothing is found in it. Only the space character is passed
// over: a line with a tab is kept as text.
bool IsBlankLine(std::string_view line) { return line.find_first_not_of(' ') == std::string_view::npos; }

// substr stops at the end of a text shorter than the start, so such a text compares as different
// and is not read past its end.
bool StartsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

// The lines of the output that begin so, joined with CR LF.
std::string LinesStarting(std::string_view output, std::string_view start) {
  // OutputLines runs first, so the loop below has to know one line end only, CR LF, whatever the
  // program wrote. The result is held in a local string because rest and line are views into it.
  std::string lines = OutputLines(output), found;
  std::string_view rest = lines;
  while (!rest.empty()) {
    size_t end = rest.find(LineEnd);
    // For the last line end is npos, and substr then takes all that remains; the break below must
    // come before end is used to move on.
    std::string_view line = rest.substr(0, end);
    if (StartsWith(line, start)) {
      if (!found.empty()) found += LineEnd;
      found += line;
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + LineEnd.size());
  }
  return found;
}

// After exit code 2: what the service found, and what to do about it.
std::string PairAdvice(PairCause cause, const ServicePlaces& places) {
  std::string dataPath(places.DataPath);
  std::string dat = dataPath + "HOURS.DAT", bak = dataPath + "HOURS.BAK";
  std::string asAdministrator(AsAdministrator);
  // Each cause that can be mended by one command gets that command with the real paths filled in.
  // Unknown leaves the switch and gets show_data, which looks without a cause being claimed.
  switch (cause) {
    case PairCause::FolderMissing:
      return "The data folder " + dataPath + " does not exist. To create it and the pair in it (the count starting " +
             "from 0)" + asAdministrator + Command({Program(places, "hours_service.exe"), "configure", dataPath});
    case PairCause::NotAFolder:
      return "What is at " + dataPath +
             " is no folder: the service's data folder is wrong. Install the service again with the folder of the "
             "record (README.txt tells how).";
    case PairCause::PairMissing:
      return "Neither HOURS.DAT nor HOURS.BAK is in " + dataPath + ". To create the pair (the count starting from 0)" +
             asAdministrator + Command({Program(places, "new_data.exe"), dataPath});
    case PairCause::DatNotAFile:
      return "What is at " + dat +
             " is no file (a folder, or a device). Move it away, then put the record back from HOURS.BAK" +
             asAdministrator + Command({"copy", "/b", bak, dat});
    case PairCause::DatHeld:
      return "Another program holds " + dat +
             " open (a backup, a virus scanner, an editor), so nothing was saved; the pair is as it was.";
    case PairCause::DatReadOnly:
      return dat + " has the read-only attribute. To clear it" + asAdministrator + Command({"attrib", "-r", dat});
    case PairCause::DatDenied:
      return "The service may not open " + dat + " (its access list). To give it the data folder's access list again" +
             asAdministrator + Command({"icacls", dat, "/reset"});
    case PairCause::OpensNow:
      return "HOURS.DAT in " + dataPath +
             " can be opened now: whatever kept it (another program, a disk that was not ready) has let go.";
    case PairCause::Unknown:
      break;
  }
  return "HOURS.DAT cannot be opened in " + dataPath + ". What show_data finds there" + asAdministrator +
         Command({Program(places, "show_data.exe"), dataPath});
}

}  // namespace

// The code is an exit code only when the run exited, so How is tested first: a run that could not
// start with system error 4 is an Error, while exit code 4 is a Warning.
EventType EventTypeOf(const RunOutcome& outcome) {
  if (outcome.How != RunOutcome::End::Exited) return EventType::Error;
  if (outcome.Code == 0) return EventType::Information;
  return outcome.Code == 4 ? EventType::Warning : EventType::Error;
}

// Tests from the top down, so the type follows from the ID's range: 105 is Information, 111 and
// 120 are Warnings, 210 is an Error. A new ID must be put in the range of its type.
EventType EventTypeOfId(uint16_t id) {
  if (id >= 200) return EventType::Error;
  return id >= 110 ? EventType::Warning : EventType::Information;
}

std::string OutputLines(std::string_view output) {
  std::string lines;
  std::string line;
  // Runs at each CR and each LF. In CR LF the second call finds an empty line and adds nothing, so
  // the pair counts as one end: "a", CR, LF, CR, LF, "b" gives two lines, a and b. The separator
  // goes in front of each line but the first, which keeps the result free of a final line end.
  auto endLine = [&] {
    if (!IsBlankLine(line)) {
      if (!lines.empty()) lines += LineEnd;
      lines += line;
    }
    // Cleared for a blank line too, or its spaces would lead the next line.
    line.clear();
  };
  for (char c : output) {
    if (c == '\r' || c == '\n')
      endLine();
    else if (c != '\a')
      line += c;
  }
  // Takes in a last line that the output did not end; after a complete line it has nothing to add.
  endLine();
  return lines;
}

std::string Advice(const RunOutcome& outcome, SwitchWord word, PairCause cause, const ServicePlaces& places) {
  std::string dataPath(places.DataPath);
  // How is settled before Code is read, because only an exited run has an exit code to advise on.
  // The first three cases return, and Exited goes on to the switch below.
  switch (outcome.How) {
    case RunOutcome::End::NotStarted:
      return "onoff.exe belongs in the folder of hours_service.exe.";
    case RunOutcome::End::PassedLimit:
      return "The record is as its last save left it. To see where the run waits, run it by hand" +
             std::string(AsAdministrator) + Command({Program(places, "onoff.exe"), WordOf(word), dataPath});
    case RunOutcome::End::Refused:
      return "The service runs as the system: only SYSTEM and the Administrators may change what it runs and reads. "
             "To set the programs' folder and the data folder so" +
             std::string(AsAdministrator) + Command({Program(places, "hours_service.exe"), "configure", dataPath}) +
             std::string(LineEnd) + "A folder above them is yours to set right (README.txt tells how).";
    case RunOutcome::End::Exited:
      break;
  }
  switch (outcome.Code) {
    case 0:
      return {};
    case 1:
    case 3:
    case 4:
      return "Mend the record with fix_data" + std::string(AsAdministrator) +
             Command({Program(places, "fix_data.exe"), dataPath});
    // Exit code 2 alone does not tell what is wrong with the pair, so the advice depends on the
    // cause the caller found in the data folder.
    case 2:
      return PairAdvice(cause, places);
    case PairBusyCode:
      return "Another program kept HOURS.DAT and HOURS.BAK for 10 s: nothing was saved.";
    case ClockQuestionCode:
      // ON has its own text because the service tries it again, by itself once the clock is set or
      // when told by the sc command. For another word the advice ends with the command to run by
      // hand.
      if (word == SwitchWord::On)
        return "The clock is behind the time last recorded, and the service has no keyboard to confirm it. Set the "
               "clock right: the service runs onoff ON again once the clock is set, and at the next wake-up. If the "
               "clock is right, the record is not: answer the question by hand" +
               std::string(AsAdministrator) + Command({Program(places, "onoff.exe"), WordOf(word), dataPath}) +
               std::string(LineEnd) + "and mend the record as onoff says; then the service tries again when told:" +
               Command({"sc", "control", "hours-onoff", "128"});
      return "The clock is behind the time last recorded, and the service has no keyboard to confirm it. Set the clock "
             "right, or answer the question by hand" +
             std::string(AsAdministrator) + Command({Program(places, "onoff.exe"), WordOf(word), dataPath});
    // Every other exit code is taken as a run-time error number and shown as it is.
    default:
      return "A file operation failed: run-time error " + std::to_string(outcome.Code) +
             " (README.txt lists the numbers).";
  }
}

// Gives a clause without a full stop, so that RunEventText and HeartbeatEvent can put words before
// it and close the sentence. A run that could not start is named by the full path of onoff.exe,
// and its Code is shown as a Windows error and not as an exit code.
std::string RunSummary(SwitchWord word, const RunOutcome& outcome, const ServicePlaces& places) {
  std::string run = CommandLine({"onoff", WordOf(word), places.DataPath});
  switch (outcome.How) {
    case RunOutcome::End::Exited:
      return run + " ended with exit code " + std::to_string(outcome.Code);
    case RunOutcome::End::PassedLimit:
      return run + " did not end within " + std::to_string(RunLimitSeconds) + " s and was ended";
    case RunOutcome::End::Refused:
      return "the service refused to run " + run;
    case RunOutcome::End::NotStarted:
      break;
  }
  return Program(places, "onoff.exe") + " could not be started (Windows error " + std::to_string(outcome.Code) + ")";
}

uint16_t EventIdOf(const RunReport& report) {
  const RunOutcome& outcome = report.Outcome;
  switch (outcome.How) {
    case RunOutcome::End::PassedLimit:
      return EventPassedLimit;
    case RunOutcome::End::NotStarted:
      return EventNotStarted;
    case RunOutcome::End::Refused:
      return EventRefused;
    case RunOutcome::End::Exited:
      break;
  }
  switch (outcome.Code) {
    case 0:
      // The same exit code 0 gets one of four IDs by word and event: OFF before a sleep is 102 and
      // any other OFF 101, ON at a wake-up is 103 and any other ON 100, such as one after the
      // clock was set. A word that is not Off counts as a switch-on here, so the heartbeat's runs
      // take their IDs from HeartbeatEvent instead.
      if (report.Word == SwitchWord::Off) return report.Event == ServiceEvent::Suspend ? EventSleep : EventSwitchOff;
      return report.Event == ServiceEvent::Resume ? EventWake : EventSwitchOn;
    case 1:
    case 3:
      return EventRecordDamaged;
    case 2:
      // A path that is no folder shares the ID of a missing pair; the remaining causes mean that
      // HOURS.DAT could not be opened.
      if (NothingOfThePair(report.Cause) || report.Cause == PairCause::NotAFolder) return EventPairMissing;
      return EventPairUnopened;
    case 4:
      return EventNotRunning;
    case PairBusyCode:
      return EventPairBusy;
    case ClockQuestionCode:
      return EventClockBehind;
    default:
      return EventRuntimeStop;
  }
}

std::string RunEventText(const RunReport& report, const ServicePlaces& places) {
  std::string text = std::string(WhenOf(report.Event)) + ", " + RunSummary(report.Word, report.Outcome, places) + ".";
  std::string lines = OutputLines(report.Output);
  if (!lines.empty()) text += std::string(LineEnd) + lines;
  std::string advice = Advice(report.Outcome, report.Word, report.Cause, places);
  if (!advice.empty()) text += std::string(LineEnd) + advice;
  // The effect comes from the caller and is not worked out from the outcome, so Effect must be set
  // in the report for these lines to appear.
  if (report.Effect == ServiceEffect::Stops)
    text +=
        std::string(LineEnd) + "The service has stopped. Once this is set right, start it again: net start hours-onoff";
  if (report.Effect == ServiceEffect::WaitsForClock)
    text += std::string(LineEnd) +
            "The service goes on and records nothing until then; a stop meanwhile records nothing either.";
  return text;
}

std::vector<EventLogEntry> RunEvents(const RunReport& report, const ServicePlaces& places) {
  std::vector<EventLogEntry> events;
  std::string run = CommandLine({"onoff", WordOf(report.Word), places.DataPath});
  std::string when(WhenOf(report.Event));
  // The findings are looked for whatever the exit code, so a mend is told even when the run failed
  // afterwards. Their lines also stand in the run's own event, which quotes the whole output.
  std::string mended = LinesStarting(report.Output, MendedLine);
  if (!mended.empty())
    events.push_back({EventMended, EventType::Warning, when + ", " + run + " mended the pair first:\r\n" + mended});
  std::string missed = LinesStarting(report.Output, MissedLine);
  if (!missed.empty())
    events.push_back({EventSwitchOffMissed, EventType::Warning,
                      when + ", " + run +
                          " found the last session still running, and recorded its switch-off at the last moment the "
                          "computer was seen working (a crash, a power cut, a flat battery):\r\n" +
                          missed});
  // Added without a condition, so the list is never empty and its last entry is the run's own.
  events.push_back({EventIdOf(report), EventTypeOf(report.Outcome), RunEventText(report, places)});
  return events;
}

Heartbeat HeartbeatOf(const RunOutcome& outcome, std::string_view output) {
  if (outcome.How == RunOutcome::End::Exited && outcome.Code == 0) return Heartbeat::Works;
  // Exit code 2 has two meanings, and the output decides: with a line that begins "onoff --seen: "
  // it is a real failure, without one the word is not known. Any other end but exit code 0 is a
  // failure.
  if (outcome.How == RunOutcome::End::Exited && outcome.Code == 2 && LinesStarting(output, SeenFailureLine).empty())
    return Heartbeat::NotKnown;
  return Heartbeat::Fails;
}

EventLogEntry HeartbeatEvent(bool wasFailing, Heartbeat now, const RunOutcome& outcome, std::string_view output,
                             const ServicePlaces& places) {
  std::string run = CommandLine({"onoff", "--seen", places.DataPath});
  // Only the change is told: of three failing minutes in a row the first gives an entry and the
  // next two give Id 0. The caller has to carry the new state into wasFailing for the next minute.
  if (now == Heartbeat::Fails && !wasFailing) {
    std::string text = "Every minute, " + RunSummary(SwitchWord::Seen, outcome, places) + ".";
    std::string lines = OutputLines(output);
    if (!lines.empty()) text += std::string(LineEnd) + lines;
    text += std::string(LineEnd) +
            "The switches are recorded as before, but until the heartbeat works again a session that no switch-off "
            "ends (a crash, a power cut) counts only up to the last time it was seen working. This is told once; the "
            "service tries every minute.";
    return {EventHeartbeatFailed, EventType::Error, text};
  }
  if (now != Heartbeat::Fails && wasFailing)
    return {EventHeartbeatAgain, EventType::Information, "Every minute, " + run + " works again."};
  return {};
}

std::string MetricsProblem(const RunOutcome& outcome, std::string_view output) {
  std::string run = "show_data --openmetrics";
  if (outcome.How == RunOutcome::End::PassedLimit)
    return run + " did not end within " + std::to_string(RunLimitSeconds) + " s and was ended.";
  if (outcome.How != RunOutcome::End::Exited)
    return "show_data.exe could not be started (Windows error " + std::to_string(outcome.Code) + ").";
  // Only exit code 1 is refused by its number; after 2 or 3 the text still counts if it is
  // complete, which the next test decides.
  if (outcome.Code == 1) return run + " could not write its text whole (exit code 1).";
  // The match is to the byte, with a line feed alone. Output that ends in CR LF fails it, so it
  // must go through WithLineFeeds first.
  constexpr std::string_view End = "# EOF\n";
  // The length is compared first, because the subtraction on a shorter output would wrap to a huge
  // position and substr would throw.
  if (output.size() < End.size() || output.substr(output.size() - End.size()) != End)
    return run + " ended with exit code " + std::to_string(outcome.Code) +
           ", its text without its last line \"# EOF\".";
  return {};
}

// Drops a CR only when a line feed comes right after it; a lone CR, also one at the very end,
// stays. The bound on i + 1 is tested before the next character is read.
std::string WithLineFeeds(std::string_view output) {
  std::string text;
  for (size_t i = 0; i < output.size(); ++i)
    if (!(output[i] == '\r' && i + 1 < output.size() && output[i + 1] == '\n')) text += output[i];
  return text;
}

// An empty problem means that the file was written. The two conditions exclude each other, and
// when the state is the same as last time the entry returned has Id 0.
EventLogEntry MetricsEvent(bool wasFailing, std::string_view problem, std::string_view file) {
  if (!problem.empty() && !wasFailing)
    return {EventMetricsFailed, EventType::Error,
            "The metrics file " + std::string(file) + " could not be written:\r\n" + std::string(problem)};
  if (problem.empty() && wasFailing)
    return {EventMetricsAgain, EventType::Information, "The metrics file " + std::string(file) + " is written again."};
  return {};
}

// An exit code goes into Specific beside the fixed Win32 value, so that it cannot be taken for a
// system error: exit code 2 becomes {1066, 2}. A failed start has a system error already, which is
// passed on as Win32.
ServiceExit ServiceExitOf(const RunOutcome& outcome) {
  switch (outcome.How) {
    case RunOutcome::End::Exited:
      return outcome.Code == 0 ? ServiceExit{} : ServiceExit{ErrorServiceSpecific, outcome.Code};
    case RunOutcome::End::PassedLimit:
      return {ErrorTimeout, 0};
    case RunOutcome::End::Refused:
      return {ErrorAccessDenied, 0};
    case RunOutcome::End::NotStarted:
      break;
  }
  return {outcome.Code, 0};
}

// Reads back what ServiceExitOf made, so the two must change together: {1066, 2} becomes Exited
// with code 2 again, and 0 becomes a run that ended well. The fixed values are tested first, as
// whatever remains is taken for the system error of a failed start.
RunOutcome OutcomeOfServiceExit(const ServiceExit& exit) {
  if (exit.Win32 == 0) return {};
  if (exit.Win32 == ErrorServiceSpecific) return {RunOutcome::End::Exited, exit.Specific};
  if (exit.Win32 == ErrorTimeout) return {RunOutcome::End::PassedLimit, 0};
  if (exit.Win32 == ErrorAccessDenied) return {RunOutcome::End::Refused, 0};
  return {RunOutcome::End::NotStarted, exit.Win32};
}
