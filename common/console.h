#pragma once
// The screen, keyboard, parameter and exit services that every program
// calls and nothing else, with the clock (system_clock.h). One form is
// linked, chosen at link time: the system's (console_posix.cpp on Linux,
// console_windows.cpp on Windows) for the real programs, console_script.cpp
// for tests.
//
// Output follows an 80-column cursor model whatever the terminal's width:
// 7 sounds the bell without moving, 8 moves one column left (never past
// column 1), 10 one row down with the column kept, 13 to column 1, every other
// character shows as its glyph over its columns (a wide one takes two); past
// column 80 output goes on in the next row, and the 80 by 25 screen scrolls
// at the bottom. Columns and rows count from 1. Texts are UTF-8.
//
// Ctrl-C is Ctrl-Break: at a key read, a line read, an output or a pause it
// empties the keyboard, writes "^C" and a line end and ends the program with
// code 255. End of input at a key or line read ends the program with code
// 255 too, with a line end but without the "^C" (nobody pressed a key). A program reads only the keys it asks for: what
// it did not read is left for whatever reads the input next.

#include <cstdint>
#include <string_view>

#include "key.h"
#include "system_clock.h"
#include "text.h"

struct PairOutcome;  // hours_file.h

void StartConsole(int argc, char** argv);

// The words of the command line as the system gives them, in UTF-8,
// from 1; the count leaves out the program's name.
int CommandArgumentCount();
std::string_view CommandArgument(int n);

void WriteText(std::string_view text);
void WriteChar(char c);
void WriteInteger(int64_t value);  // decimal, no leading blanks or zeros, "-" when negative
void WriteLineEnd();               // carriage return, line feed
void FlushOutput();                // done before every pause and key wait as well

// Waits for a key and reads it without echo. A key without a character reads
// as 0, and the next read gives its scan code. Keys typed ahead come first.
Key ReadKey();

// Echoed line input (line_editor.h: at most 126 characters): Backspace
// removes the last, Esc all, Enter ends the line and moves to the next row;
// other control characters and keys without a character are ignored.
Text ReadLine();

void ClearScreen();  // cursor to column 1, row 1
void ClearToEndOfRow();
void GotoColumnRow(int column, int row);  // ignored outside 80 x 25

void Delay(int milliseconds);

// Empties the keyboard: what was typed and not read yet is dropped.
void DiscardTypedKeys();

// Standard output was closed when the program started: the console gave it
// the null device, so that no file takes its place, and a program whose
// output is its result says it could not be written.
bool StandardOutputWasClosed();

// Restores the terminal and ends the program; the end of a main sequence is ExitProgram(0).
[[noreturn]] void ExitProgram(int code);

// --- common to every form (console_common.cpp) ---

// The n-th parameter word (from 1); empty when absent. The system's words
// are split further at the characters 1 to 31 (a script with CR LF line
// ends passes "ON\r"), never at a blank inside a word. A word longer than
// 255 bytes comes back cut, with its Cut mark set.
Text ParamWord(int n);

// An expected failure, told one way: line end, bell, message, bell, flush,
// a pause of 3000 ms, line end, exit with code.
[[noreturn]] void FailWith(std::string_view message, int code);

// The run-time stop: "Runtime error NNN at XXXX:XXXX." and a line end where the
// cursor stands; the exit code is the error number. place tells the step that failed.
[[noreturn]] void RuntimeStop(int errorNumber, uint16_t place);

// What an operation on the pair reported, told the one way each kind is
// told, and the end of the run: the message (FailWith) or the run-time stop
// (RuntimeStop).
[[noreturn]] void TellOutcome(const PairOutcome& outcome);

// The end by Ctrl-Break: "^C", line end, exit code 255.
[[noreturn]] void BreakStop();
// The end of input where a key is needed: line end, exit code 255.
[[noreturn]] void EndOfInputStop();
