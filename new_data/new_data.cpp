#include "new_data.h"

#include "hours_file.h"

NewDataState NewData;

void ConfirmCreation() {
  WriteLineEnd();
  for (;;) {
    WriteText("Do you want to create the file ");
    WriteText(NewData.DataPath);
    WriteText("HOURS.DAT ? (Y/N) ");
    FlushOutput();
    // A key without a character answers twice: its 0, then its scan code.
    char answer = UpCase(ReadKey());
    if (answer == 'N') {
      WriteLineEnd();
      WriteLineEnd();
      WriteText("Please enter a new path ( e.g. C:\\START\\ ) :");
      WriteLineEnd();
      NewData.DataPath = ReadLine();
    }
    WriteChar(answer);
    WriteLineEnd();
    if (answer == 'Y') break;
  }
  CreateHoursFiles(NewData.DataPath, NewData.Record);
}

void RunNewData() {
  NewData = NewDataState{};
  NewData.DataPath = ParamWord(1);
  ReadDate(NewData.Clock);
  ReadTime(NewData.Clock);

  // The stamp is the moment the program started, however long the question waits.
  HoursRecord& record = NewData.Record;
  SetStatus(record, 'a');
  record.Hour = static_cast<int16_t>(NewData.Clock.Hour);
  record.Minute = static_cast<int16_t>(NewData.Clock.Minute);
  record.Second = static_cast<int16_t>(NewData.Clock.Second);
  record.Day = static_cast<int16_t>(NewData.Clock.Day);
  record.Month = static_cast<int16_t>(NewData.Clock.Month);
  record.Year = static_cast<int16_t>(NewData.Clock.Year);
  record.TotalHours = Real6{};

  ConfirmCreation();
}
