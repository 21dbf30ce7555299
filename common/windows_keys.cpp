/*
 * Turns one console key event into at most one key for the programs. Key-ups and lone modifiers
 * are sorted out first, then keys known by their virtual code, and only what is left goes by its
 * character. The one state between events is the waiting high surrogate, so a caller passes the
 * same decoder with each event, in the order of arrival.
 */
#include "windows_keys.h"

#include "characters.h"
#include "pc_keys.h"

namespace {

DecodedKeys None() { return {}; }

DecodedKeys Char(char c) { return SingleKey(CharKey(c)); }

bool IsModifierKey(uint16_t vk) {
  // The range at the end takes in all codes from 0xA0 to 0xA5, the left and right forms of Shift,
  // Ctrl and Alt.
  return vk == VkShift || vk == VkControl || vk == VkMenu || vk == VkCapital || vk == VkLeftWindows ||
         vk == VkRightWindows || vk == VkNumLock || vk == VkScroll || (vk >= VkLeftShift && vk <= VkRightMenu);
}

// The keys of the table: the cursor block, Ins, Del and the function keys.
bool TableKey(uint16_t vk, PcKey& key) {
  switch (vk) {
    // clang-format off
    case VkUp: key = PcKey::Up; return true;
    case VkDown: key = PcKey::Down; return true;
    case VkLeft: key = PcKey::Left; return true;
    case VkRight: key = PcKey::Right; return true;
    case VkHome: key = PcKey::Home; return true;
    case VkEnd: key = PcKey::End; return true;
    case VkPrior: key = PcKey::PageUp; return true;
    case VkNext: key = PcKey::PageDown; return true;
    case VkInsert: key = PcKey::Insert; return true;
    case VkDelete: key = PcKey::Delete; return true;
    default: break;
      // clang-format on
  }
  // The codes run without a gap, so F1 (0x70) gives 1 and F12 (0x7B) gives 12. On false, key stays
  // unset.
  if (vk < VkF1 || vk > VkF12) return false;
  key = FunctionKey(vk - VkF1 + 1);
  return true;
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// A character as one key of UTF-8; a high surrogate waits for its low half,
// and a half without the other is dropped.
DecodedKeys CharacterKey(ConsoleKeyDecoder& decoder, char16_t c) {
  // The waiting half is taken out before anything else, so it can join only the very next
  // character and never a later one.
  char16_t high = decoder.HighSurrogate;
  decoder.HighSurrogate = 0;
  if (IsHighSurrogate(c)) {
    decoder.HighSurrogate = c;
    return None();
  }
  uint32_t codePoint = c;
  if (IsLowSurrogate(c)) {
    if (high == 0) return None();
    // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
    codePoint = 0x10000 + ((uint32_t{high} - 0xD800) << 10) + (uint32_t{c} - 0xDC00);
  }
  if (codePoint == 127) return Char(8);  // Ctrl-Backspace, as a terminal's 127
  char bytes[4];
  int length = EncodeUtf8(codePoint, bytes);
  DecodedKeys keys;
  keys.Keys[0] = Utf8Key(std::string_view(bytes, length));
  keys.Count = 1;
  return keys;
}

}  // namespace

DecodedKeys DecodeConsoleKey(ConsoleKeyDecoder& decoder, const ConsoleKeyEvent& event) {
  // This stands before the modifier test, which would drop the key-up of Alt with its character.
  // Other key-ups leave the decoder alone, so one between two surrogate halves does not lose the
  // first.
  if (!event.KeyDown) {
    // A character typed as Alt and digits on the number pad comes with the
    // key-up of Alt.
    if (event.VirtualKey == VkMenu && event.Character != 0) return CharacterKey(decoder, event.Character);
    return None();
  }
  if (IsModifierKey(event.VirtualKey)) return None();

  bool alt = (event.ControlKeys & (LeftAltPressed | RightAltPressed)) != 0;
  bool ctrl = (event.ControlKeys & (LeftCtrlPressed | RightCtrlPressed)) != 0;
  bool shift = (event.ControlKeys & ShiftPressed) != 0;
  KeyModifier modifier = alt     ? KeyModifier::Alt
                         : ctrl  ? KeyModifier::Ctrl
                         : shift ? KeyModifier::Shift
                                 : KeyModifier::None;

  PcKey key;
  if (TableKey(event.VirtualKey, key)) return ExtendedKey(PcScanCode(key, modifier));
  switch (event.VirtualKey) {
    case VkTab:
      if (alt) return ExtendedKey(AltTabScanCode);
      // Tab with Ctrl, or with no modifier, goes on to its character below.
      if (shift && !ctrl) return ExtendedKey(ShiftTabScanCode);
      break;
    case VkBack:
      return alt ? ExtendedKey(AltBackspaceScanCode) : Char(8);
    case VkReturn:
      if (alt) return ExtendedKey(AltEnterScanCode);
      break;
    case VkEscape:
      return alt ? ExtendedKey(AltEscScanCode) : Char(27);
    default:
      break;
  }

  char16_t c = event.Character;
  if (c == 0) {
    // The character of Ctrl-@ is 0 itself, the same as no character, so only the key tells it.
    if (ctrl && !alt && event.VirtualKey == VkDigit2) return ExtendedKey(CtrlAtScanCode);
    return None();
  }
  // Ctrl is ruled out so that AltGr types its character, and 0x20 is left out so that Alt-Space
  // reaches CharacterKey as a blank.
  if (alt && !ctrl && c > 0x20 && c < 0x7F) {
    uint8_t code = AltScanCode(static_cast<unsigned char>(c));
    return code ? ExtendedKey(code) : None();
  }
  return CharacterKey(decoder, c);
}
