// Sends a control to a service, as Windows itself sends those that no tool
// sends (SERVICE_CONTROL_TIMECHANGE, 16, once the clock is set):
//   send_control NAME CODE
// Prints what ControlService answered; the exit code is 0 or its error.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::printf("usage: send_control NAME CODE\n");
    return 1;
  }
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  SC_HANDLE service = manager ? OpenServiceW(manager, argv[1], SERVICE_ALL_ACCESS) : nullptr;
  DWORD error = 0;
  SERVICE_STATUS status{};
  if (service == nullptr || !ControlService(service, static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)), &status))
    error = GetLastError();
  std::printf("send_control: %lu\n", error);
  if (service) CloseServiceHandle(service);
  if (manager) CloseServiceHandle(manager);
  return static_cast<int>(error);
}
