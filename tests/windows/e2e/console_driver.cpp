// Starts a program in this console and then acts on the console as a user
// at a Windows keyboard would, where no terminal can reach through wine:
// key events written into the console's input (WriteConsoleInputW). Ends
// with the program's exit code. For the end-to-end tests of the Windows
// build.
//
//   console_driver STEP... -- PROGRAM [ARGS...]
//
//   wait:MS        a pause
//   text:TEXT      key events of each character (a surrogate pair in two)
//   ctrl-c         the key Ctrl-C: a key event with the character 3
//   altgr:C        the key Q with AltGr, giving the character C
//   alt-numpad:C   Alt held, digits on the number pad, the character C at
//                  the key-up of Alt

#include <windows.h>

#include <cwchar>
#include <string>

namespace {

HANDLE Input;

void Write(WORD vk, wchar_t c, DWORD controls, bool down) {
  INPUT_RECORD record{};
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = down;
  record.Event.KeyEvent.wRepeatCount = 1;
  record.Event.KeyEvent.wVirtualKeyCode = vk;
  record.Event.KeyEvent.uChar.UnicodeChar = c;
  record.Event.KeyEvent.dwControlKeyState = controls;
  DWORD written = 0;
  WriteConsoleInputW(Input, &record, 1, &written);
}

void Press(WORD vk, wchar_t c, DWORD controls) {
  Write(vk, c, controls, true);
  Write(vk, c, controls, false);
}

bool Starts(const wchar_t* s, const wchar_t* prefix) { return std::wcsncmp(s, prefix, std::wcslen(prefix)) == 0; }

// One word of a command line, quoted so that CommandLineToArgvW gives it
// back: backslashes before a quote, and before the closing one, doubled.
void AppendQuoted(std::wstring& line, const wchar_t* word) {
  line += L'"';
  int backslashes = 0;
  for (const wchar_t* c = word;; ++c) {
    if (*c == L'\\') {
      ++backslashes;
      continue;
    }
    if (*c == 0 || *c == L'"') line.append(backslashes, L'\\');  // doubled, with those below
    line.append(backslashes, L'\\');
    backslashes = 0;
    if (*c == 0) break;
    if (*c == L'"') line += L'\\';
    line += *c;
  }
  line += L'"';
}

// The driver outlives any console event it causes; the program decides.
BOOL WINAPI OutliveEvents(DWORD) { return TRUE; }

}  // namespace

int wmain(int argc, wchar_t** argv) {
  SetConsoleCtrlHandler(OutliveEvents, TRUE);
  Input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, 0, nullptr);
  int program = 1;
  while (program < argc && std::wcscmp(argv[program], L"--") != 0) ++program;
  if (program + 1 >= argc) return 2;
  std::wstring command;
  for (int i = program + 1; i < argc; ++i) {
    if (!command.empty()) command += L' ';
    AppendQuoted(command, argv[i]);
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started))
    return 3;
  for (int i = 1; i < program; ++i) {
    const wchar_t* step = argv[i];
    if (Starts(step, L"wait:")) {
      Sleep(static_cast<DWORD>(_wtoi(step + 5)));
    } else if (Starts(step, L"text:")) {
      for (const wchar_t* c = step + 5; *c; ++c) Press(0, *c, 0);
    } else if (std::wcscmp(step, L"ctrl-c") == 0) {
      Write(VK_CONTROL, 0, LEFT_CTRL_PRESSED, true);
      Press('C', 3, LEFT_CTRL_PRESSED);
      Write(VK_CONTROL, 0, 0, false);
    } else if (Starts(step, L"altgr:")) {
      Press('Q', step[6], RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED);
    } else if (Starts(step, L"alt-numpad:")) {
      Write(VK_MENU, 0, LEFT_ALT_PRESSED, true);
      Press(VK_NUMPAD1, 0, LEFT_ALT_PRESSED);
      Press(VK_NUMPAD3, 0, LEFT_ALT_PRESSED);
      Write(VK_MENU, step[11], 0, false);
    } else {
      return 2;
    }
  }
  WaitForSingleObject(started.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(started.hProcess, &code);
  return static_cast<int>(code);
}
