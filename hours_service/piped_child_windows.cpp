/*
 * Starts a program with its output in a pipe and hands the caller the process and the read end,
 * which ClosePipedChild closes later; on a failure it closes what it opened itself and returns a
 * null Process with the error.
 */
#include "piped_child_windows.h"

PipedChild StartPipedChild(const wchar_t* application, std::wstring& line, DWORD flags) {
  PipedChild child;
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherited, 0)) {
    child.Error = GetLastError();
    return child;
  }
  // CreatePipe made both ends inheritable, but the child gets only the write end.
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  HANDLE nul =
      CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0, nullptr);
  if (nul == INVALID_HANDLE_VALUE) {
    child.Error = GetLastError();
    CloseHandle(readEnd);
    CloseHandle(writeEnd);
    return child;
  }

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nul;
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  PROCESS_INFORMATION process{};
  // CreateProcessW may change the command line in place, so it needs the string's own writable
  // buffer.
  BOOL started =
      CreateProcessW(application, line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &startup, &process);
  // Taken before the CloseHandle calls, which could replace the last error.
  if (!started) child.Error = GetLastError();
  // The child has its own copies: the pipe ends when it does.
  CloseHandle(nul);
  CloseHandle(writeEnd);
  if (!started) {
    CloseHandle(readEnd);
    return child;
  }
  CloseHandle(process.hThread);
  child.Process = process.hProcess;
  child.Output = readEnd;
  return child;
}

void ClosePipedChild(PipedChild& child) {
  if (child.Process) CloseHandle(child.Process);
  if (child.Output) CloseHandle(child.Output);
  // With its handles null again, a second call closes nothing.
  child = PipedChild{};
}
