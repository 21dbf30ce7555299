/*
 * Splits a message at its line feeds and refills each line greedily, word by word, measuring width
 * in screen columns but row starts in bytes.
 */
#include "message_lines.h"

#include "characters.h"

namespace {

int Columns(std::string_view text) {
  int columns = 0;
  while (!text.empty()) {
    CharacterSpan span = FirstCharacter(text);
    columns += CharacterColumns(span.CodePoint);
    text.remove_prefix(static_cast<size_t>(span.Length));
  }
  return columns;
}

// One line of the text: its rows joined with CR LF.
std::string WrappedLine(std::string_view line, int columns) {
  if (!line.empty() && line.front() == ' ') return std::string(line);
  std::string wrapped;
  size_t rowStart = 0;
  int rowColumns = 0;
  for (;;) {
    size_t blank = line.find(' ');
    std::string_view word = line.substr(0, blank);
    int wordColumns = Columns(word);
    // The 1 is the joining blank: at 79 columns, a row of 75 takes a word of 3 but breaks before
    // one of 4. An empty row skips the test, so an overlong word gets no blank row before it.
    if (wrapped.size() > rowStart && rowColumns + 1 + wordColumns > columns) {
      while (wrapped.back() == ' ') wrapped.pop_back();
      wrapped += "\r\n";
      rowStart = wrapped.size();
      rowColumns = 0;
    }
    // Blanks at a break go; within a row they stay as written.
    if (wrapped.size() > rowStart) {
      wrapped += ' ';
      ++rowColumns;
    }
    // Two blanks in a row give an empty word; skipping it at a row's start keeps the trimming loop
    // above from running past the row.
    if (wrapped.size() > rowStart || !word.empty()) {
      wrapped += word;
      rowColumns += wordColumns;
    }
    if (blank == std::string_view::npos) return wrapped;
    line.remove_prefix(blank + 1);
  }
}

}  // namespace

std::string WrappedMessage(std::string_view text, int columns) {
  std::string message;
  for (;;) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    message += WrappedLine(line, columns);
    if (end == std::string_view::npos) return message;
    message += "\r\n";
    text.remove_prefix(end + 1);
  }
}
