#include "key_decoder.h"

namespace {

enum class Modifier { None, Shift, Ctrl, Alt };

// The keys without a character that the terminals send as sequences, with
// their PC scan codes alone, with Shift, with Ctrl and with Alt. The cursor
// block gives the same code with Shift as without.
struct ScanCodes {
  uint8_t Plain, Shift, Ctrl, Alt;
};

constexpr ScanCodes Up{72, 72, 141, 152};
constexpr ScanCodes Down{80, 80, 145, 160};
constexpr ScanCodes Left{75, 75, 115, 155};
constexpr ScanCodes Right{77, 77, 116, 157};
constexpr ScanCodes Home{71, 71, 119, 151};
constexpr ScanCodes End{79, 79, 117, 159};
constexpr ScanCodes PageUp{73, 73, 132, 153};
constexpr ScanCodes PageDown{81, 81, 118, 161};
constexpr ScanCodes Insert{82, 82, 146, 162};
constexpr ScanCodes Delete{83, 83, 147, 163};
constexpr ScanCodes F11{133, 135, 137, 139};
constexpr ScanCodes F12{134, 136, 138, 140};

// F1 to F10 (n from 1) run in four blocks of ten.
ScanCodes FunctionKey(int n) {
  if (n == 11) return F11;
  if (n == 12) return F12;
  uint8_t i = static_cast<uint8_t>(n - 1);
  return {static_cast<uint8_t>(59 + i), static_cast<uint8_t>(84 + i), static_cast<uint8_t>(94 + i),
          static_cast<uint8_t>(104 + i)};
}

DecodedKeys None() { return {}; }

DecodedKeys Char(char c) {
  DecodedKeys keys;
  keys.Codes[0] = c;
  keys.Count = 1;
  return keys;
}

DecodedKeys Extended(uint8_t scanCode) {
  DecodedKeys keys;
  keys.Codes[0] = 0;
  keys.Codes[1] = static_cast<char>(scanCode);
  keys.Count = 2;
  return keys;
}

DecodedKeys WithModifier(const ScanCodes& codes, Modifier modifier) {
  switch (modifier) {
    case Modifier::Shift: return Extended(codes.Shift);
    case Modifier::Ctrl: return Extended(codes.Ctrl);
    case Modifier::Alt: return Extended(codes.Alt);
    case Modifier::None: break;
  }
  return Extended(codes.Plain);
}

DecodedKeys Join(DecodedKeys first, const DecodedKeys& then) {
  for (int i = 0; i < then.Count; ++i) first.Codes[first.Count++] = then.Codes[i];
  return first;
}

// The xterm modifier parameter: 1 + bits 1 Shift, 2 Alt, 4 Ctrl, 8 Meta.
bool ModifierFromParameter(int m, Modifier& modifier) {
  if (m < 1 || m > 16) return false;
  int bits = m - 1;
  if (bits & (2 | 8))
    modifier = Modifier::Alt;
  else if (bits & 4)
    modifier = Modifier::Ctrl;
  else if (bits & 1)
    modifier = Modifier::Shift;
  else
    modifier = Modifier::None;
  return true;
}

// The PC's scan code for Alt with a printable character, 0 for Alt-Space
// (which gives the blank itself). Shifted characters share their key's code.
uint8_t AltScanCode(unsigned char c) {
  static const char* const rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static const uint8_t firsts[] = {16, 30, 44};
  if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
  for (int r = 0; r < 3; ++r)
    for (int i = 0; rows[r][i]; ++i)
      if (rows[r][i] == c) return static_cast<uint8_t>(firsts[r] + i);
  switch (c) {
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
  }
}

constexpr uint8_t AltO = 24;
constexpr uint8_t AltOpenBracket = 26;

// The parameters of a sequence: at most two decimal numbers split by ";".
// Anything else (a private marker such as "?", an intermediate byte) fails.
struct Parameters {
  int Count = 0;
  int Values[2] = {0, 0};
};

bool ParseParameters(const KeyDecoder& d, Parameters& p) {
  if (d.Length == 0) return true;
  p.Count = 1;
  bool digits = false;
  for (int i = 0; i < d.Length; ++i) {
    char c = d.Sequence[i];
    if (c >= '0' && c <= '9') {
      int& v = p.Values[p.Count - 1];
      if (v > 999) return false;
      v = v * 10 + (c - '0');
      digits = true;
    } else if (c == ';' && p.Count < 2 && digits) {
      ++p.Count;
      digits = false;
    } else {
      return false;
    }
  }
  return digits;
}

// The modifier of a letter-final sequence: "X", "1;m X", or the older "m X".
bool LetterModifier(const Parameters& p, Modifier& modifier) {
  if (p.Count == 0) {
    modifier = Modifier::None;
    return true;
  }
  if (p.Count == 1) return ModifierFromParameter(p.Values[0], modifier);
  return p.Values[0] == 1 && ModifierFromParameter(p.Values[1], modifier);
}

DecodedKeys LetterKey(const KeyDecoder& d, char final) {
  Parameters p;
  Modifier modifier;
  if (!ParseParameters(d, p) || !LetterModifier(p, modifier)) return None();
  switch (final) {
    case 'A': return WithModifier(Up, modifier);
    case 'B': return WithModifier(Down, modifier);
    case 'C': return WithModifier(Right, modifier);
    case 'D': return WithModifier(Left, modifier);
    case 'H': return WithModifier(Home, modifier);
    case 'F': return WithModifier(End, modifier);
    case 'P': return WithModifier(FunctionKey(1), modifier);
    case 'Q': return WithModifier(FunctionKey(2), modifier);
    case 'R': return WithModifier(FunctionKey(3), modifier);
    case 'S': return WithModifier(FunctionKey(4), modifier);
    default: return None();
  }
}

// "CSI n ~" and the rxvt forms "CSI n ^" (Ctrl) and "CSI n $" (Shift).
DecodedKeys NumberedKey(const KeyDecoder& d, char final) {
  Parameters p;
  if (!ParseParameters(d, p) || p.Count == 0) return None();
  Modifier modifier = Modifier::None;
  if (final == '~') {
    if (p.Count == 2 && !ModifierFromParameter(p.Values[1], modifier)) return None();
  } else {
    if (p.Count != 1) return None();
    modifier = final == '^' ? Modifier::Ctrl : Modifier::Shift;
  }
  int n = p.Values[0];
  switch (n) {
    case 1: case 7: return WithModifier(Home, modifier);
    case 2: return WithModifier(Insert, modifier);
    case 3: return WithModifier(Delete, modifier);
    case 4: case 8: return WithModifier(End, modifier);
    case 5: return WithModifier(PageUp, modifier);
    case 6: return WithModifier(PageDown, modifier);
    case 23: return WithModifier(F11, modifier);
    case 24: return WithModifier(F12, modifier);
    default: break;
  }
  if (n >= 11 && n <= 15) return WithModifier(FunctionKey(n - 10), modifier);
  if (n >= 17 && n <= 21) return WithModifier(FunctionKey(n - 11), modifier);
  return None();
}

DecodedKeys CsiKey(const KeyDecoder& d, char final) {
  if (final == '~' || final == '^' || final == '$') return NumberedKey(d, final);
  if (final == 'Z') return d.Length == 0 ? Extended(15) : None();
  return LetterKey(d, final);
}

DecodedKeys Ss3Key(const KeyDecoder& d, char final) { return LetterKey(d, final); }

bool IsParameterByte(unsigned char b) { return b >= 0x20 && b <= 0x3F; }
bool IsFinalByte(unsigned char b) { return b >= 0x40 && b <= 0x7E; }

bool OnlyDigits(const KeyDecoder& d) {
  if (d.Length == 0) return false;
  for (int i = 0; i < d.Length; ++i)
    if (d.Sequence[i] < '0' || d.Sequence[i] > '9') return false;
  return true;
}

void StartSequence(KeyDecoder& d, KeyPhase phase) {
  d.Phase = phase;
  d.Length = 0;
  d.Overlong = false;
}

DecodedKeys Ground(KeyDecoder& d, unsigned char byte) {
  bool afterCr = d.AfterCarriageReturn;
  d.AfterCarriageReturn = byte == 13;
  switch (byte) {
    case 27:
      d.Phase = KeyPhase::Escape;
      return None();
    case 8:
    case 127:
      return Char(8);
    case 0:
      return Extended(3);
    case 10:
      if (!d.LineFeedIsEnter) return Char(10);
      return afterCr ? None() : Char(13);
    default:
      return Char(static_cast<char>(byte));
  }
}

DecodedKeys AfterEscape(KeyDecoder& d, unsigned char byte) {
  d.Phase = KeyPhase::Ground;
  if (byte == '[') {
    StartSequence(d, KeyPhase::Csi);
    return None();
  }
  if (byte == 'O') {
    StartSequence(d, KeyPhase::Ss3);
    return None();
  }
  if (byte == ' ') return Char(' ');
  if (byte > 0x20 && byte < 0x7F) {
    uint8_t code = AltScanCode(byte);
    return code ? Extended(code) : None();
  }
  d.AfterCarriageReturn = false;
  switch (byte) {
    case 8:
    case 127:
      return Extended(14);
    case 9:
      return Extended(165);
    case 13:
      d.AfterCarriageReturn = true;
      return Extended(28);
    case 10:
      if (d.LineFeedIsEnter) return Extended(28);
      break;
    default:
      break;
  }
  // The Esc key, then the byte as a key of its own (an ESC starts anew).
  return Join(Char(27), Ground(d, byte));
}

DecodedKeys InSequence(KeyDecoder& d, unsigned char byte) {
  KeyPhase phase = d.Phase;
  if (phase == KeyPhase::LinuxFunction) {
    d.Phase = KeyPhase::Ground;
    if (byte >= 'A' && byte <= 'E') return Extended(FunctionKey(byte - 'A' + 1).Plain);
    if (IsFinalByte(byte)) return None();
    return Ground(d, byte);
  }
  if (phase == KeyPhase::Csi && d.Length == 0 && byte == '[') {
    d.Phase = KeyPhase::LinuxFunction;
    return None();
  }
  // rxvt ends Shift forms with "$", an intermediate byte elsewhere.
  if (phase == KeyPhase::Csi && byte == '$' && OnlyDigits(d)) {
    d.Phase = KeyPhase::Ground;
    return d.Overlong ? None() : CsiKey(d, '$');
  }
  if (IsParameterByte(byte)) {
    if (d.Length < KeySequenceCap)
      d.Sequence[d.Length++] = static_cast<char>(byte);
    else
      d.Overlong = true;
    return None();
  }
  d.Phase = KeyPhase::Ground;
  if (IsFinalByte(byte)) {
    if (d.Overlong) return None();
    return phase == KeyPhase::Csi ? CsiKey(d, static_cast<char>(byte)) : Ss3Key(d, static_cast<char>(byte));
  }
  // A control byte or a byte above 126 breaks the sequence off: what came so
  // far is dropped and the byte is a key of its own (so Ctrl-C still breaks).
  return Ground(d, byte);
}

}  // namespace

DecodedKeys FeedKeyByte(KeyDecoder& decoder, unsigned char byte) {
  switch (decoder.Phase) {
    case KeyPhase::Ground: return Ground(decoder, byte);
    case KeyPhase::Escape: return AfterEscape(decoder, byte);
    default: return InSequence(decoder, byte);
  }
}

DecodedKeys KeyByteTimeout(KeyDecoder& decoder) {
  KeyPhase phase = decoder.Phase;
  decoder.Phase = KeyPhase::Ground;
  bool bare = decoder.Length == 0 && !decoder.Overlong;
  switch (phase) {
    case KeyPhase::Escape: return Char(27);
    case KeyPhase::Csi: return bare ? Extended(AltOpenBracket) : None();
    case KeyPhase::Ss3: return bare ? Extended(AltO) : None();
    default: return None();
  }
}

bool KeyDecoderPending(const KeyDecoder& decoder) { return decoder.Phase != KeyPhase::Ground; }
