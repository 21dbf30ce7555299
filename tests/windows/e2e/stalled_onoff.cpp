// A stand-in for onoff.exe whose run never ends, as a run on a drive that
// never answers would not: it writes a line, then waits for ever. The
// service's test puts it beside hours_service.exe under onoff.exe's name.

#include <windows.h>

#include <cstdio>

int main() {
  std::printf("\r\n\r\nThe computer has been\r\n");
  std::fflush(stdout);
  Sleep(INFINITE);
}
