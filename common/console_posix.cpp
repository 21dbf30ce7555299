// The terminal form of the console on Linux: output to standard output, keys
// from standard input, the argument words (the clock is clock_posix.cpp's).
//
// Sequences written, only when standard output is a terminal (a log gets the
// text alone):
//
//   ESC [ H ESC [ 2 J    cursor to row 1, column 1, then clear the screen
//   ESC [ row ; col H    cursor to a row and a column, counted from 1
//   ESC [ K              clear from the cursor to the end of its row
//
// Characters 7, 8, 10 and 13 go out as they are (the programs write CR LF for
// a line end themselves). The other control characters are shown as the
// glyphs of the PC's character set (pc_glyphs.h), so that no ESC the program
// writes reaches the terminal as the start of a sequence; a byte that is no
// part of a UTF-8 character shows as U+FFFD.
//
// The layer follows the cursor with its own 80 by 25 model: when a glyph in
// column 80 sends the model's cursor to the next row, CR LF follows, so the
// output goes on in the next row on a wider terminal, and on an 80-column
// terminal (waiting to wrap) CR LF lands in the same place; a wide glyph
// that does not fit into column 80 gets its CR LF before it. The model
// assumes that the program starts in column 1; its row is that of the
// terminal only after a clear or a cursor move, which is when the programs
// rely on it.
//
// The keyboard is the program's only when it asks for a key: nothing is read
// before, and then one byte at a time, so what the program did not ask for
// stays in the terminal, the pipe or the file for whatever reads next. The
// terminal's modes are set at the first key read, not at the start, so a run
// that asks nothing never touches them (and never stops in the background):
// no echo, no line editing, no output processing, the interrupt character
// kept and the quit and suspend characters off. Ctrl-C at the terminal is
// then a SIGINT, and so is a kill -INT: it stays blocked except while a key
// or the end of a pause is awaited, so it cannot slip in between a check and
// a wait, and a console operation that finds it pending breaks. From a pipe
// or a file, byte 3 is Ctrl-C when it is read as a key. A terminal that
// refuses the modes is read as it is, a line feed being Enter.
//
// Signals: those sent to end the program (SIGTERM, SIGHUP, SIGQUIT, SIGUSR1,
// SIGALRM, SIGPWR, the real-time ones and every other whose default ends it)
// and the crashes restore the terminal and then end the program by the
// signal's own action; during a save the sent ones wait until the save is
// over (save_guard_posix.cpp). SIGTSTP restores the terminal and stops; at SIGCONT
// in the foreground the modes come back. SIGXFSZ and SIGPIPE are ignored, so
// that a file-size limit is a write error (run-time stop 101) and a closed
// log pipe loses output but not the run.
//
// The keys are decoded by key_decoder.h: what a terminal sends for cursor and
// function keys reads as 0 and the PC scan code.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "characters.h"
#include "console.h"
#include "console_system.h"
#include "key_decoder.h"
#include "pc_glyphs.h"
#include "save_guard.h"
#include "save_guard_posix.h"
#include "screen.h"

namespace {

constexpr int OutputBufferSize = 4096;

struct TerminalState {
  int Argc = 0;
  char** Argv = nullptr;
  bool InputIsTerminal = false;
  bool OutputIsTerminal = false;
  bool KeyboardPrepared = false;  // the first key read has set the terminal up
  ScreenModel Screen;
  KeyDecoder Decoder;
  KeyQueue Queue;  // decoded keys not read yet
  bool InputEnded = false;
  // Bytes typed before raw mode, still to be read: the terminal's line
  // discipline made their Enter a line feed (ICRNL), which is Enter again.
  int TypedAhead = 0;
  bool TypedAheadEnterIsLineFeed = false;
  // The break or the exit is under way: its own output must not break again.
  bool Stopping = false;
  char Output[OutputBufferSize] = {};
  int OutputLength = 0;
  sigset_t WaitMask;  // the signal mask while waiting: SIGINT let through
};

TerminalState Terminal;

// What the signal handlers touch.
termios SavedSettings;
termios RawSettings;
volatile sig_atomic_t RawModeOn = 0;
volatile sig_atomic_t RawWanted = 0;  // raw mode is the program's, to come back after a stop
volatile sig_atomic_t InterruptSeen = 0;

// Safe to call twice and from a signal handler: the settings first, the
// flag after, so a signal in between restores once more.
void RestoreTerminal() {
  if (!RawModeOn) return;
  tcsetattr(STDIN_FILENO, TCSANOW, &SavedSettings);
  RawModeOn = 0;
}

bool InForeground() { return tcgetpgrp(STDIN_FILENO) == getpgrp(); }

// Raw mode again after a stop, in the foreground only (in the background the
// change would stop the program; the next key read in the foreground brings
// it back through SIGCONT).
void ReturnToRawMode() {
  if (!RawWanted || RawModeOn || !InForeground()) return;
  RawModeOn = 1;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &RawSettings) != 0) RawModeOn = 0;
}

