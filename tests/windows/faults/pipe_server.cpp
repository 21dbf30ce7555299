// A program that serves named pipes, for the tests of names that are no
// files: creates \\.\pipe\NAME for every NAME given, prints "listening", and
// until its standard input ends counts the clients that connect and the
// bytes they write; then prints "connected N bytes M".
//
//   pipe_server NAME...

#include <windows.h>

#include <cstdio>
#include <string>
#include <thread>

namespace {

constexpr int MaxPipes = 8;
constexpr DWORD ReadWaitMs = 200;  // how long a client that connected may take to write

struct Served {
  HANDLE Pipe = INVALID_HANDLE_VALUE;
  OVERLAPPED Connect{};
};

Served Pipes[MaxPipes];
int PipeCount = 0;
HANDLE Stop = nullptr;
long Connected = 0;
long BytesCame = 0;

// Waits for the next client of the pipe; true when one is there already.
bool Listen(Served& served) {
  ResetEvent(served.Connect.hEvent);
  if (ConnectNamedPipe(served.Pipe, &served.Connect)) return true;
  return GetLastError() == ERROR_PIPE_CONNECTED || GetLastError() == ERROR_NO_DATA;
}

// What a client writes, until it closes its end or stops writing.
void Drain(Served& served) {
  OVERLAPPED read{};
  read.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  char buffer[256];
  for (;;) {
    DWORD n = 0;
    ResetEvent(read.hEvent);
    if (!ReadFile(served.Pipe, buffer, sizeof buffer, &n, &read)) {
      if (GetLastError() != ERROR_IO_PENDING) break;
      if (WaitForSingleObject(read.hEvent, ReadWaitMs) != WAIT_OBJECT_0) {
        CancelIo(served.Pipe);
        GetOverlappedResult(served.Pipe, &read, &n, TRUE);
        break;
      }
      if (!GetOverlappedResult(served.Pipe, &read, &n, FALSE)) break;
    }
    if (n == 0) break;
    BytesCame += static_cast<long>(n);
  }
  CloseHandle(read.hEvent);
}

void Serve() {
  for (;;) {
    HANDLE waits[MaxPipes + 1];
    waits[0] = Stop;
    for (int i = 0; i < PipeCount; ++i) waits[i + 1] = Pipes[i].Connect.hEvent;
    DWORD woken = WaitForMultipleObjects(PipeCount + 1, waits, FALSE, INFINITE);
    if (woken == WAIT_OBJECT_0 || woken > WAIT_OBJECT_0 + static_cast<DWORD>(PipeCount)) return;
    Served& served = Pipes[woken - WAIT_OBJECT_0 - 1];
    do {
      ++Connected;
      Drain(served);
      DisconnectNamedPipe(served.Pipe);
    } while (Listen(served));
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2 || argc - 1 > MaxPipes) return 2;
  Stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  for (int i = 1; i < argc; ++i) {
    Served& served = Pipes[PipeCount++];
    std::wstring name = std::wstring(L"\\\\.\\pipe\\") + argv[i];
    served.Pipe = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                   PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 256, 256, 0, nullptr);
    if (served.Pipe == INVALID_HANDLE_VALUE) {
      std::printf("cannot serve %ls: %lu\n", name.c_str(), GetLastError());
      return 1;
    }
    served.Connect.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (Listen(served)) SetEvent(served.Connect.hEvent);  // a client came already: counted by the server
  }
  std::printf("listening\n");
  std::fflush(stdout);
  std::thread server(Serve);
  char typed;
  DWORD got = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &typed, 1, &got, nullptr) && got > 0) {
  }
  SetEvent(Stop);
  server.join();
  std::printf("connected %ld bytes %ld\n", Connected, BytesCame);
  return 0;
}
