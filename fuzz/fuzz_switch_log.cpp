// The history over any log of up to 512 bytes: lines of every kind, cut,
// damaged, out of order, absurd. Every entry a reader takes is written back
// by FormatLogLine as the same entry; every change of the total lands in
// exactly one place (a day of the span, before it or after it), so the
// total before the log and all the places add up to the log's last total,
// to the digit; and the three drawings run over whatever came.
//
// Input: one byte (bit 0: a zone with summer time; bit 1: the pair shut
// off), then the log.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "console_script.h"
#include "history.h"
#include "switch_log.h"

namespace {

HistoryState History;
HistoryOutput Output;

[[noreturn]] void Fail(const char* what, std::string_view line) {
  std::fprintf(stderr, "fuzz_switch_log: %s: %.*s\n", what, static_cast<int>(line.size()), line.data());
  std::abort();
}

// An entry taken is written back as the same entry.
void CheckRoundTrip(std::string_view line, bool ended) {
  LogEntry entry;
  if (ReadLogLine(line, ended, entry) != LogLine::Entry) return;
  Text written = FormatLogLine(entry);
  LogEntry back;
  if (ReadLogLine(written.View().substr(0, written.Length - 1), true, back) != LogLine::Entry)
    Fail("an entry written back is no entry", line);
  int64_t apart = LogUnits(back.TotalHours) - LogUnits(entry.TotalHours);
  if (back.Utc != entry.Utc || back.OffsetMinutes != entry.OffsetMinutes || back.Event != entry.Event ||
      back.Seconds != entry.Seconds || apart < -1 || apart > 1)
    Fail("an entry written back is another", line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  uint8_t flags = data[0];
  std::string_view log(reinterpret_cast<const char*>(data + 1), size - 1);
  ResetScript();
  // Central Europe's spring change of 2026 inside the span, or UTC.
  if (flags & 1) Script.Zone = {{0, 60}, {1774746000, 120}};
  // Two weeks from 2026-03-20, the clock at 2026-03-30 12:00 UTC.
  BeginHistory(History, HistoryBy::Day, 20532, 14, 1774872000);
  History.DataPath = Text("d/");
  while (!log.empty()) {
    size_t end = log.find('\n');
    bool ended = end != std::string_view::npos;
    std::string_view line = log.substr(0, ended ? end : log.size());
    CheckRoundTrip(line, ended);
    TakeLogLine(History, line, ended);
    log.remove_prefix(ended ? end + 1 : log.size());
  }
  HistoryPair pair;
  pair.Read = true;
  pair.Running = !(flags & 2);
  pair.Units = History.Total;
  EndHistory(History, pair);
  __int128 placed = static_cast<__int128>(History.TotalBefore) + History.BeforeUnits + History.AfterUnits;
  for (int32_t day = 0; day < History.DayCount; ++day)
    placed += static_cast<__int128>(History.Days[day].Units) + History.Days[day].ChangeUnits;
  if (History.Known && placed != History.Total) Fail("the places do not add up to the last total", "");
  for (HistoryForm form : {HistoryForm::Text, HistoryForm::Csv, HistoryForm::Json}) {
    Output.Length = 0;
    Output.Full = false;
    DrawHistory(History, form, Output);
    if (Output.Full) Fail("a history of a short log does not fit", "");
  }
  return 0;
}
