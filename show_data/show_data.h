#pragma once
// SHOW_DATA: shows the record of HOURS.DAT without changing anything, without
// a keyboard and without the clock dialogue: for a person (text), for
// programs (--json) and for monitoring (--openmetrics, the text format that
// Prometheus and node_exporter's textfile collector read).

#include <cstdio>

#include "clock_values.h"
#include "hours_file.h"
#include "history.h"
#include "history_file.h"
#include "hours_record.h"
#include "real6.h"
#include "text.h"

enum class ShowForm { Text, Json, Metrics, Csv };

// What the run writes: standard output and standard error, each at most a
// few kilobytes.
struct ShowBuffer {
  char Chars[8192] = {};
  int Length = 0;
};

struct ShowDataState {
  ShowForm Form = ShowForm::Text;
  Text DataPath;      // the first word that is no option, as given
  ClockValues Clock;  // one reading at the start
  HoursRecord Record;
  PairMend Pending = PairMend::None;  // what the next run mends first
  RunState Run;                       // HOURS.RUN as read
  ShowBuffer Output;
  ShowBuffer Errors;
  int ExitCode = 0;
  // The history (--history) and what it is asked for.
  bool History = false;
  HistoryBy By = HistoryBy::Day;
  bool SinceGiven = false, UntilGiven = false;
  HistoryDate Since, Until;
  // HOURS.LOG, as the record's forms name it (text and JSON).
  LogLook Log;
  bool LogStartFound = false;
  LogEntry LogStart;
};

extern ShowDataState ShowData;
// The history's days, sessions and output: megabytes, kept apart from the
// state so that a fresh state costs nothing; the run that draws a history
// begins it anew and writes its text after the output.
extern HistoryState ShowHistory;
extern HistoryOutput ShowHistoryOutput;

// The main sequence, from a fresh state. It leaves the output in the state
// and the exit code in ExitCode: 0, 2 for words it does not know, a
// HOURS.DAT that cannot be opened or read, another user's, or a folder
// refused, 3 for a damaged record (a short file included). With --history:
// 0, 2 for words it does not know, a folder that cannot be opened or is
// refused, a HOURS.LOG that is another user's, no file or cannot be read;
// a missing log is an empty history, and HOURS.DAT only its check.
void RunShowData();

// Writes what the run left to its two streams and gives the exit code: the
// run's own, or 1 when the output could not be written whole (a full disk, a
// file-size limit), said on the error stream, so that no cut document
// passes for a whole one.
// outputClosed: standard output was closed when the program started (the
// system gave it /dev/null), which is no place for a document either.
int WriteShowOutput(std::FILE* out, std::FILE* err, bool outputClosed = false);
