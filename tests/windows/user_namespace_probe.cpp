// The safety net of every test run under wine, looked at without touching
// the clock: a program that run_exe.sh starts runs in a user namespace of its
// own (unshare -r), where setting the clock fails (error 1314), since wine
// would pass SetLocalTime on to the Linux clock. The process's uid map, seen
// through wine's drive Z: (the Linux root), maps a single user there; in the
// machine's own namespace it maps all 4294967295.

#include <windows.h>

#include <cstdio>
#include <cstring>

int main() {
  HANDLE map =
      CreateFileW(L"Z:\\proc\\self\\uid_map", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (map == INVALID_HANDLE_VALUE) {
    std::printf("no uid map to read: %lu\n", GetLastError());
    return 1;
  }
  char text[256] = {};
  DWORD got = 0;
  ReadFile(map, text, sizeof text - 1, &got, nullptr);
  CloseHandle(map);
  std::printf("uid map: %s", text);
  if (got == 0 || std::strstr(text, "4294967295") != nullptr) {
    std::printf("the program runs in the machine's own user namespace: it could set the clock\n");
    return 1;
  }
  return 0;
}
