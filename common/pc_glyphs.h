#pragma once
// The PC's glyphs for the control characters, as UTF-8: what the screen
// shows for a character 0 to 31 or 127 that is not a bell, a backspace, a
// line feed or a carriage return. 0 shows as a blank.

#include <string_view>

// The glyph of c, or nullptr when c is not such a character.
const char* PcControlGlyph(unsigned char c);

// What a screen shows for one character of output (a whole UTF-8 character,
// or one byte that is none, valid false): the character itself, the PC's
// glyph of a control character, or U+FFFD for a byte that is no character.
std::string_view GlyphOf(std::string_view character, bool valid);
