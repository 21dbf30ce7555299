// The console form on Windows: output to standard output, keys from standard
// input, the words of the command line (the clock is clock_windows.cpp's). The behaviour is
// that of console_posix.cpp; only the calls differ.
//
// Console calls, only when standard output is a console (a file or a pipe
// gets the text alone, the very bytes the Linux build writes):
//
//   WriteConsoleW                  the text in UTF-16. On a console 80 columns
//                                  wide, ENABLE_WRAP_AT_EOL_OUTPUT is off while
//                                  it runs: a glyph in column 80 leaves the
//                                  cursor there, and the layer's own CR LF
//                                  moves on (as on a terminal waiting to wrap)
//   FillConsoleOutputCharacterW,   clear the screen (the visible window), clear
//   FillConsoleOutputAttribute     to the end of the row
//   SetConsoleCursorPosition       cursor to a column and row of the visible
//                                  window; after a line feed back to the
//                                  model's column (the console's line feed
//                                  returns to column 1)
//   Beep                           the bell, which a console shows as nothing
//                                  on some hosts (wine's among them)
//
// Characters 8, 10 and 13 go out as they are, except a backspace in column
// 1, which the console would take to the row above; the other control
// characters are shown as the glyphs of the PC's character set (pc_glyphs.h),
// a byte that is no part of a UTF-8 character as U+FFFD. The cursor model
// (screen.h) is the terminal layer's.
//
// Standard input a console: key events (ReadConsoleInputW), one at a time,
// mapped by windows_keys.h. At the first key read the console's input modes
// are set (no processed input, no line input, no echo, no mouse, window or
// VT input) and kept until the end; nothing is read or flushed before, so
// keys typed ahead come first. Ctrl-C is then a key, 3, which breaks at the
// key read that finds it; an output, a pause and a read find it among the
// keys waiting by a look (PeekConsoleInputW) that takes none of them. Before
// the first key read, and on every host that still sends it, Ctrl-C is the
// console's CTRL_C_EVENT, which breaks the same way.
//
// Standard input not a console (a pipe, a file, NUL): its bytes are keys
// through key_decoder.h, a line feed being Enter (and CR LF one Enter), read
// one byte at a time so that nothing beyond the keys asked for is taken. A
// pipe is looked at before each byte (PeekNamedPipe), so that a break or the
// pause after an ESC can end the wait; where the pipe cannot be looked at,
// the byte is awaited, and a break that comes meanwhile ends the run from the
// console's handler. The end of input, or a read that fails, is the end of
// input of console.h.
//
// The console's events: CTRL_C_EVENT and CTRL_BREAK_EVENT are Ctrl-Break at
// the next console call (none during a save). A closed window, a logoff and
// a shut-down end the program from the handler, with the modes restored,
// code 255; a save under way is finished first (save_guard_windows.cpp).

#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "characters.h"
#include "console.h"
#include "console_system.h"
#include "key_decoder.h"
#include "pc_glyphs.h"
#include "save_guard.h"
#include "screen.h"
#include "windows_keys.h"

