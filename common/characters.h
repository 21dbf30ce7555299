#pragma once
// Characters inside the programs are UTF-8: a text of 255 bytes holds fewer
// characters when some take more than one byte. These helpers split texts
// into characters and tell how many screen columns each takes.

#include <cstdint>
#include <string_view>

// The first character of a text: Length bytes (1 to 4). A byte that does not
// begin a valid UTF-8 character (a stray continuation, a cut or overlong
// form, a surrogate, a code above U+10FFFF) is a character of one byte with
// Valid false.
struct CharacterSpan {
  int Length = 0;
  bool Valid = false;
  uint32_t CodePoint = 0;
};
CharacterSpan FirstCharacter(std::string_view text);

// How many bytes the character begun by this byte has: 1 to 4, or 0 for a
// byte that cannot begin one.
int Utf8SequenceLength(unsigned char lead);

// The bytes of the last character of a non-empty text that is whole UTF-8;
// for other texts, 1.
int LastCharacterLength(std::string_view text);

// Screen columns of a character: 2 for the wide characters of East Asian
// scripts and most emoji, 0 for combining marks and the zero-width
// characters, 1 for every other one (the control characters included: the
// screen shows them as the PC's glyphs).
int CharacterColumns(uint32_t codePoint);

// The UTF-8 form of a code point (at most 4 bytes) into out; gives its length.
int EncodeUtf8(uint32_t codePoint, char* out);