// SIGTERM, SIGHUP, SIGQUIT and the crashes: the terminal first, then the
// signal's own end.
void RestoreAndDie(int signalNumber) {
  RestoreTerminal();
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

// The signal is blocked while its handler runs; after the default stop it
// is continued here.
void SuspendOnStop(int) {
  int savedErrno = errno;
  RestoreTerminal();
  signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  struct sigaction action {};
  action.sa_handler = SuspendOnStop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTSTP, &action, nullptr);
  ReturnToRawMode();
  errno = savedErrno;
}

void ResumeOnContinue(int) {
  int savedErrno = errno;
  ReturnToRawMode();
  errno = savedErrno;
}

void NoteInterrupt(int) { InterruptSeen = 1; }

void FlushAtExit() {
  FlushOutput();
  RawWanted = 0;
  RestoreTerminal();
}

// A standard descriptor that is closed gets /dev/null, so that no file the
// program opens later takes its number and receives output or gives keys.
bool OutputClosed = false;

void OpenIfClosed(int fd, int flags) {
  if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) return;
  if (fd == STDOUT_FILENO) OutputClosed = true;
  int opened = open("/dev/null", flags);
  if (opened >= 0 && opened != fd) {
    dup2(opened, fd);
    close(opened);
  }
}

void HandleUnlessIgnored(int signalNumber, void (*handler)(int)) {
  struct sigaction old {};
  if (sigaction(signalNumber, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a wait for a key returns at a SIGINT
  sigaction(signalNumber, &action, nullptr);
}

}  // namespace

// Sets the terminal up for single keys, once, when the first key is needed.
// A terminal that refuses is read as a plain stream: a line feed is Enter.
void PrepareKeyboard() {
  if (Terminal.KeyboardPrepared || !Terminal.InputIsTerminal) return;
  Terminal.KeyboardPrepared = true;
  Terminal.Decoder.LineFeedIsEnter = true;
  if (tcgetattr(STDIN_FILENO, &SavedSettings) != 0) return;
  RawSettings = SavedSettings;
  RawSettings.c_iflag &= ~(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
  RawSettings.c_oflag &= ~OPOST;
  RawSettings.c_cflag |= CS8;
  RawSettings.c_lflag &= ~(ECHO | ICANON | IEXTEN);
  // Ctrl-C stays a signal; the terminal keeps the input, which the break
  // empties itself. Quit and suspend are keys like any other.
  RawSettings.c_lflag |= ISIG | NOFLSH;
  RawSettings.c_cc[VQUIT] = _POSIX_VDISABLE;
  RawSettings.c_cc[VSUSP] = _POSIX_VDISABLE;
  RawSettings.c_cc[VMIN] = 1;
  RawSettings.c_cc[VTIME] = 0;
  // The flag first: a signal in between restores what is still in force.
  RawModeOn = 1;
  RawWanted = 1;
  // TCSANOW, not TCSAFLUSH: keys typed before are read first.
  termios now{};
  if (tcsetattr(STDIN_FILENO, TCSANOW, &RawSettings) != 0 || tcgetattr(STDIN_FILENO, &now) != 0 ||
      (now.c_lflag & (ICANON | ECHO)) != 0) {
    RawWanted = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &SavedSettings);
    RawModeOn = 0;
    return;
  }
  Terminal.Decoder.LineFeedIsEnter = false;
  int waiting = 0;
  if (ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0 && waiting > 0) {
    Terminal.TypedAhead = waiting;
    Terminal.TypedAheadEnterIsLineFeed = (SavedSettings.c_iflag & ICRNL) != 0;
  }
}

namespace {

// --- output ---

void Emit(char c) {
  if (Terminal.OutputLength == OutputBufferSize) FlushOutput();
  Terminal.Output[Terminal.OutputLength++] = c;
}

void Emit(std::string_view text) {
  for (char c : text) Emit(c);
}

void EmitSequence(std::string_view sequence) {
  if (Terminal.OutputIsTerminal) Emit(sequence);
}

// --- keys ---

}  // namespace

bool InterruptWaiting() {
  if (BreaksHeld()) return false;
  if (InterruptSeen) return true;
  sigset_t pending;
  sigemptyset(&pending);
  return sigpending(&pending) == 0 && sigismember(&pending, SIGINT) == 1;
}

void MarkStopping() { Terminal.Stopping = true; }

namespace {

enum class Pump { Byte, Nothing, Interrupted, Ended };

Pump EndInput() {
  PushKeys(Terminal.Queue, KeyByteTimeout(Terminal.Decoder));
  Terminal.InputEnded = true;
  return Pump::Ended;
}

// Waits up to timeoutMs (-1: for ever) for a byte on standard input and
// decodes it into the key queue. One byte at a time, so that nothing beyond
// the keys the program asks for is taken. read() == 0, a closed descriptor
// and an I/O error are the end of input.
Pump PumpInput(int timeoutMs) {
  if (Terminal.InputEnded) return Pump::Ended;
  pollfd fd{STDIN_FILENO, POLLIN, 0};
  timespec wait{timeoutMs / 1000, (timeoutMs % 1000) * 1000000L};
  int ready = ppoll(&fd, 1, timeoutMs < 0 ? nullptr : &wait, &Terminal.WaitMask);
  if (ready < 0) return errno == EINTR ? Pump::Interrupted : EndInput();
  if (ready == 0) return Pump::Nothing;
  if (fd.revents & POLLNVAL) return EndInput();
  unsigned char byte = 0;
  ssize_t n = read(STDIN_FILENO, &byte, 1);
  if (n < 0) {
    if (errno == EINTR) return Pump::Interrupted;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return Pump::Nothing;
    return EndInput();
  }
  if (n == 0) return EndInput();
  if (Terminal.TypedAhead > 0) {
    --Terminal.TypedAhead;
    if (byte == '\n' && Terminal.TypedAheadEnterIsLineFeed) byte = '\r';
  }
  PushKeys(Terminal.Queue, FeedKeyByte(Terminal.Decoder, byte));
  return Pump::Byte;
}

// An output breaks when a Ctrl-C has come in; it reads nothing.
void CheckBreakAtOutput() {
  if (!Terminal.Stopping && InterruptWaiting()) Break();
}

// --- the pause ---

timespec MonotonicNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now;
}

}  // namespace

