#include "new_data.h"

#include "hours_file.h"
#include "local_time.h"

NewDataState NewData;

void ConfirmCreation() {
  WriteLineEnd();
  for (;;) {
    WriteText("Do you want to create the file ");
    WriteText(NewData.DataPath);
    WriteText("HOURS.DAT ? (Y/N) ");
    FlushOutput();
    // A key without a character answers twice: its 0, then its scan code.
    Key answer = UpCase(ReadKey());
    if (answer.Is('N')) {
      WriteLineEnd();
      WriteLineEnd();
      WriteText("Please enter a new path ( e.g. C:\\START\\ ) :");
      WriteLineEnd();
      NewData.DataPath = ReadLine();
    }
    WriteText(answer.View());
    WriteLineEnd();
    if (answer.Is('Y')) break;
  }
  RunMoment now{ClockUtcSeconds(NewData.Clock), ReadBootIdentity(), NewData.Clock.UtcOffsetMinutes};
  PairOutcome outcome = CreateHoursFiles(NewData.DataPath, NewData.Record, now);
  if (!outcome.Ok()) TellOutcome(outcome);
}

void RunNewData() {
  NewData = NewDataState{};
  NewData.DataPath = ParamWord(1);
  ReadClock(NewData.Clock);

  // The stamp is the moment the program started, however long the question waits.
  NewData.Record = FreshRecord(NewData.Clock);

  ConfirmCreation();
}
