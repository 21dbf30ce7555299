#pragma once
// HOURS.LOG read as a reader that changes nothing reads the pair: no lock,
// nothing written, what is no file and another user's log in a folder
// others may write to never read (pair_files.h). A missing log is no
// failure: nothing has been logged yet.

#include <cstdint>

#include "history.h"
#include "switch_log.h"
#include "text.h"

enum class LogAccess : uint8_t { Read, Missing, NoFolder, Refused, Others, NotFile, Failed };

struct LogLook {
  LogAccess Result = LogAccess::Failed;
  int ErrorNumber = 0;  // Failed: the stop number
  int64_t Size = 0;     // Read: the bytes the log had when it was opened
};

// Every line of the log into the history begun (BeginHistory).
LogLook ReadLogIntoHistory(const Text& DataPath, HistoryState& history);

// The first entry of the log, if it has one (found): since when it holds
// switches. Reads only as far as that entry.
LogLook ReadLogStart(const Text& DataPath, LogEntry& first, bool& found);

// Whether the folder holds anything of a pair (HOURS.DAT, HOURS.BAK or
// HOURS.NEW): a log alone has no record to be looked for.
bool PairFilesPresent(const Text& DataPath);
