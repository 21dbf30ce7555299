#pragma once
// The PC's glyphs for the control characters, as UTF-8: what the screen
// shows for a character 0 to 31 or 127 that is not a bell, a backspace, a
// line feed or a carriage return. 0 shows as a blank.

// The glyph of c, or nullptr when c is not such a character.
const char* PcControlGlyph(unsigned char c);