namespace {

constexpr int OutputBufferSize = 4096;
constexpr int CommandLineCapacity = 32768;  // UTF-16 units: the system's limit
constexpr DWORD BellHertz = 800;
constexpr DWORD BellMs = 200;
constexpr DWORD CtrlCLookMs = 20;  // how often a pause looks for a Ctrl-C among the keys

enum class InputKind : uint8_t { Console, Pipe, Stream };  // Stream: a file, NUL, another device

struct ConsoleState {
  HANDLE InputHandle = nullptr;
  HANDLE OutputHandle = nullptr;
  InputKind In = InputKind::Stream;
  bool OutputIsConsole = false;
  bool KeyboardPrepared = false;  // the first key read has set the modes
  bool PipeCanBeLookedAt = true;
  ScreenModel Screen;
  KeyDecoder Decoder;
  ConsoleKeyDecoder KeyEvents;
  KeyQueue Queue;  // decoded keys not read yet
  bool InputEnded = false;
  // The break or the exit is under way: its own output must not break again.
  bool Stopping = false;
  char Output[OutputBufferSize] = {};
  int OutputLength = 0;
  wchar_t Wide[OutputBufferSize] = {};
  // The argument words in UTF-8, each ending in a NUL.
  char ArgumentBytes[3 * CommandLineCapacity] = {};
  int ArgumentStart[CommandLineCapacity / 2 + 1] = {};
  int ArgumentCount = 0;
};

ConsoleState Console;

// What the console's handler, which runs in a thread of its own, shares.
volatile LONG InterruptSeen = 0;
volatile LONG InputModeSet = 0;  // the modes are the program's, to be restored
DWORD SavedInputMode = 0;
HANDLE Wake = nullptr;  // set at every console event: a wait looks again

// A read that waits for a pipe's next byte: a break meanwhile is the
// handler's to carry out.
enum : LONG { ReadRunning, ReadWaiting, ReadBroken };
volatile LONG ReadState = ReadRunning;

// Safe to call twice and from the handler's thread.
void RestoreConsole() {
  if (InterlockedExchange(&InputModeSet, 0)) SetConsoleMode(Console.InputHandle, SavedInputMode);
}

void FlushAtExit() {
  FlushOutput();
  RestoreConsole();
}

}  // namespace

// Sets the console up for single keys, once, when the first key is needed.
void PrepareKeyboard() {
  if (Console.KeyboardPrepared) return;
  Console.KeyboardPrepared = true;
  if (Console.In != InputKind::Console || !GetConsoleMode(Console.InputHandle, &SavedInputMode)) return;
  DWORD raw = SavedInputMode & ~(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_WINDOW_INPUT |
                                 ENABLE_MOUSE_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT);
  InterlockedExchange(&InputModeSet, 1);  // the flag first: a restore in between does no harm
  if (!SetConsoleMode(Console.InputHandle, raw)) InterlockedExchange(&InputModeSet, 0);
}

namespace {

// --- output ---

void Emit(std::string_view text) {
  if (Console.OutputLength + static_cast<int>(text.size()) > OutputBufferSize) FlushOutput();
  for (char c : text) Console.Output[Console.OutputLength++] = c;
}

bool ScreenInfo(CONSOLE_SCREEN_BUFFER_INFO& info) {
  return GetConsoleScreenBufferInfo(Console.OutputHandle, &info) != 0;
}

void MoveCursor(SHORT x, SHORT y) { SetConsoleCursorPosition(Console.OutputHandle, COORD{x, y}); }

// Write errors are ignored: output must never stop a save.
void WriteToConsole() {
  int length = MultiByteToWideChar(CP_UTF8, 0, Console.Output, Console.OutputLength, Console.Wide, OutputBufferSize);
  DWORD mode = 0;
  CONSOLE_SCREEN_BUFFER_INFO info;
  bool unwrap = GetConsoleMode(Console.OutputHandle, &mode) && (mode & ENABLE_WRAP_AT_EOL_OUTPUT) && ScreenInfo(info) &&
                info.dwSize.X == ScreenColumns;
  if (unwrap) SetConsoleMode(Console.OutputHandle, mode & ~ENABLE_WRAP_AT_EOL_OUTPUT);
  int done = 0;
  while (done < length) {
    DWORD written = 0;
    if (!WriteConsoleW(Console.OutputHandle, Console.Wide + done, length - done, &written, nullptr) || written == 0)
      break;
    done += static_cast<int>(written);
  }
  if (unwrap) SetConsoleMode(Console.OutputHandle, mode);
}

void WriteToFile() {
  int done = 0;
  while (done < Console.OutputLength) {
    DWORD written = 0;
    if (!WriteFile(Console.OutputHandle, Console.Output + done, Console.OutputLength - done, &written, nullptr) ||
        written == 0)
      break;
    done += static_cast<int>(written);
  }
}

// --- keys ---

ConsoleKeyEvent KeyEventOf(const KEY_EVENT_RECORD& record) {
  ConsoleKeyEvent event;
  event.KeyDown = record.bKeyDown != 0;
  event.VirtualKey = record.wVirtualKeyCode;
  event.Character = static_cast<char16_t>(record.uChar.UnicodeChar);
  event.ControlKeys = record.dwControlKeyState;
  return event;
}

// A Ctrl-C among the key events waiting at the console, found without
// taking any of them.
bool CtrlCWaiting() {
  if (Console.In != InputKind::Console || !Console.KeyboardPrepared || Console.InputEnded) return false;
  INPUT_RECORD records[KeyQueueSize];
  DWORD count = 0;
  if (!PeekConsoleInputW(Console.InputHandle, records, KeyQueueSize, &count)) return false;
  ConsoleKeyDecoder look = Console.KeyEvents;
  for (DWORD i = 0; i < count; ++i) {
    if (records[i].EventType != KEY_EVENT) continue;
    DecodedKeys keys = DecodeConsoleKey(look, KeyEventOf(records[i].Event.KeyEvent));
    for (int k = 0; k < keys.Count; ++k)
      if (keys.Keys[k].IsCtrlC()) return true;
  }
  return false;
}

}  // namespace

