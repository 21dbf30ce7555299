#include "pc_keys.h"

namespace {

struct ScanCodes {
  uint8_t Plain, Shift, Ctrl, Alt;
};

// In the order of PcKey. The cursor block gives the same code with Shift as
// without; F1 to F10 run in four blocks of ten.
constexpr ScanCodes Table[] = {
    // clang-format off
    {72, 72, 141, 152},   // Up
    {80, 80, 145, 160},   // Down
    {75, 75, 115, 155},   // Left
    {77, 77, 116, 157},   // Right
    {71, 71, 119, 151},   // Home
    {79, 79, 117, 159},   // End
    {73, 73, 132, 153},   // PageUp
    {81, 81, 118, 161},   // PageDown
    {82, 82, 146, 162},   // Insert
    {83, 83, 147, 163},   // Delete
    {59, 84, 94, 104},    {60, 85, 95, 105},  {61, 86, 96, 106},  {62, 87, 97, 107},  // F1-F4
    {63, 88, 98, 108},    {64, 89, 99, 109},  {65, 90, 100, 110}, {66, 91, 101, 111}, // F5-F8
    {67, 92, 102, 112},   {68, 93, 103, 113},                                          // F9-F10
    {133, 135, 137, 139}, {134, 136, 138, 140},                                        // F11-F12
    // clang-format on
};

}  // namespace

// key indexes Table directly, so PcKey and the rows must keep the same order. Ctrl with F1 reads
// row 10, third column: 94.
uint8_t PcScanCode(PcKey key, KeyModifier modifier) {
  const ScanCodes& codes = Table[static_cast<int>(key)];
  switch (modifier) {
    // clang-format off
    case KeyModifier::Shift: return codes.Shift;
    case KeyModifier::Ctrl: return codes.Ctrl;
    case KeyModifier::Alt: return codes.Alt;
    case KeyModifier::None: break;
      // clang-format on
  }
  return codes.Plain;
}

// n must be 1 to 12: F1 is 10 in PcKey, so 12 gives 21, the last row of Table.
PcKey FunctionKey(int n) { return static_cast<PcKey>(static_cast<int>(PcKey::F1) + n - 1); }

uint8_t AltScanCode(unsigned char c) {
  static const char* const rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  // The code of each row's first letter; the others count on from it, so 's' is 30 + 1 = 31.
  static const uint8_t firsts[] = {16, 30, 44};
  if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
  for (int r = 0; r < 3; ++r)
    for (int i = 0; rows[r][i]; ++i)
      if (rows[r][i] == c) return static_cast<uint8_t>(firsts[r] + i);
  switch (c) {
    // clang-format off
    case '1': case '!': return 120;
    case '2': case '@': return 121;
    case '3': case '#': return 122;
    case '4': case '$': return 123;
    case '5': case '%': return 124;
    case '6': case '^': return 125;
    case '7': case '&': return 126;
    case '8': case '*': return 127;
    case '9': case '(': return 128;
    case '0': case ')': return 129;
    case '-': case '_': return 130;
    case '=': case '+': return 131;
    case '[': case '{': return 26;
    case ']': case '}': return 27;
    case ';': case ':': return 39;
    case '\'': case '"': return 40;
    case '`': case '~': return 41;
    case '\\': case '|': return 43;
    case ',': case '<': return 51;
    case '.': case '>': return 52;
    case '/': case '?': return 53;
    default: return 0;
      // clang-format on
  }
}
