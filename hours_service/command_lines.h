#pragma once
// The command lines that the service gives to the system and shows to the
// user, and the data folder it is given. Windows hands a program one line,
// which the program splits itself: onoff, new_data, fix_data and
// hours_service all split it with CommandLineToArgvW, so a word is quoted by
// that function's rules:
//
//   a plain word (letters, digits, \ / : . _ -)   as it is
//   any other, or an empty one                   in double quotes, where
//     n backslashes before a quote               become 2n+1, and the quote
//                                                follows them
//     n backslashes at the end                   become 2n: "D:\my hours\\"
//     other backslashes                          stay as they are
//
// The program, the first word, is quoted the same way: its name holds no
// quote and does not end in a backslash, so its quoted form is read back
// whole by the first word's rule (up to the next quote) too.
//
// "Plain" is narrower than the splitting needs: a word with signs that
// cmd.exe gives a meaning (& ^ ( ) % and the like) is quoted too, so that a
// command shown to the user can be pasted into a Command Prompt as it stands.
//
// Texts are UTF-8 in std::string: a path may be as long as the system
// allows, and a command line cut short would name another file.

#include <initializer_list>
#include <string>
#include <string_view>

// The folder where the service keeps the record unless the install names another.
constexpr std::string_view DefaultDataPath = "C:\\ProgramData\\hours\\";

std::string QuotedWord(std::string_view word);

// The program and its arguments, each quoted as it needs, blank-separated.
std::string CommandLine(std::initializer_list<std::string_view> words);

// The data folder as the install's argument gives it. Typed in a Command
// Prompt as "D:\my hours\", the final \" is read as a quote that belongs to
// the word (D:\my hours"); no name of a folder holds a quote, so a final
// quote stands for the backslash that the user typed. The blanks that
// cmd.exe leaves before a redirection ("D:\my hours\" >log) fall inside
// those quotes and go with it: Windows drops them from any name.
std::string DataPathFromArgument(std::string_view argument);

// Why a data folder cannot serve the service, as a sentence, or empty when it
// can: the service runs in the system's folder, so the folder must be a
// whole one (a drive and a folder, or a network share), and onoff puts it in
// front of the file names, so it must end in a separator; onoff takes at
// most 255 bytes.
std::string DataPathProblem(std::string_view dataPath);
