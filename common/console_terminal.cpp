// The terminal form of the console: output to standard output, keys from
// standard input, the system clock, the argument words.
//
// Sequences written, only when standard output is a terminal (a log gets the
// text alone):
//
//   ESC [ H ESC [ 2 J    cursor to row 1, column 1, then clear the screen
//   ESC [ row ; col H    cursor to a row and a column, counted from 1
//   ESC [ K              clear from the cursor to the end of its row
//
// Characters 7, 8, 10 and 13 go out as they are (the programs write CR LF for
// a line end themselves; output post-processing is off). The other control
// characters are shown as the glyphs of the PC's character set, in UTF-8, so
// that no ESC the program writes reaches the terminal as the start of a
// sequence and every character takes one column. Bytes above 127 are written
// as they are: they come from what the user typed or passed.
//
// The layer follows the cursor with its own 80 by 25 model: when a glyph in
// column 80 sends the model's cursor to the next row, CR LF follows, so the
// output goes on in the next row on a wider terminal, and on an 80-column
// terminal (waiting to wrap) CR LF lands in the same place. The model assumes
// that the program starts in column 1; its row is that of the terminal only
// after a clear or a cursor move, which is when the programs rely on it.
//
// The keys are decoded by key_decoder.h: what a terminal sends for cursor and
// function keys reads as 0 and the PC scan code.
//
// Ctrl-C is Ctrl-Break: signals are off in raw mode, so it arrives as byte 3,
// and a key read, a line read or an output that finds it as the next key
// ends the run (BreakStop). A SIGINT (Ctrl-C at the controlling terminal when
// standard input is not one, or kill -INT) does the same: it stays blocked
// except while a key or the end of a pause is awaited, so it cannot slip in
// between the check and the wait; a console operation that finds it pending
// breaks.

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

#include "console.h"
#include "key_decoder.h"
#include "screen.h"