bool InterruptWaiting() {
  if (BreaksHeld()) return false;
  return InterruptSeen || CtrlCWaiting();
}

void MarkStopping() { Console.Stopping = true; }

namespace {

void EndInput() {
  PushKeys(Console.Queue, KeyByteTimeout(Console.Decoder));
  Console.InputEnded = true;
}

// One key event from the console into the key queue; returns at once when
// the handler wakes the wait.
void PumpConsole() {
  HANDLE waits[2] = {Console.InputHandle, Wake};
  DWORD woken = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
  if (woken == WAIT_OBJECT_0 + 1) return;
  INPUT_RECORD record;
  DWORD count = 0;
  if (woken != WAIT_OBJECT_0 || !ReadConsoleInputW(Console.InputHandle, &record, 1, &count)) {
    EndInput();
    return;
  }
  if (count != 1 || record.EventType != KEY_EVENT) return;
  const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
  for (int i = 0; i < (key.wRepeatCount > 0 ? key.wRepeatCount : 1); ++i)
    PushKeys(Console.Queue, DecodeConsoleKey(Console.KeyEvents, KeyEventOf(key)));
}

// One byte that is there, or that is awaited; the end of input at 0 bytes or
// a failure.
void ReadOneByte() {
  unsigned char byte = 0;
  DWORD count = 0;
  InterlockedExchange(&ReadState, ReadWaiting);
  BOOL read = ReadFile(Console.InputHandle, &byte, 1, &count, nullptr);
  if (InterlockedCompareExchange(&ReadState, ReadRunning, ReadWaiting) != ReadWaiting)
    for (;;) Sleep(INFINITE);  // the handler has broken the run meanwhile and ends the process
  if (!read || count == 0) {
    EndInput();
    return;
  }
  PushKeys(Console.Queue, FeedKeyByte(Console.Decoder, byte));
}

// A byte of a pipe, waited for at most timeoutMs (-1: for ever) while the
// wait can be ended; false when none came in time or the handler woke it.
bool PumpPipe(int timeoutMs) {
  ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
  while (Console.PipeCanBeLookedAt) {
    DWORD waiting = 0;
    if (!PeekNamedPipe(Console.InputHandle, nullptr, 0, nullptr, &waiting, nullptr)) {
      if (GetLastError() != ERROR_NOT_SUPPORTED && GetLastError() != ERROR_INVALID_FUNCTION) {
        EndInput();  // the writer has gone: ERROR_BROKEN_PIPE
        return true;
      }
      Console.PipeCanBeLookedAt = false;
      break;
    }
    if (waiting > 0) break;
    ULONGLONG now = GetTickCount64();
    if (timeoutMs >= 0 && now >= end) return false;
    DWORD slice = timeoutMs < 0 ? CtrlCLookMs : static_cast<DWORD>(end - now < CtrlCLookMs ? end - now : CtrlCLookMs);
    if (WaitForSingleObject(Wake, slice) == WAIT_OBJECT_0) return false;
  }
  ReadOneByte();
  return true;
}

// An output breaks when a Ctrl-C has come in; it reads nothing.
void CheckBreakAtOutput() {
  if (!Console.Stopping && InterruptWaiting()) Break();
}

// --- the console's events ---

BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    InterlockedExchange(&InterruptSeen, 1);
    SetEvent(Wake);
    // A read that waits for a pipe cannot look: the break is carried out here.
    if (!BreaksHeld() && InterlockedCompareExchange(&ReadState, ReadBroken, ReadWaiting) == ReadWaiting) Break();
    return TRUE;
  }
  // The window closes, the user logs off, the system shuts down: the
  // process ends when this returns. A save under way has ended first, and
  // none begins after (save_guard_windows.cpp's handler comes before this).
  RestoreConsole();
  ExitProcess(255);
}

