#pragma once
// One key as the programs read it: a character, which is one to four bytes
// of UTF-8, or one of the two halves of a key without a character, which
// reads as 0 and then its PC scan code as a key of one byte. The scan code
// is marked, so that a code of 3 is never taken for Ctrl-C.

#include <cstdint>
#include <string_view>

#include "text.h"

struct Key {
  char Chars[4] = {};
  uint8_t Length = 0;
  bool ScanCode = false;  // the second half of a key without a character

  std::string_view View() const { return {Chars, Length}; }
  // One byte, this one: a scan code counts by its value ("a key whose scan
  // code is the code of Y answers as Y").
  bool Is(char c) const { return Length == 1 && Chars[0] == c; }
  bool IsCtrlC() const { return Is(3) && !ScanCode; }
  bool IsExtendedLead() const { return Is(0) && !ScanCode; }  // a scan code follows
};

inline Key CharKey(char c) {
  Key k;
  k.Chars[0] = c;
  k.Length = 1;
  return k;
}

inline Key ScanCodeKey(uint8_t code) {
  Key k = CharKey(static_cast<char>(code));
  k.ScanCode = true;
  return k;
}

// A whole UTF-8 character of one to four bytes.
inline Key Utf8Key(std::string_view bytes) {
  Key k;
  for (char c : bytes.substr(0, 4)) k.Chars[k.Length++] = c;
  return k;
}

// Only a to z change, never by locale; a scan code changes like the
// character of its value, any other key stays as it is.
inline Key UpCase(Key k) {
  if (k.Length == 1) k.Chars[0] = UpCase(k.Chars[0]);
  return k;
}
