#pragma once
// The screen, keyboard, clock, parameter and exit services that every program
// calls and nothing else. Two forms are linked, chosen at link time:
// console_terminal.cpp for the real programs, console_script.cpp for tests.
//
// Output follows an 80-column cursor model whatever the terminal's width:
// 7 sounds the bell without moving, 8 moves one column left (never past
// column 1), 10 one row down with the column kept, 13 to column 1, every other
// character shows as its glyph; past column 80 output goes on in the next
// row, and the 80 by 25 screen scrolls at the bottom. Columns and rows count from 1.
//
// Ctrl-C is Ctrl-Break: at a key read, a line read or an output it empties the
// keyboard, writes "^C" and a line end and ends the program with code 255.
// End of input at a key or line read ends the program the same way.

#include <cstdint>
#include <string_view>

#include "clock_values.h"
#include "text.h"

void StartConsole(int argc, char** argv);

// The n-th argument word (from 1), cut to 255 characters; empty when absent.
Text ParamWord(int n);

void WriteText(std::string_view text);
void WriteChar(char c);
void WriteInteger(int64_t value);  // decimal, no leading blanks or zeros, "-" when negative
void WriteLineEnd();               // carriage return, line feed
void FlushOutput();                // done before every pause and key wait as well

// Waits for a key and reads it without echo. A key without a character reads
// as 0, and the next read gives its scan code. Keys typed ahead come first.
char ReadKey();

// Echoed line input of at most 126 characters: Backspace removes the last,
// Esc all, Enter ends the line and moves to the next row; other control
// characters and keys without a character are ignored.
Text ReadLine();

void ClearScreen();                        // cursor to column 1, row 1
void ClearToEndOfRow();
void GotoColumnRow(int column, int row);   // ignored outside 80 x 25

void Delay(int milliseconds);

// The local date and time of the system clock.
void ReadDate(ClockValues& clock);  // Year, Month, Day, DayOfWeek
void ReadTime(ClockValues& clock);  // Hour, Minute, Second, Hundredths
// Setting the date keeps the time of day and setting the time keeps the date.
// The system may refuse (a normal user cannot set the clock); nobody looks.
void SetDate(uint16_t year, uint16_t month, uint16_t day);
void SetTime(uint16_t hour, uint16_t minute, uint16_t second, uint16_t hundredths);

// Empties the keyboard: what was typed and not read yet is dropped.
void DiscardTypedKeys();

// Restores the terminal and ends the program; the end of a main sequence is ExitProgram(0).
[[noreturn]] void ExitProgram(int code);

// --- common to both forms (console_common.cpp) ---

// An expected failure, told one way: line end, bell, message, bell, flush,
// a pause of 3000 ms, line end, exit with code.
[[noreturn]] void FailWith(std::string_view message, int code);

// The run-time stop: "Runtime error NNN at XXXX:XXXX." and a line end where the
// cursor stands; the exit code is the error number. place tells the step that failed.
[[noreturn]] void RuntimeStop(int errorNumber, uint16_t place);

// The end by Ctrl-Break (or end of input): "^C", line end, exit code 255.
[[noreturn]] void BreakStop();
