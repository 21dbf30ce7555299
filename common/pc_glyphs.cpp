/*
 * Picks the UTF-8 text to show for one output character: GlyphOf rules out invalid bytes first,
 * then asks PcControlGlyph, which reads a fixed table.
 */
#include "pc_glyphs.h"

namespace {

// Indexed by character code, so entries 7, 8, 10 and 13 must keep their places although
// PcControlGlyph returns before reading them.
const char* const ControlGlyphs[32] = {
    " ",      "\u263A", "\u263B", "\u2665", "\u2666", "\u2663", "\u2660", "\u2022", "\u25D8", "\u25CB", "\u25D9",
    "\u2642", "\u2640", "\u266A", "\u266B", "\u263C", "\u25BA", "\u25C4", "\u2195", "\u203C", "\u00B6", "\u00A7",
    "\u25AC", "\u21A8", "\u2191", "\u2193", "\u2192", "\u2190", "\u221F", "\u2194", "\u25B2", "\u25BC",
};

}  // namespace

const char* PcControlGlyph(unsigned char c) {
  if (c == 7 || c == 8 || c == 10 || c == 13) return nullptr;
  if (c < 32) return ControlGlyphs[c];
  if (c == 127) return "\u2302";
  return nullptr;
}

std::string_view GlyphOf(std::string_view character, bool valid) {
  if (!valid) return "\uFFFD";
  const char* glyph = character.size() == 1 ? PcControlGlyph(static_cast<unsigned char>(character[0])) : nullptr;
  // Without a glyph the result still views the caller's bytes, so those must outlive it.
  return glyph ? std::string_view(glyph) : character;
}
