/*
 * Turns words into one Windows command line, and mends and judges the data folder that the install
 * passes in. CommandLine joins what QuotedWord makes of each word, so the quoting rules live in
 * QuotedWord alone. A folder goes through DataPathFromArgument first and DataPathProblem second,
 * because an argument that ends in a quote gets its final separator only in the first call.
 */
#include "command_lines.h"

#include "text.h"

namespace {

bool IsPlain(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '\\' || c == '/' ||
         c == ':' || c == '.' || c == '_' || c == '-';
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::string QuotedWord(std::string_view word) {
  bool plain = !word.empty();
  for (char c : word) plain = plain && IsPlain(c);
  if (plain) return std::string(word);

  std::string quoted = "\"";
  // Backslashes are counted, not written, until the next character shows whether they must double.
  // For a\"b one is waiting when the quote comes, so 2 * 1 + 1 = 3 are written before it.
  size_t backslashes = 0;
  for (char c : word) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are literal unless a quote follows them.
    quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, '\\');  // the closing quote follows them
  quoted += '"';
  return quoted;
}

std::string CommandLine(std::initializer_list<std::string_view> words) {
  std::string line;
  for (std::string_view word : words) {
    if (!line.empty()) line += ' ';
    line += QuotedWord(word);
  }
  return line;
}

std::string DataPathFromArgument(std::string_view argument) {
  std::string path(argument);
  size_t end = path.find_last_not_of(" \t");
  if (end != std::string::npos && path[end] == '"') {
    // The cut comes first, so that the last character is the quote and not a blank after it.
    path.resize(end + 1);
    path.back() = '\\';
  }
  return path;
}

std::string DataPathProblem(std::string_view dataPath) {
  // The size is tested first, so that a short path such as C: is not read past its end.
  bool drive = dataPath.size() >= 3 && IsLetter(dataPath[0]) && dataPath[1] == ':' && IsSeparator(dataPath[2]);
  bool share = dataPath.size() >= 2 && IsSeparator(dataPath[0]) && IsSeparator(dataPath[1]);
  std::string shown(dataPath);
  if (dataPath.empty()) return "No data folder is given: give a drive and a folder, as C:\\ProgramData\\hours\\ .";
  if (!drive && !share)
    return "The data folder " + shown +
           " is not a whole path: give a drive and a folder, as C:\\ProgramData\\hours\\ .";
  if (!IsSeparator(dataPath.back())) return "The data folder " + shown + " must end in a backslash: " + shown + "\\ .";
  if (dataPath.size() > TextCapacity) return "The data folder " + shown + " is longer than onoff takes (255 bytes).";
  return {};
}