void StartConsole(int argc, char** argv) {
  Terminal.Argc = argc;
  Terminal.Argv = argv;
  OpenIfClosed(STDIN_FILENO, O_RDONLY);
  OpenIfClosed(STDOUT_FILENO, O_WRONLY);
  OpenIfClosed(STDERR_FILENO, O_WRONLY);
  Terminal.InputIsTerminal = isatty(STDIN_FILENO);
  Terminal.OutputIsTerminal = isatty(STDOUT_FILENO);
  Terminal.Decoder.LineFeedIsEnter = !Terminal.InputIsTerminal;
  ScreenClear(Terminal.Screen);

  signal(SIGPIPE, SIG_IGN);  // output to a closed pipe is lost, the run goes on
  signal(SIGXFSZ, SIG_IGN);  // a file-size limit fails the write instead of killing the run
  HandleUnlessIgnored(SIGINT, NoteInterrupt);
  sigset_t ending = EndingSignals();
  for (int s = 1; s <= SIGRTMAX; ++s)
    if (sigismember(&ending, s) == 1) HandleUnlessIgnored(s, RestoreAndDie);
  for (int s : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) HandleUnlessIgnored(s, RestoreAndDie);
  HandleUnlessIgnored(SIGTSTP, SuspendOnStop);
  HandleUnlessIgnored(SIGCONT, ResumeOnContinue);
  sigset_t interrupt;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  sigprocmask(SIG_BLOCK, &interrupt, &Terminal.WaitMask);
  sigdelset(&Terminal.WaitMask, SIGINT);

  std::atexit(FlushAtExit);
}

