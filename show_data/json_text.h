#pragma once
// A text as a JSON string, for every document of show_data.

#include <string_view>

// Appends the text in quotes, with quotes, backslashes and control
// characters escaped and a byte that is no part of a UTF-8 character as
// U+FFFD, as far as capacity allows (6 bytes a byte of text and 2 more
// always suffice).
void AppendJsonString(std::string_view text, char* chars, int capacity, int& length);
