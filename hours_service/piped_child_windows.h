#pragma once
// A child process whose standard input is NUL and whose standard output and
// error are one pipe that the caller reads; only the child's ends of the
// pipe and NUL are inherited. The service runs onoff.exe and show_data.exe
// so, and the MSI's custom action hours_service.exe.

#include <windows.h>

#include <string>

struct PipedChild {
  HANDLE Process = nullptr;  // null where it did not start
  HANDLE Output = nullptr;   // the pipe's end to read: it ends when the child does
  DWORD Error = 0;           // why it did not start
};

// APPLICATION may be null (the first word of LINE names the program);
// FLAGS are CreateProcessW's (DETACHED_PROCESS, CREATE_NO_WINDOW).
PipedChild StartPipedChild(const wchar_t* application, std::wstring& line, DWORD flags);

// The child's handles closed (the caller has waited for it, or ended it).
void ClosePipedChild(PipedChild& child);