int CommandArgumentCount() { return Terminal.Argc > 0 ? Terminal.Argc - 1 : 0; }

bool StandardOutputWasClosed() { return OutputClosed; }

std::string_view CommandArgument(int n) {
  if (n < 1 || n >= Terminal.Argc) return {};
  return Terminal.Argv[n];
}

void WriteText(std::string_view text) {
  CheckBreakAtOutput();
  while (!text.empty()) {
    CharacterSpan span = FirstCharacter(text);
    std::string_view character = text.substr(0, span.Length);
    text.remove_prefix(span.Length);
    ScreenWrap wrap = ScreenPut(Terminal.Screen, character);
    if (wrap == ScreenWrap::Before) Emit("\r\n");
    Emit(GlyphOf(character, span.Valid));
    if (wrap == ScreenWrap::After) Emit("\r\n");
  }
}

// Write errors are ignored: output must never stop a save.
void FlushOutput() {
  int done = 0;
  while (done < Terminal.OutputLength) {
    ssize_t n = write(STDOUT_FILENO, Terminal.Output + done, Terminal.OutputLength - done);
    if (n > 0)
      done += static_cast<int>(n);
    else if (n < 0 && errno == EINTR)
      continue;
    else
      break;
  }
  Terminal.OutputLength = 0;
}

KeyQueue& KeysNotRead() { return Terminal.Queue; }
bool InputEnded() { return Terminal.InputEnded; }

void AwaitKeys() {
  // Inside a sequence the next byte comes at once or not at all.
  bool inSequence = KeyDecoderPending(Terminal.Decoder);
  Pump got = PumpInput(inSequence ? KeyEscapeWaitMs : -1);
  if (got == Pump::Nothing && inSequence) PushKeys(Terminal.Queue, KeyByteTimeout(Terminal.Decoder));
}

// What was typed and not read is dropped: the keys decoded already, and at a
// terminal its input queue. From a pipe or a file nothing was typed, and
// nothing more is read.
void DiscardTypedKeys() {
  Terminal.Queue = KeyQueue{};
  ResetKeyDecoder(Terminal.Decoder);
  if (Terminal.InputIsTerminal && !Terminal.InputEnded && InForeground()) tcflush(STDIN_FILENO, TCIFLUSH);
}

void ClearScreen() {
  CheckBreakAtOutput();
  ScreenClear(Terminal.Screen);
  EmitSequence("\x1b[H\x1b[2J");
}

void ClearToEndOfRow() {
  CheckBreakAtOutput();
  ScreenClearToEndOfRow(Terminal.Screen);
  EmitSequence("\x1b[K");
}

void GotoColumnRow(int column, int row) {
  CheckBreakAtOutput();
  if (!ScreenGoto(Terminal.Screen, column, row)) return;
  char sequence[16];
  std::snprintf(sequence, sizeof sequence, "\x1b[%d;%dH", row, column);
  EmitSequence(sequence);
}

// A real sleep on the monotonic clock; a SIGINT ends it as Ctrl-Break, a
// SIGTERM or SIGHUP ends the program through its handler.
void Delay(int milliseconds) {
  FlushOutput();
  timespec end = MonotonicNow();
  end.tv_sec += milliseconds / 1000;
  end.tv_nsec += (milliseconds % 1000) * 1000000L;
  if (end.tv_nsec >= 1000000000L) {
    ++end.tv_sec;
    end.tv_nsec -= 1000000000L;
  }
  for (;;) {
    CheckBreakAtOutput();  // a Ctrl-C ends a pause as it ends an output
    timespec now = MonotonicNow();
    timespec left{end.tv_sec - now.tv_sec, end.tv_nsec - now.tv_nsec};
    if (left.tv_nsec < 0) {
      --left.tv_sec;
      left.tv_nsec += 1000000000L;
    }
    if (left.tv_sec < 0) return;
    ppoll(nullptr, 0, &left, &Terminal.WaitMask);
  }
}

void ExitProgram(int code) {
  Terminal.Stopping = true;
  FlushOutput();
  RawWanted = 0;
  RestoreTerminal();
  std::exit(code);
}
