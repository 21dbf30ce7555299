// Speed of ONOFF: the longest day walk a stored record allows, a whole
// scripted ON run, and real runs of the built program beside /bin/true under
// the same wrappers. Figures, not a test.
//
// The real runs are made only under unshare -r (a user namespace, where
// setting the clock fails) and read a record whose stamp lies before the
// clock, so no run even reaches the clock check. Run from a Release build:
//   onoff_bench --benchmark_filter=.   (or a part of a name)

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <string>
#include <vector>

#include "console_script.h"
#include "onoff.h"
#include "test_support.h"

extern char** environ;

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

// One process run, standard input and output on /dev/null; its exit code.
int RunProcess(const std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The program under the wrappers: 0 /bin/true or 1 onoff; faked clock or the real one.
void ProcessRun(benchmark::State& state, bool onoff, bool faked) {
  TempFolder folder;
  // The stamp lies a day before the clock of the run: no clock check.
  int year = 2026, month = 1, day = 4;
  if (!faked) {
    time_t yesterday = time(nullptr) - 86400;
    tm local{};
    localtime_r(&yesterday, &local);
    year = local.tm_year + 1900;
    month = local.tm_mon + 1;
    day = local.tm_mday;
  }
  HoursRecord stored = Stamped('a', year, month, day);
  WriteFileBytes(folder / "HOURS.DAT", RecordBytes(stored));
  WriteFileBytes(folder / "HOURS.BAK", RecordBytes(stored));

  // faketime's library is preloaded directly: the faketime command names its
  // semaphore after its pid, and one left behind by a killed run makes a later
  // run with that pid fail at once.
  std::vector<std::string> words = {"unshare", "-r"};
  if (faked) {
    const char* library = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
    if (access(library, R_OK) != 0) {
      state.SkipWithError("libfaketime is not installed");
      return;
    }
    words.insert(words.end(), {"env", "FAKETIME_DONT_FAKE_MONOTONIC=1", std::string("LD_PRELOAD=") + library,
                               "FAKETIME=2026-01-05 08:00:00"});
  }
  if (onoff) {
    words.insert(words.end(), {ONOFF_PROGRAM, "ON", folder.DataPath()});
  } else {
    words.push_back("/bin/true");
  }
  for (auto _ : state) {
    if (RunProcess(words) != 0) {
      state.SkipWithError("the run failed (unshare -r or faketime missing?)");
      break;
    }
  }
}
BENCHMARK_CAPTURE(ProcessRun, true_unshare, false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ProcessRun, onoff_unshare, true, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ProcessRun, true_unshare_faketime, false, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ProcessRun, onoff_unshare_faketime, true, true)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
