// Another program that has a file open, as a backup or an editor may: opens
// the file as the mode says, prints "held", and keeps it so until its
// standard input ends. For the fault tests of the Windows build.
//
//   hold_file PATH exclusive   read and write, shared with nobody
//   hold_file PATH nodelete    read, shared for reading and writing, not for
//                              a rename or an erase

#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  DWORD access = GENERIC_READ | GENERIC_WRITE, share = 0;
  if (std::wcscmp(argv[2], L"nodelete") == 0) {
    access = GENERIC_READ;
    share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  } else if (std::wcscmp(argv[2], L"exclusive") != 0) {
    return 2;
  }
  HANDLE file = CreateFileW(argv[1], access, share, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::printf("cannot open: %lu\n", GetLastError());
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  char typed;
  DWORD got = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &typed, 1, &got, nullptr) && got > 0) {
  }
  CloseHandle(file);
  return 0;
}
