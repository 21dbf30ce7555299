/*
 * Splits UTF-8 text into characters, measures them in screen columns and encodes code points.
 * FirstCharacter does the checking: it takes the expected length from the lead byte, gathers the
 * code and refuses malformed forms as one invalid byte, so a caller that removes Length bytes at a
 * time gets through any text. LastCharacterLength applies it to longer and longer tails.
 * CharacterColumns searches two range tables, whose order the search depends on.
 */
#include "characters.h"

namespace {

// Both ends belong to the range; a single character has First equal to Last.
struct Range {
  uint32_t First, Last;
};

// Characters of no width: combining marks, the zero-width joiners and
// marks, the variation selectors.
constexpr Range ZeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F}, {0x0E31, 0x0E31},
    {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F}, {0x202A, 0x202E},
    {0x2060, 0x2064}, {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xE0100, 0xE01EF},
};

// Characters of two columns: the wide and full-width ones of Unicode's East
// Asian Width, and the emoji that terminals show as wide.
constexpr Range Wide[] = {
    // clang-format off
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},
    {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},
    {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},
    {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},
    {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x2E80, 0x303E},
    {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},
    {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4},
    {0x17000, 0x18CFF}, {0x1B000, 0x1B2FF}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F251}, {0x1F300, 0x1F320},
    {0x1F32D, 0x1F335}, {0x1F337, 0x1F37C}, {0x1F37E, 0x1F393}, {0x1F3A0, 0x1F3CA},
    {0x1F3CF, 0x1F3D3}, {0x1F3E0, 0x1F3F0}, {0x1F3F4, 0x1F3F4}, {0x1F3F8, 0x1F43E},
    {0x1F440, 0x1F440}, {0x1F442, 0x1F4FC}, {0x1F4FF, 0x1F53D}, {0x1F54B, 0x1F54E},
    {0x1F550, 0x1F567}, {0x1F57A, 0x1F57A}, {0x1F595, 0x1F596}, {0x1F5A4, 0x1F5A4},
    {0x1F5FB, 0x1F64F}, {0x1F680, 0x1F6C5}, {0x1F6CC, 0x1F6CC}, {0x1F6D0, 0x1F6D2},
    {0x1F6D5, 0x1F6D7}, {0x1F6EB, 0x1F6EC}, {0x1F6F4, 0x1F6FC}, {0x1F7E0, 0x1F7EB},
    {0x1F90C, 0x1F93A}, {0x1F93C, 0x1F945}, {0x1F947, 0x1F9FF}, {0x1FA70, 0x1FAFF},
    {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
    // clang-format on
};

// Binary search: the ranges must be in ascending order and must not overlap, or entries can be
// missed. A code in a gap between ranges ends the loop with low above high. N comes from the table
// itself, so adding a range needs no change here.
template <int N>
bool InRanges(const Range (&ranges)[N], uint32_t c) {
  int low = 0, high = N - 1;
  while (low <= high) {
    int middle = (low + high) / 2;
    if (c < ranges[middle].First)
      high = middle - 1;
    else if (c > ranges[middle].Last)
      low = middle + 1;
    else
      return true;
  }
  return false;
}

}  // namespace

int Utf8SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 are left out because they could only begin two-byte forms of codes below 0x80.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;  // a continuation byte, or a lead of an overlong or too large form
}

CharacterSpan FirstCharacter(std::string_view text) {
  CharacterSpan span;
  if (text.empty()) return span;
  unsigned char lead = static_cast<unsigned char>(text[0]);
  // Set before the checks, so that each early return below reports one invalid byte whose
  // CodePoint is the byte itself.
  span.Length = 1;
  span.CodePoint = lead;
  int length = Utf8SequenceLength(lead);
  if (length == 1) {
    span.Valid = true;
    return span;
  }
  if (length == 0 || static_cast<int>(text.size()) < length) return span;
  // Keeps the payload bits of the lead: for three bytes the mask is 0xFF >> 4 = 0x0F. E2 82 AC
  // then grows from 0x2 to 0x82 to 0x20AC, six bits per continuation byte.
  uint32_t code = lead & (0xFF >> (length + 1));
  for (int i = 1; i < length; ++i) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if ((b & 0xC0) != 0x80) return span;
    code = (code << 6) | (b & 0x3F);
  }
  // Indexed by length, the least code that needs that many bytes: E0 80 80 decodes to 0, below
  // 0x800, and is refused as overlong.
  static const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return span;
  span.Length = length;
  span.Valid = true;
  span.CodePoint = code;
  return span;
}

int LastCharacterLength(std::string_view text) {
  if (text.empty()) return 0;
  for (int back = 1; back <= 4 && back <= static_cast<int>(text.size()); ++back) {
    std::string_view tail = text.substr(text.size() - back);
    CharacterSpan span = FirstCharacter(tail);
    // The character must fill the whole tail. In C3 A9 80 the tail of three bytes begins with a
    // valid character, but its length is 2, so the stray last byte counts as 1.
    if (span.Valid && span.Length == back) return back;
  }
  return 1;
}

int CharacterColumns(uint32_t codePoint) {
  // A shortcut for the commonest texts; it holds because neither table has a range below 0x300.
  if (codePoint < 0x300) return 1;
  if (InRanges(ZeroWidth, codePoint)) return 0;
  if (InRanges(Wide, codePoint)) return 2;
  return 1;
}

// Writes neither a terminator nor anything past the returned length, so out needs room for four
// bytes if any code may come. The code is not checked for surrogates or for the upper limit, as
// FirstCharacter does when decoding.
int EncodeUtf8(uint32_t c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  // For 0x20AC the three bytes are E0 | 2, 80 | 2 and 80 | 2C, that is E2 82 AC.
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}
