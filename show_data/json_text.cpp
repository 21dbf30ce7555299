/*
 * Writes a text as a JSON string into the caller's buffer, one UTF-8 character at a time. Bytes
 * past the capacity are dropped without a report.
 */
#include "json_text.h"

#include <cstdio>

#include "characters.h"

namespace {

void Append(std::string_view text, char* chars, int capacity, int& length) {
  for (char c : text)
    if (length < capacity) chars[length++] = c;
}

}  // namespace

void AppendJsonString(std::string_view text, char* chars, int capacity, int& length) {
  Append("\"", chars, capacity, length);
  while (!text.empty()) {
    CharacterSpan span = FirstCharacter(text);
    std::string_view character = text.substr(0, span.Length);
    text.remove_prefix(span.Length);
    if (!span.Valid) {
      Append("\\ufffd", chars, capacity, length);
    } else if (character == "\"" || character == "\\") {
      Append("\\", chars, capacity, length);
      Append(character, chars, capacity, length);
    } else if (span.CodePoint < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(span.CodePoint));
      Append(escaped, chars, capacity, length);
    } else {
      Append(character, chars, capacity, length);
    }
  }
  Append("\"", chars, capacity, length);
}
