// A run of the real onoff.exe (or show_data.exe), the program a user runs
// by hand: a child process of the service, with
//
//   standard input    NUL: no keyboard, so where onoff would ask (the clock
//                     check) it ends at once with 255
//   standard output   one pipe, read while the run goes on (a full pipe
//   and error         would hold the child up); the first OutputCapacity
//                     bytes are kept
//   no console        DETACHED_PROCESS: no window, and no console event of a
//                     log-off or the shut-down ends it half-way
//
// and RunLimitSeconds to end: past it the child is ended (its saves keep
// the pair whole at every step) and the run counts as PassedLimit. An
// anonymous pipe cannot be waited on, so the wait looks at it and at the
// child every LookMs.

#include "command_lines.h"
#include "hours_service.h"
#include "piped_child_windows.h"

namespace {

constexpr ULONGLONG LookMs = 50;
constexpr ULONGLONG ProgressMs = 1000;
constexpr size_t OutputCapacity = 16384;  // onoff writes well under 1 KB

// What the pipe holds now, without waiting for more.
void TakeOutput(HANDLE pipe, std::string& output) {
  char buffer[4096];
  DWORD waiting = 0;
  while (PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0) {
    DWORD got = 0;
    if (!ReadFile(pipe, buffer, waiting < sizeof buffer ? waiting : sizeof buffer, &got, nullptr) || got == 0) return;
    output.append(buffer, got < OutputCapacity - output.size() ? got : OutputCapacity - output.size());
  }
}

RunOutcome AwaitRun(HANDLE process, HANDLE pipe, std::string& output) {
  ULONGLONG start = GetTickCount64();
  ULONGLONG end = start + static_cast<ULONGLONG>(RunLimitSeconds) * 1000;
  ULONGLONG nextProgress = start + ProgressMs;
  for (;;) {
    TakeOutput(pipe, output);
    ULONGLONG now = GetTickCount64();
    if (now >= end) {
      TerminateProcess(process, ErrorTimeout);
      WaitForSingleObject(process, 5000);
      TakeOutput(pipe, output);
      return {RunOutcome::End::PassedLimit, 0};
    }
    if (now >= nextProgress) {
      ReportProgress();
      nextProgress += ProgressMs;
    }
    DWORD slice = static_cast<DWORD>(end - now < LookMs ? end - now : LookMs);
    if (WaitForSingleObject(process, slice) != WAIT_TIMEOUT) break;
  }
  TakeOutput(pipe, output);  // all it wrote is in the pipe once it has ended
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  return {RunOutcome::End::Exited, code};
}

}  // namespace

RunOutcome RunOnoffChild(SwitchWord word, std::string_view kind, std::string& output) {
  return RunProgramChild("onoff.exe", WordOf(word), output, kind);
}

RunOutcome RunProgramChild(std::string_view name, std::string_view word, std::string& output, std::string_view kind) {
  std::string program = Program(Places(), name);
  std::wstring application = Wide(program);
  std::wstring line = Wide(kind.empty() ? CommandLine({program, word, Service.DataPath})
                                        : CommandLine({program, word, Service.DataPath, kind}));

  PipedChild child = StartPipedChild(application.c_str(), line, DETACHED_PROCESS);
  if (!child.Process) return {RunOutcome::End::NotStarted, child.Error};
  RunOutcome outcome = AwaitRun(child.Process, child.Output, output);
  ClosePipedChild(child);
  return outcome;
}
