// Starts several programs at one moment, for the runs-at-once test of the
// Windows build: every run is created suspended, its standard input a pipe
// that already holds its keys and is closed behind them, its output and
// errors files of its own; when all are there, their first threads are
// resumed one right after another, so that the runs meet as they would when
// a service, a person and a reader start them together. Run through
// run_exe.sh, so the runs share its user namespace, its prefix and its
// wineserver, and its faked clock.
//
//   start_together FOLDER COUNT SECONDS
//
// For each run k from 0: FOLDER\k.line holds its command line (UTF-8, quoted
// as Windows quotes it), FOLDER\k.keys its keys. Written for each run:
// FOLDER\k.out and FOLDER\k.err, FOLDER\going just before the runs are let
// go, and for each run FOLDER\k.end, "CODE MS" (its exit code and the
// milliseconds from the start to its end) or "timeout MS" for a run still
// going after SECONDS, which is then ended. The current folder of every run
// is this program's. Exit code 0 when every run was started; 3 when one
// could not be created, and then none was let go; 2 for wrong arguments.
// Without FOLDER\going no run has run a single instruction of its program,
// so the caller may start them all again as if they never had been (the host
// may fail to create a process now and then under load).

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

constexpr int MaxRuns = MAXIMUM_WAIT_OBJECTS;

struct Run {
  PROCESS_INFORMATION Process{};
  bool Ended = false;
  DWORD Code = 0;
  ULONGLONG EndMs = 0;
};

Run Runs[MaxRuns];

std::wstring NameOf(const wchar_t* folder, int k, const wchar_t* what) {
  return std::wstring(folder) + L"\\" + std::to_wstring(k) + L"." + what;
}

bool ReadWhole(const std::wstring& name, std::string& bytes) {
  HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  char buffer[4096];
  DWORD n = 0;
  bytes.clear();
  while (ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0) bytes.append(buffer, n);
  CloseHandle(file);
  return true;
}

bool WriteWhole(HANDLE file, const std::string& bytes) {
  DWORD done = 0;
  while (done < bytes.size()) {
    DWORD n = 0;
    if (!WriteFile(file, bytes.data() + done, static_cast<DWORD>(bytes.size()) - done, &n, nullptr) || n == 0)
      return false;
    done += n;
  }
  return true;
}

HANDLE CreateOutput(const std::wstring& name) {
  return CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

bool Fail(const char* what, int k) {
  std::fprintf(stderr, "start_together: run %d: %s failed, error %lu\n", k, what, GetLastError());
  return false;
}

// Run k created suspended. Only its own three handles are inheritable while
// it is created, so that no run holds another's pipe open (its reader would
// then never see the end of its keys).
bool Prepare(const wchar_t* folder, int k) {
  std::string line, keys;
  if (!ReadWhole(NameOf(folder, k, L"line"), line)) return Fail("reading its command line", k);
  if (!ReadWhole(NameOf(folder, k, L"keys"), keys)) return Fail("reading its keys", k);
  std::wstring command(line.size() + 1, L'\0');
  int length = MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), command.data(),
                                   static_cast<int>(command.size()));
  command.resize(length);
  HANDLE input = nullptr, feed = nullptr;
  if (!CreatePipe(&input, &feed, nullptr, 4096)) return Fail("CreatePipe", k);
  bool fed = WriteWhole(feed, keys);
  CloseHandle(feed);
  HANDLE output = CreateOutput(NameOf(folder, k, L"out"));
  HANDLE errors = CreateOutput(NameOf(folder, k, L"err"));
  bool ok = fed && output != INVALID_HANDLE_VALUE && errors != INVALID_HANDLE_VALUE;
  if (ok) {
    for (HANDLE h : {input, output, errors}) SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = input;
    start.hStdOutput = output;
    start.hStdError = errors;
    ok = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr, &start,
                        &Runs[k].Process) != 0;
    if (!ok) Fail("CreateProcessW", k);
  } else {
    Fail(fed ? "creating its output files" : "feeding its keys", k);
  }
  for (HANDLE h : {input, output, errors})
    if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  return ok;
}

void WriteEnd(const wchar_t* folder, int k, ULONGLONG startMs) {
  char text[64];
  if (Runs[k].Ended)
    std::snprintf(text, sizeof text, "%lu %llu\n", Runs[k].Code, Runs[k].EndMs - startMs);
  else
    std::snprintf(text, sizeof text, "timeout %llu\n", Runs[k].EndMs - startMs);
  HANDLE file = CreateOutput(NameOf(folder, k, L"end"));
  if (file == INVALID_HANDLE_VALUE) return;
  WriteWhole(file, text);
  CloseHandle(file);
}

// The runs created so far, ended before any has run a single instruction of
// its program.
void EndUnstarted(int created) {
  for (int k = 0; k < created; ++k) {
    TerminateProcess(Runs[k].Process.hProcess, 1);
    WaitForSingleObject(Runs[k].Process.hProcess, 5000);
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: start_together FOLDER COUNT SECONDS\n");
    return 2;
  }
  const wchar_t* folder = argv[1];
  int count = static_cast<int>(std::wcstol(argv[2], nullptr, 10));
  ULONGLONG limitMs = static_cast<ULONGLONG>(std::wcstol(argv[3], nullptr, 10)) * 1000;
  if (count < 1 || count > MaxRuns) return 2;
  int prepared = 0;
  while (prepared < count && Prepare(folder, prepared)) ++prepared;
  HANDLE going = prepared == count ? CreateOutput(std::wstring(folder) + L"\\going") : INVALID_HANDLE_VALUE;
  if (going == INVALID_HANDLE_VALUE) {
    if (prepared == count) Fail("creating FOLDER\\going", 0);
    EndUnstarted(prepared);
    return 3;
  }
  CloseHandle(going);
  ULONGLONG startMs = GetTickCount64();
  for (int k = 0; k < count; ++k) ResumeThread(Runs[k].Process.hThread);

  // Each end as it comes, so that every run's time is its own.
  for (;;) {
    HANDLE waiting[MaxRuns];
    int which[MaxRuns];
    int n = 0;
    for (int k = 0; k < count; ++k)
      if (!Runs[k].Ended) {
        waiting[n] = Runs[k].Process.hProcess;
        which[n++] = k;
      }
    if (n == 0) break;
    ULONGLONG now = GetTickCount64();
    DWORD left = now - startMs >= limitMs ? 0 : static_cast<DWORD>(limitMs - (now - startMs));
    DWORD woken = WaitForMultipleObjects(n, waiting, FALSE, left);
    if (woken >= WAIT_OBJECT_0 && woken < WAIT_OBJECT_0 + static_cast<DWORD>(n)) {
      Run& run = Runs[which[woken - WAIT_OBJECT_0]];
      run.Ended = true;
      run.EndMs = GetTickCount64();
      GetExitCodeProcess(run.Process.hProcess, &run.Code);
      continue;
    }
    // Out of time: what still runs is ended, and told as a timeout.
    for (int i = 0; i < n; ++i) {
      TerminateProcess(waiting[i], 1);
      WaitForSingleObject(waiting[i], 5000);
      Runs[which[i]].EndMs = GetTickCount64();
    }
    break;
  }
  for (int k = 0; k < count; ++k) {
    WriteEnd(folder, k, startMs);
    CloseHandle(Runs[k].Process.hThread);
    CloseHandle(Runs[k].Process.hProcess);
  }
  return 0;
}
