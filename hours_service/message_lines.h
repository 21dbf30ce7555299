#pragma once
// The messages that hours_service writes to a console, broken into lines
// that fit it: a Command Prompt is 80 columns wide, and a line of 80 would
// leave the cursor on the next row, so a line takes at most
// MessageColumns. Pure, so that every message's shape is proved on every
// platform.
//
//   a line that begins with a blank   a command to type: kept whole, so that
//                                     it can be copied as it stands
//   any other line                    broken at blanks, each blank at a break
//                                     dropped; a word longer than a line
//                                     (a long path) stays whole on a line of
//                                     its own, never cut
//
// Columns are screen columns (characters.h): a letter beyond ASCII in a
// folder's name takes one, as it does on the screen.

#include <string>
#include <string_view>

constexpr int MessageColumns = 79;

// The text's lines (ended by CR LF or LF) wrapped; joined with CR LF, no
// line end after the last.
std::string WrappedMessage(std::string_view text, int columns = MessageColumns);