// --- the command line ---

// A folder typed in quotes with its final backslash, "C:\my hours\", comes
// from CommandLineToArgvW as C:\my hours" (its rule reads \" as a quote that
// belongs to the word, and "C:\my hours\\" is the form it wants): no name of
// a file or folder holds a quote, so a final quote stands for the backslash
// that was typed, as the service and msiexec take such a word too. The
// blanks that cmd.exe leaves before a redirection ("C:\my hours\" <NUL) fall
// inside those quotes, and go with it: Windows drops them from any name.
void ReadCommandLine() {
  int count = 0;
  LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
  if (words == nullptr) return;
  int at = 0;
  for (int i = 1; i < count && Console.ArgumentCount < CommandLineCapacity / 2; ++i) {
    size_t length = wcslen(words[i]), end = length;
    while (end > 0 && (words[i][end - 1] == L' ' || words[i][end - 1] == L'\t')) --end;
    if (end > 0 && words[i][end - 1] == L'"') {
      words[i][end - 1] = L'\\';
      words[i][end] = L'\0';
    }
    int room = static_cast<int>(sizeof Console.ArgumentBytes) - at;
    int size = WideCharToMultiByte(CP_UTF8, 0, words[i], -1, Console.ArgumentBytes + at, room, nullptr, nullptr);
    if (size <= 0) break;
    Console.ArgumentStart[Console.ArgumentCount++] = at;
    at += size;  // the NUL included
  }
  LocalFree(words);
}

}  // namespace

void StartConsole(int, char**) {
  Console.InputHandle = GetStdHandle(STD_INPUT_HANDLE);
  Console.OutputHandle = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (GetConsoleMode(Console.InputHandle, &mode))
    Console.In = InputKind::Console;
  else
    Console.In = GetFileType(Console.InputHandle) == FILE_TYPE_PIPE ? InputKind::Pipe : InputKind::Stream;
  Console.OutputIsConsole = GetConsoleMode(Console.OutputHandle, &mode) != 0;
  Console.Decoder.LineFeedIsEnter = Console.In != InputKind::Console;
  ScreenClear(Console.Screen);

  Wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  ReadCommandLine();
  std::atexit(FlushAtExit);
}

int CommandArgumentCount() { return Console.ArgumentCount; }

// A program started without a standard output has none to write its result to.
bool StandardOutputWasClosed() {
  return Console.OutputHandle == nullptr || Console.OutputHandle == INVALID_HANDLE_VALUE;
}

std::string_view CommandArgument(int n) {
  if (n < 1 || n > Console.ArgumentCount) return {};
  return Console.ArgumentBytes + Console.ArgumentStart[n - 1];
}

void WriteText(std::string_view text) {
  CheckBreakAtOutput();
  while (!text.empty()) {
    CharacterSpan span = FirstCharacter(text);
    std::string_view character = text.substr(0, span.Length);
    text.remove_prefix(span.Length);
    int columnBefore = Console.Screen.Column;
    ScreenWrap wrap = ScreenPut(Console.Screen, character);
    if (wrap == ScreenWrap::Before) Emit("\r\n");
    if (Console.OutputIsConsole && character == "\a") {
      FlushOutput();
      Beep(BellHertz, BellMs);
      continue;
    }
    if (Console.OutputIsConsole && character == "\b" && columnBefore == 1) continue;
    Emit(GlyphOf(character, span.Valid));
    if (wrap == ScreenWrap::After) Emit("\r\n");
    if (Console.OutputIsConsole && character == "\n" && Console.Screen.Column != 1) {
      FlushOutput();
      CONSOLE_SCREEN_BUFFER_INFO info;
      if (ScreenInfo(info))
        MoveCursor(static_cast<SHORT>(info.srWindow.Left + Console.Screen.Column - 1), info.dwCursorPosition.Y);
    }
  }
}

