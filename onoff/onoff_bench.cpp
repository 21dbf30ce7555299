// Speed of ONOFF's logic: the longest day walk a stored record allows and a
// whole scripted ON run. Figures, not a test. The start of the real program
// beside /bin/true is measured by tests/speed_floor.sh. Run from a Release
// build:
//   onoff_bench --benchmark_filter=.   (or a part of a name)

#include <benchmark/benchmark.h>

#include "console_script.h"
#include "onoff.h"
#include "test_support.h"

namespace {

void LongestWalk(benchmark::State& state) {
  for (auto _ : state) {
    Onoff = OnoffState{};
    HoursRecord& r = Onoff.Record;
    SetStatus(r, 'a');
    r.Year = -32768;
    r.Month = 1;
    r.Day = 1;
    Onoff.Clock.Year = 2099;
    Onoff.Clock.Month = 12;
    Onoff.Clock.Day = 31;
    Onoff.Clock.Hour = 23;
    benchmark::DoNotOptimize(ElapsedHours());
  }
  state.counters["steps"] = Onoff.DayCount;
}
BENCHMARK(LongestWalk)->Unit(benchmark::kMillisecond);

HoursRecord Stamped(char status, int year, int month, int day) {
  HoursRecord r;
  SetStatus(r, status);
  r.Year = static_cast<int16_t>(year);
  r.Month = static_cast<int16_t>(month);
  r.Day = static_cast<int16_t>(day);
  r.Hour = 8;
  r.TotalHours = Real6FromInt(1234);
  return r;
}

// ON while running (reads the pair), and ON while off (also saves it).
void ScriptedOnRun(benchmark::State& state) {
  TempFolder folder;
  bool saves = state.range(0) != 0;
  HoursRecord stored = Stamped(saves ? 'l' : 'a', 1993, 12, 23);
  WriteFileBytes(folder / "HOURS.BAK", RecordBytes(stored));
  WriteFileBytes(folder / "HOURS.DAT", RecordBytes(stored));
  for (auto _ : state) {
    if (saves) {
      state.PauseTiming();
      WriteFileBytes(folder / "HOURS.DAT", RecordBytes(stored));
      state.ResumeTiming();
    }
    ResetScript();
    SetScriptClock(1993, 12, 24, 17, 30, 0);
    if (RunScripted(RunOnoff, {"ON", folder.DataPath()}) != 0) state.SkipWithError("the run failed");
  }
}
BENCHMARK(ScriptedOnRun)->Arg(0)->Arg(1)->ArgName("saves")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