namespace {

constexpr int KeyQueueSize = 256;
constexpr int OutputBufferSize = 4096;

struct TerminalState {
  int Argc = 0;
  char** Argv = nullptr;
  bool InputIsTerminal = false;
  bool OutputIsTerminal = false;
  ScreenModel Screen;
  KeyDecoder Decoder;
  char Keys[KeyQueueSize] = {};  // decoded key codes not read yet
  int KeyHead = 0;
  int KeyCount = 0;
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
volatile sig_atomic_t RawModeOn = 0;
volatile sig_atomic_t InterruptSeen = 0;

// Safe to call twice and from a signal handler.
void RestoreTerminal() {
  if (!RawModeOn) return;
  RawModeOn = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &SavedSettings);
}

// SIGTERM, SIGHUP, SIGQUIT and the crashes: the terminal first, then the
// signal's own end.
void RestoreAndDie(int signalNumber) {
  RestoreTerminal();
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

void NoteInterrupt(int) { InterruptSeen = 1; }

void FlushAtExit() {
  FlushOutput();
  RestoreTerminal();
}

// A standard descriptor that is closed gets /dev/null, so that no file the
// program opens later takes its number and receives output or gives keys.
void OpenIfClosed(int fd, int flags) {
  if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) return;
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

void EnterRawMode() {
  if (tcgetattr(STDIN_FILENO, &SavedSettings) != 0) return;
  termios raw = SavedSettings;
  raw.c_iflag &= ~(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
  raw.c_oflag &= ~OPOST;
  raw.c_cflag |= CS8;
  raw.c_lflag &= ~(ECHO | ICANON | IEXTEN | ISIG);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // The flag first: a signal in between restores what is still in force.
  RawModeOn = 1;
  // TCSANOW, not TCSAFLUSH: keys typed before the start are read first.
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
    RawModeOn = 0;
    return;
  }
  int waiting = 0;
  if (ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0 && waiting > 0) {
    Terminal.TypedAhead = waiting;
    Terminal.TypedAheadEnterIsLineFeed = (SavedSettings.c_iflag & ICRNL) != 0;
  }
}

// --- output ---

void Emit(char c) {
  if (Terminal.OutputLength == OutputBufferSize) FlushOutput();
  Terminal.Output[Terminal.OutputLength++] = c;
}

void Emit(std::string_view text) {
  for (char c : text) Emit(c);
}

// The PC's glyphs for the control characters; 0 shows as a blank.
const char* const ControlGlyphs[32] = {
    " ", "\u263A", "\u263B", "\u2665", "\u2666", "\u2663", "\u2660", "\u2022",
    "\u25D8", "\u25CB", "\u25D9", "\u2642", "\u2640", "\u266A", "\u266B", "\u263C",
    "\u25BA", "\u25C4", "\u2195", "\u203C", "\u00B6", "\u00A7", "\u25AC", "\u21A8",
    "\u2191", "\u2193", "\u2192", "\u2190", "\u221F", "\u2194", "\u25B2", "\u25BC",
};

void EmitGlyph(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (u == 7 || u == 8 || u == 10 || u == 13 || (u >= 32 && u != 127))
    Emit(c);
  else if (u == 127)
    Emit("\u2302");
  else
    Emit(ControlGlyphs[u]);
}

void EmitSequence(std::string_view sequence) {
  if (Terminal.OutputIsTerminal) Emit(sequence);
}

// --- keys ---

void QueueKeys(const DecodedKeys& keys) {
  for (int i = 0; i < keys.Count && Terminal.KeyCount < KeyQueueSize; ++i) {
    Terminal.Keys[(Terminal.KeyHead + Terminal.KeyCount) % KeyQueueSize] = keys.Codes[i];
    ++Terminal.KeyCount;
  }
}

char NextKey() {
  char key = Terminal.Keys[Terminal.KeyHead];
  Terminal.KeyHead = (Terminal.KeyHead + 1) % KeyQueueSize;
  --Terminal.KeyCount;
  return key;
}

bool InterruptWaiting() {
  if (InterruptSeen) return true;
  sigset_t pending;
  sigemptyset(&pending);
  return sigpending(&pending) == 0 && sigismember(&pending, SIGINT) == 1;
}

[[noreturn]] void Break() {
  Terminal.Stopping = true;
  BreakStop();
}

enum class Pump { Bytes, Nothing, Interrupted, Ended };

Pump EndInput() {
  QueueKeys(KeyByteTimeout(Terminal.Decoder));
  Terminal.InputEnded = true;
  return Pump::Ended;
}

// Waits up to timeoutMs (-1: for ever) for bytes on standard input and
// decodes what came into the key queue. read() == 0, a closed descriptor and
// an I/O error are the end of input.
Pump PumpInput(int timeoutMs) {
  if (Terminal.InputEnded) return Pump::Ended;
  int room = (KeyQueueSize - Terminal.KeyCount) / 4;  // a byte completes at most four codes
  if (room == 0) return Pump::Nothing;
  pollfd fd{STDIN_FILENO, POLLIN, 0};
  timespec wait{timeoutMs / 1000, (timeoutMs % 1000) * 1000000L};
  int ready = ppoll(&fd, 1, timeoutMs < 0 ? nullptr : &wait, &Terminal.WaitMask);
  if (ready < 0) return errno == EINTR ? Pump::Interrupted : EndInput();
  if (ready == 0) return Pump::Nothing;
  if (fd.revents & POLLNVAL) return EndInput();
  unsigned char bytes[64];
  ssize_t n = read(STDIN_FILENO, bytes, room < 64 ? room : 64);
  if (n < 0) {
    if (errno == EINTR) return Pump::Interrupted;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return Pump::Nothing;
    return EndInput();
  }
  if (n == 0) return EndInput();
  for (ssize_t i = 0; i < n; ++i) {
    unsigned char byte = bytes[i];
    if (Terminal.TypedAhead > 0) {
      --Terminal.TypedAhead;
      if (byte == '\n' && Terminal.TypedAheadEnterIsLineFeed) byte = '\r';
    }
    QueueKeys(FeedKeyByte(Terminal.Decoder, byte));
  }
  return Pump::Bytes;
}

// Every output first takes in what was typed meanwhile, without waiting, and
// breaks when the next key is Ctrl-C.
void CheckBreakAtOutput() {
  if (Terminal.Stopping) return;
  if (InterruptWaiting()) Break();
  while (PumpInput(0) == Pump::Bytes) {
  }
  if (Terminal.KeyCount > 0 && Terminal.Keys[Terminal.KeyHead] == 3) Break();
}

// --- the clock ---

void ReadNow(tm& local, long& nanoseconds) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  localtime_r(&now.tv_sec, &local);
  nanoseconds = now.tv_nsec;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// Sets the system clock to a local time; a refusal (no permission) is ignored.
void SetClock(tm& local, long nanoseconds) {
  local.tm_isdst = -1;
  time_t seconds = mktime(&local);
  if (seconds == static_cast<time_t>(-1)) return;
  timespec value{seconds, nanoseconds};
  clock_settime(CLOCK_REALTIME, &value);
}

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
  HandleUnlessIgnored(SIGINT, NoteInterrupt);
  for (int s : {SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL})
    HandleUnlessIgnored(s, RestoreAndDie);
  sigset_t interrupt;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  sigprocmask(SIG_BLOCK, &interrupt, &Terminal.WaitMask);
  sigdelset(&Terminal.WaitMask, SIGINT);

  std::atexit(FlushAtExit);
  if (Terminal.InputIsTerminal) EnterRawMode();
}

Text ParamWord(int n) {
  if (n < 1 || n >= Terminal.Argc) return Text();
  return Text(Terminal.Argv[n]);
}

void WriteText(std::string_view text) {
  CheckBreakAtOutput();
  for (char c : text) {
    bool wrapped = ScreenPut(Terminal.Screen, c);
    EmitGlyph(c);
    if (wrapped) Emit("\r\n");
  }
}

void WriteChar(char c) { WriteText(std::string_view(&c, 1)); }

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

char ReadKey() {
  FlushOutput();
  for (;;) {
    if (InterruptWaiting()) Break();
    if (Terminal.KeyCount > 0) {
      char key = NextKey();
      if (key == 3) Break();
      return key;
    }
    if (Terminal.InputEnded) Break();
    // Inside a sequence the next byte comes at once or not at all.
    bool inSequence = KeyDecoderPending(Terminal.Decoder);
    Pump got = PumpInput(inSequence ? KeyEscapeWaitMs : -1);
    if (got == Pump::Nothing && inSequence) QueueKeys(KeyByteTimeout(Terminal.Decoder));
  }
}

// From a terminal what is typed and not read is dropped. From a pipe or a
// file nothing was typed: only the keys decoded already are dropped.
void DiscardTypedKeys() {
  Terminal.KeyHead = 0;
  Terminal.KeyCount = 0;
  bool lineFeedIsEnter = Terminal.Decoder.LineFeedIsEnter;
  Terminal.Decoder = KeyDecoder{};
  Terminal.Decoder.LineFeedIsEnter = lineFeedIsEnter;
  if (!Terminal.InputIsTerminal || Terminal.InputEnded) return;
  tcflush(STDIN_FILENO, TCIFLUSH);
  pollfd fd{STDIN_FILENO, POLLIN, 0};
  char bytes[64];
  while (poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN) && read(STDIN_FILENO, bytes, sizeof bytes) > 0) {
  }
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
    if (!Terminal.Stopping && InterruptWaiting()) Break();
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

void ReadDate(ClockValues& clock) {
  tm local{};
  long nanoseconds = 0;
  ReadNow(local, nanoseconds);
  clock.Year = static_cast<uint16_t>(local.tm_year + 1900);
  clock.Month = static_cast<uint16_t>(local.tm_mon + 1);
  clock.Day = static_cast<uint16_t>(local.tm_mday);
  clock.DayOfWeek = static_cast<uint16_t>(local.tm_wday);
}

void ReadTime(ClockValues& clock) {
  tm local{};
  long nanoseconds = 0;
  ReadNow(local, nanoseconds);
  clock.Hour = static_cast<uint16_t>(local.tm_hour);
  clock.Minute = static_cast<uint16_t>(local.tm_min);
  clock.Second = static_cast<uint16_t>(local.tm_sec < 60 ? local.tm_sec : 59);  // a leap second
  clock.Hundredths = static_cast<uint16_t>(nanoseconds / 10000000L);
}

// The system keeps its clock for a date outside 1980 to 2099 or a day beyond
// its month, and for a time beyond 23:59:59.99, as the programs expect.
void SetDate(uint16_t year, uint16_t month, uint16_t day) {
  if (year < 1980 || year > 2099 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return;
  tm local{};
  long nanoseconds = 0;
  ReadNow(local, nanoseconds);
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  SetClock(local, nanoseconds);
}

void SetTime(uint16_t hour, uint16_t minute, uint16_t second, uint16_t hundredths) {
  if (hour > 23 || minute > 59 || second > 59 || hundredths > 99) return;
  tm local{};
  long nanoseconds = 0;
  ReadNow(local, nanoseconds);
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  SetClock(local, hundredths * 10000000L);
}

void ExitProgram(int code) {
  Terminal.Stopping = true;
  FlushOutput();
  RestoreTerminal();
  std::exit(code);
}
