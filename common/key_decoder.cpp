#include "key_decoder.h"

#include "characters.h"
#include "pc_keys.h"

namespace {

DecodedKeys None() { return {}; }

DecodedKeys Char(char c) { return SingleKey(CharKey(c)); }

DecodedKeys WithModifier(PcKey key, KeyModifier modifier) { return ExtendedKey(PcScanCode(key, modifier)); }

// Adds the second list after the first. The longest result here is Esc followed by a NUL byte: 27,
// 0 and the scan code, three keys, which fits MaxDecodedKeys.
DecodedKeys Join(DecodedKeys first, const DecodedKeys& then) {
  for (int i = 0; i < then.Count && first.Count < MaxDecodedKeys; ++i) first.Keys[first.Count++] = then.Keys[i];
  return first;
}

// The xterm modifier parameter: 1 + bits 1 Shift, 2 Alt, 4 Ctrl, 8 Meta.
bool ModifierFromParameter(int m, KeyModifier& modifier) {
  // 16 is 1 plus all four bits. For example 7 gives bits 6, Alt and Ctrl, and the order of the
  // tests below makes that Alt.
  if (m < 1 || m > 16) return false;
  int bits = m - 1;
  if (bits & (2 | 8))
    modifier = KeyModifier::Alt;
  else if (bits & 4)
    modifier = KeyModifier::Ctrl;
  else if (bits & 1)
    modifier = KeyModifier::Shift;
  else
    modifier = KeyModifier::None;
  return true;
}

// The parameters of a sequence: at most two decimal numbers split by ";".
// Anything else (a private marker such as "?", an intermediate byte) fails.
struct Parameters {
  int Count = 0;
  int Values[2] = {0, 0};
};

// Reads "1;5" as Count 2 with the values 1 and 5. No parameters at all is valid and leaves Count
// 0, but an empty number, as in ";5" or "1;", fails, and so does a second ";".
bool ParseParameters(const KeyDecoder& d, Parameters& p) {
  if (d.Length == 0) return true;
  p.Count = 1;
  bool digits = false;
  for (int i = 0; i < d.Length; ++i) {
    char c = d.Sequence[i];
    if (c >= '0' && c <= '9') {
      int& v = p.Values[p.Count - 1];
      // Checked before the next digit is added, so a value stays at 9999 or below and cannot
      // overflow. Leading zeros do not count against it.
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
bool LetterModifier(const Parameters& p, KeyModifier& modifier) {
  if (p.Count == 0) {
    modifier = KeyModifier::None;
    return true;
  }
  if (p.Count == 1) return ModifierFromParameter(p.Values[0], modifier);
  // The first number must be 1. This keeps a cursor report such as "24;80R" from being taken for
  // F3.
  return p.Values[0] == 1 && ModifierFromParameter(p.Values[1], modifier);
}

DecodedKeys LetterKey(const KeyDecoder& d, char final) {
  Parameters p;
  KeyModifier modifier;
  if (!ParseParameters(d, p) || !LetterModifier(p, modifier)) return None();
  switch (final) {
    // clang-format off
    case 'A': return WithModifier(PcKey::Up, modifier);
    case 'B': return WithModifier(PcKey::Down, modifier);
    case 'C': return WithModifier(PcKey::Right, modifier);
    case 'D': return WithModifier(PcKey::Left, modifier);
    case 'H': return WithModifier(PcKey::Home, modifier);
    case 'F': return WithModifier(PcKey::End, modifier);
    case 'P': return WithModifier(FunctionKey(1), modifier);
    case 'Q': return WithModifier(FunctionKey(2), modifier);
    case 'R': return WithModifier(FunctionKey(3), modifier);
    case 'S': return WithModifier(FunctionKey(4), modifier);
    default: return None();
      // clang-format on
  }
}

// "CSI n ~" and the rxvt forms "CSI n ^" (Ctrl) and "CSI n $" (Shift).
DecodedKeys NumberedKey(const KeyDecoder& d, char final) {
  Parameters p;
  if (!ParseParameters(d, p) || p.Count == 0) return None();
  KeyModifier modifier = KeyModifier::None;
  if (final == '~') {
    if (p.Count == 2 && !ModifierFromParameter(p.Values[1], modifier)) return None();
  } else {
    // Here the final byte itself names the modifier, so a second parameter has no meaning.
    if (p.Count != 1) return None();
    modifier = final == '^' ? KeyModifier::Ctrl : KeyModifier::Shift;
  }
  int n = p.Values[0];
  switch (n) {
    // clang-format off
    case 1: case 7: return WithModifier(PcKey::Home, modifier);
    case 2: return WithModifier(PcKey::Insert, modifier);
    case 3: return WithModifier(PcKey::Delete, modifier);
    case 4: case 8: return WithModifier(PcKey::End, modifier);
    case 5: return WithModifier(PcKey::PageUp, modifier);
    case 6: return WithModifier(PcKey::PageDown, modifier);
    case 23: return WithModifier(PcKey::F11, modifier);
    case 24: return WithModifier(PcKey::F12, modifier);
    default: break;
      // clang-format on
  }
  // The numbers have a gap: 15 is F5 but 17 is F6, hence the two offsets. 16 and 22 belong to no
  // key and fall through to None.
  if (n >= 11 && n <= 15) return WithModifier(FunctionKey(n - 10), modifier);
  if (n >= 17 && n <= 21) return WithModifier(FunctionKey(n - 11), modifier);
  return None();
}

DecodedKeys CsiKey(const KeyDecoder& d, char final) {
  if (final == '~' || final == '^' || final == '$') return NumberedKey(d, final);
  if (final == 'Z') return d.Length == 0 ? ExtendedKey(ShiftTabScanCode) : None();
  return LetterKey(d, final);
}

DecodedKeys Ss3Key(const KeyDecoder& d, char final) { return LetterKey(d, final); }

// The range also takes in "?" and intermediate bytes. They are collected like digits, so that the
// sequence is followed to its end, and ParseParameters then refuses it as a whole.
bool IsParameterByte(unsigned char b) { return b >= 0x20 && b <= 0x3F; }
bool IsFinalByte(unsigned char b) { return b >= 0x40 && b <= 0x7E; }

bool OnlyDigits(const KeyDecoder& d) {
  if (d.Length == 0) return false;
  for (int i = 0; i < d.Length; ++i)
    if (d.Sequence[i] < '0' || d.Sequence[i] > '9') return false;
  return true;
}

// Clears what an earlier sequence or character left in Length and Overlong; KeyByteTimeout also
// relies on Length being 0 right after "ESC [" or "ESC O".
void StartSequence(KeyDecoder& d, KeyPhase phase) {
  d.Phase = phase;
  d.Length = 0;
  d.Overlong = false;
}

// Expects Phase to be Ground already and changes it only when the byte begins something longer.
// AfterCarriageReturn is renewed on each call, so only a line feed directly after a CR is
// swallowed: CR LF gives one 13, LF LF gives two.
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
      return ExtendedKey(CtrlAtScanCode);
    case 10:
      if (!d.LineFeedIsEnter) return Char(10);
      return afterCr ? None() : Char(13);
    default:
      if (byte < 0x80) return Char(static_cast<char>(byte));
      // The first byte of a character of several: the rest follows at once.
      // A byte that cannot begin one is dropped, never a key of its own.
      if (Utf8SequenceLength(byte) == 0) return None();
      d.Phase = KeyPhase::Utf8;
      d.Sequence[0] = static_cast<char>(byte);
      d.Length = 1;
      return None();
  }
}

// A character of several bytes: complete, it is one key; cut off by a byte
// that does not continue it, it is dropped, and that byte starts anew.
DecodedKeys InCharacter(KeyDecoder& d, unsigned char byte) {
  // The top bits 10 mark a continuation byte. With 0xC3 and then "x", the 0xC3 is lost and "x" is
  // still a key.
  if ((byte & 0xC0) != 0x80) {
    d.Phase = KeyPhase::Ground;
    return Ground(d, byte);
  }
  d.Sequence[d.Length++] = static_cast<char>(byte);
  std::string_view bytes(d.Sequence, d.Length);
  if (d.Length < Utf8SequenceLength(static_cast<unsigned char>(d.Sequence[0]))) return None();
  d.Phase = KeyPhase::Ground;
  // Correct lead and continuation bits are not enough: 0xE0 0x80 0xAF gets this far and is refused
  // only here.
  CharacterSpan span = FirstCharacter(bytes);
  if (!span.Valid || span.Length != d.Length) return None();  // overlong, a surrogate, beyond U+10FFFF
  return SingleKey(Utf8Key(bytes));
}

DecodedKeys AfterEscape(KeyDecoder& d, unsigned char byte) {
  // Set first, so that each return below leaves the decoder between keys, unless StartSequence or
  // Ground picks another phase.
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
    return code ? ExtendedKey(code) : None();
  }
  d.AfterCarriageReturn = false;
  switch (byte) {
    case 8:
    case 127:
      return ExtendedKey(AltBackspaceScanCode);
    case 9:
      return ExtendedKey(AltTabScanCode);
    case 13:
      // Lets Ground swallow the LF of ESC CR LF when a line feed counts as Enter.
      d.AfterCarriageReturn = true;
      return ExtendedKey(AltEnterScanCode);
    case 10:
      if (d.LineFeedIsEnter) return ExtendedKey(AltEnterScanCode);
      break;
    default:
      break;
  }
  // The Esc key, then the byte as a key of its own (an ESC starts anew).
  return Join(Char(27), Ground(d, byte));
}

DecodedKeys InSequence(KeyDecoder& d, unsigned char byte) {
  KeyPhase phase = d.Phase;
  // Tested before the general rules, since this form takes no parameters: the very next byte ends
  // it.
  if (phase == KeyPhase::LinuxFunction) {
    d.Phase = KeyPhase::Ground;
    if (byte >= 'A' && byte <= 'E') return WithModifier(FunctionKey(byte - 'A' + 1), KeyModifier::None);
    if (IsFinalByte(byte)) return None();
    return Ground(d, byte);
  }
  // Must come before the test for a final byte, because "[" lies in that range and would end the
  // sequence.
  if (phase == KeyPhase::Csi && d.Length == 0 && byte == '[') {
    d.Phase = KeyPhase::LinuxFunction;
    return None();
  }
  // rxvt ends Shift forms with "$", an intermediate byte elsewhere.
  if (phase == KeyPhase::Csi && byte == '$' && OnlyDigits(d)) {
    // "$" also counts as a parameter byte, so it has to be caught before that test. Only digits
    // may precede it: "11$" ends here, while "1;2$" goes on collecting.
    d.Phase = KeyPhase::Ground;
    return d.Overlong ? None() : CsiKey(d, '$');
  }
  if (IsParameterByte(byte)) {
    // Bytes beyond the cap are not stored but still consumed, so the rest of a long sequence does
    // not turn into typed characters.
    if (d.Length < KeySequenceCap)
      d.Sequence[d.Length++] = static_cast<char>(byte);
    else
      d.Overlong = true;
    return None();
  }
  // The local phase keeps the old value, which still decides below between CSI and SS3.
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

DecodedKeys SingleKey(const Key& key) {
  DecodedKeys keys;
  keys.Keys[0] = key;
  keys.Count = 1;
  return keys;
}

DecodedKeys ExtendedKey(uint8_t scanCode) {
  DecodedKeys keys;
  keys.Keys[0] = CharKey(0);
  keys.Keys[1] = ScanCodeKey(scanCode);
  keys.Count = 2;
  return keys;
}

void ResetKeyDecoder(KeyDecoder& decoder) {
  bool lineFeedIsEnter = decoder.LineFeedIsEnter;
  decoder = KeyDecoder{};
  decoder.LineFeedIsEnter = lineFeedIsEnter;
}

DecodedKeys FeedKeyByte(KeyDecoder& decoder, unsigned char byte) {
  switch (decoder.Phase) {
    // clang-format off
    case KeyPhase::Ground: return Ground(decoder, byte);
    case KeyPhase::Escape: return AfterEscape(decoder, byte);
    case KeyPhase::Utf8: return InCharacter(decoder, byte);
    default: return InSequence(decoder, byte);
      // clang-format on
  }
}

// Ends whatever was begun. "ESC [" or "ESC O" with nothing after it was Alt with that character;
// with parameters it was a sequence cut short, which is dropped, as is an unfinished character.
DecodedKeys KeyByteTimeout(KeyDecoder& decoder) {
  KeyPhase phase = decoder.Phase;
  decoder.Phase = KeyPhase::Ground;
  bool bare = decoder.Length == 0 && !decoder.Overlong;
  switch (phase) {
    // clang-format off
    case KeyPhase::Escape: return Char(27);
    case KeyPhase::Csi: return bare ? ExtendedKey(AltScanCode('[')) : None();
    case KeyPhase::Ss3: return bare ? ExtendedKey(AltScanCode('o')) : None();
    default: return None();
      // clang-format on
  }
}

bool KeyDecoderPending(const KeyDecoder& decoder) { return decoder.Phase != KeyPhase::Ground; }

void PushKeys(KeyQueue& queue, const DecodedKeys& keys) {
  for (int i = 0; i < keys.Count && queue.Count < KeyQueueSize; ++i) {
    // The queue is a ring: with Head 62 and Count 3 the next key goes to slot 1.
    queue.Keys[(queue.Head + queue.Count) % KeyQueueSize] = keys.Keys[i];
    ++queue.Count;
  }
}

// Does not test for an empty queue: Count would become -1 and spoil the slot that PushKeys works
// out, so the caller checks Count first.
Key PopKey(KeyQueue& queue) {
  Key key = queue.Keys[queue.Head];
  queue.Head = (queue.Head + 1) % KeyQueueSize;
  --queue.Count;
  return key;
}
