// The main sequence of ONOFF: the parameters, the clock, the record, one
// report chosen by the parameter and the stored Status, the closing line.

#include "hours_file.h"
#include "number_texts.h"
#include "onoff.h"

OnoffState Onoff;

namespace {

constexpr std::string_view InvalidParameters =
    " Invalid parameters !!!   ( \"ON\" or \"OFF\"  &  maybe path to HOURS.DAT )";
constexpr std::string_view DamagedRecord = "Error in the \"HOURS.DAT\" file. Please use the tool FIX_DATA !";

// A Status that fits neither the parameter nor a record ONOFF writes: the
// user is sent to FIX_DATA; ONOFF never repairs the record itself.
[[noreturn]] void FailDamaged(int code) {
  WriteLineEnd();
  FailWith(DamagedRecord, code);
}

}  // namespace

void RunOnoff() {
  Onoff = OnoffState{};

  // Any case of ON or OFF; a third word and beyond are ignored.
  Onoff.SwitchParam = UpCase(ParamWord(1));
  bool on = Onoff.SwitchParam.View() == "ON";
  if (!on && Onoff.SwitchParam.View() != "OFF") FailWith(InvalidParameters, 2);  // nothing touched yet
  Onoff.DataPath = ParamWord(2);

  ReadClock(Onoff.Clock);
  LoadHoursFile(Onoff.DataPath, Onoff.Record);
  WriteLineEnd();
  WriteLineEnd();

  // "a" is tested before "l"; a Status of "A" or an empty one is neither.
  if (on) {
    if (StatusIs(Onoff.Record, 'a'))
      ReportStillRunning();
    else if (StatusIs(Onoff.Record, 'l'))
      ReportWasOff();
    else
      FailDamaged(3);
  } else {
    if (StatusIs(Onoff.Record, 'a'))
      ReportSwitchOff();
    else
      FailDamaged(4);  // "l" too: OFF given twice
  }

  // No blank after "had": "So far I had12.9 hours of work."
  WriteLineEnd();
  WriteText("So far I had");
  WriteText(HoursFigure(Onoff.ShownHours));
  WriteText(" hours of work.");
  WriteLineEnd();
  WriteLineEnd();
}