void FlushOutput() {
  if (Console.OutputLength == 0) return;
  if (Console.OutputIsConsole)
    WriteToConsole();
  else
    WriteToFile();
  Console.OutputLength = 0;
}

KeyQueue& KeysNotRead() { return Console.Queue; }
bool InputEnded() { return Console.InputEnded; }

void AwaitKeys() {
  if (Console.In == InputKind::Console) {
    PumpConsole();
  } else if (Console.In == InputKind::Pipe) {
    // Inside a sequence the next byte comes at once or not at all.
    bool inSequence = KeyDecoderPending(Console.Decoder);
    if (!PumpPipe(inSequence ? KeyEscapeWaitMs : -1) && inSequence && !InterruptWaiting())
      PushKeys(Console.Queue, KeyByteTimeout(Console.Decoder));
  } else {
    ReadOneByte();
  }
}

// What was typed and not read is dropped: the keys decoded already, and at a
// console its input buffer. From a pipe or a file nothing was typed, and
// nothing more is read.
void DiscardTypedKeys() {
  Console.Queue = KeyQueue{};
  ResetKeyDecoder(Console.Decoder);
  Console.KeyEvents = ConsoleKeyDecoder{};
  if (Console.In == InputKind::Console && !Console.InputEnded) FlushConsoleInputBuffer(Console.InputHandle);
}

void ClearScreen() {
  CheckBreakAtOutput();
  ScreenClear(Console.Screen);
  if (!Console.OutputIsConsole) return;
  FlushOutput();
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!ScreenInfo(info)) return;
  COORD top{0, info.srWindow.Top};
  DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.srWindow.Bottom - info.srWindow.Top + 1);
  DWORD done = 0;
  FillConsoleOutputCharacterW(Console.OutputHandle, L' ', cells, top, &done);
  FillConsoleOutputAttribute(Console.OutputHandle, info.wAttributes, cells, top, &done);
  MoveCursor(info.srWindow.Left, info.srWindow.Top);
}

void ClearToEndOfRow() {
  CheckBreakAtOutput();
  ScreenClearToEndOfRow(Console.Screen);
  if (!Console.OutputIsConsole) return;
  FlushOutput();
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!ScreenInfo(info)) return;
  DWORD cells = static_cast<DWORD>(info.dwSize.X - info.dwCursorPosition.X);
  DWORD done = 0;
  FillConsoleOutputCharacterW(Console.OutputHandle, L' ', cells, info.dwCursorPosition, &done);
  FillConsoleOutputAttribute(Console.OutputHandle, info.wAttributes, cells, info.dwCursorPosition, &done);
}

void GotoColumnRow(int column, int row) {
  CheckBreakAtOutput();
  if (!ScreenGoto(Console.Screen, column, row) || !Console.OutputIsConsole) return;
  FlushOutput();
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!ScreenInfo(info)) return;
  MoveCursor(static_cast<SHORT>(info.srWindow.Left + column - 1), static_cast<SHORT>(info.srWindow.Top + row - 1));
}

// A real sleep on the tick count; a Ctrl-Break ends it.
void Delay(int milliseconds) {
  FlushOutput();
  ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(milliseconds > 0 ? milliseconds : 0);
  for (;;) {
    if (!Console.Stopping && InterruptWaiting()) Break();
    ULONGLONG now = GetTickCount64();
    if (now >= end) return;
    DWORD left = static_cast<DWORD>(end - now);
    // A Ctrl-C typed at the console in its raw mode is a key: looked for now and then.
    bool lookForKeys = Console.In == InputKind::Console && Console.KeyboardPrepared;
    WaitForSingleObject(Wake, lookForKeys && left > CtrlCLookMs ? CtrlCLookMs : left);
  }
}

void ExitProgram(int code) {
  Console.Stopping = true;
  FlushOutput();
  RestoreConsole();
  std::exit(code);
}
