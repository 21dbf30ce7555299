#pragma once
// The bytes a terminal sends, turned into the key codes of the PC keyboard,
// one byte at a time, so the decoding can be proved with a table.
//
// A key with a character gives that character (Backspace, 127 or 8, gives 8;
// Enter gives 13; a NUL byte, Ctrl-@, gives 0 and the scan code 3 as on the
// PC). A character of several bytes of UTF-8 is one key; a byte that is no
// part of a valid character is dropped. A key without a character gives 0
// and then its PC scan code (pc_keys.h). The caller waits at
// most KeyEscapeWaitMs for the byte after an ESC; when none comes, it tells
// the decoder with KeyByteTimeout, and an ESC alone is the Esc key (27).
//
// Sequences understood (final byte after "ESC [" or "ESC O", parameters up to
// KeySequenceCap bytes; anything else is dropped whole, never read as letters):
//   CSI A B C D H F        Up Down Right Left Home End ("CSI 1;m X" with a modifier)
//   SS3 A B C D H F        the same in application cursor mode
//   SS3 P Q R S, CSI P-S   F1 to F4 ("CSI 1;m P" with a modifier)
//   CSI n ~                1/7 Home, 2 Ins, 3 Del, 4/8 End, 5 PgUp, 6 PgDn,
//                          11-15 F1-F5, 17-21 F6-F10, 23 F11, 24 F12 ("CSI n;m ~")
//   CSI n ^, CSI n $       the same with Ctrl, with Shift (rxvt)
//   CSI [ A-E              F1 to F5 (the Linux console)
//   CSI Z                  Shift-Tab (0, 15)
// The modifier m is 1 + the sum of 1 Shift, 2 Alt, 4 Ctrl, 8 Meta (taken as Alt).
// When several are held, Alt wins over Ctrl and Ctrl over Shift, as on the PC.
//
// ESC followed at once by another byte is that key with Alt (the terminal's
// "meta sends escape"): it gives 0 and the PC's Alt scan code (Alt-A 30,
// Alt-1 120, ...), or for Alt-Space a blank, as the PC does. ESC before a
// control byte is the Esc key, then that byte; except Alt-Backspace (0, 14),
// Alt-Tab (0, 165) and Alt-Enter (0, 28). "ESC [" and "ESC O" alone (Alt-[,
// Alt-O) are known only when the wait runs out.

#include <cstdint>

#include "key.h"

constexpr int KeySequenceCap = 16;   // parameter bytes kept after ESC [ or ESC O
constexpr int KeyEscapeWaitMs = 50;  // how long a sequence may pause between bytes

enum class KeyPhase : uint8_t {
  Ground,         // between keys
  Escape,         // ESC seen
  Csi,            // ESC [ and its parameter bytes
  Ss3,            // ESC O and its parameter bytes
  LinuxFunction,  // ESC [ [: one letter follows
  Utf8,           // the first bytes of a character of several
};

struct KeyDecoder {
  // Input from a pipe or a file: a line feed is Enter, and CR LF is one Enter.
  // From a terminal a line feed is Ctrl-J (10).
  bool LineFeedIsEnter = false;
  KeyPhase Phase = KeyPhase::Ground;
  char Sequence[KeySequenceCap] = {};
  int Length = 0;
  bool Overlong = false;  // more than KeySequenceCap parameter bytes: dropped at its end
  bool AfterCarriageReturn = false;
};

// The keys that one event completes: none, a character, 0 and a scan
// code, or an Esc before either.
constexpr int MaxDecodedKeys = 4;
struct DecodedKeys {
  Key Keys[MaxDecodedKeys];
  int Count = 0;
};

// One key; a key without a character as its two keys: 0, then its scan code.
DecodedKeys SingleKey(const Key& key);
DecodedKeys ExtendedKey(uint8_t scanCode);

DecodedKeys FeedKeyByte(KeyDecoder& decoder, unsigned char byte);
// Forgets a sequence begun; how a line feed counts stays.
void ResetKeyDecoder(KeyDecoder& decoder);
// No byte came within KeyEscapeWaitMs.
DecodedKeys KeyByteTimeout(KeyDecoder& decoder);
// True inside an escape sequence or a character of several bytes: the caller should wait only KeyEscapeWaitMs
// for the next byte and then call KeyByteTimeout.
bool KeyDecoderPending(const KeyDecoder& decoder);

// Keys decoded and not read yet, in order; what does not fit is dropped
// (only a flood typed ahead reaches the limit).
constexpr int KeyQueueSize = 64;
struct KeyQueue {
  Key Keys[KeyQueueSize];
  int Head = 0;
  int Count = 0;
};
void PushKeys(KeyQueue& queue, const DecodedKeys& keys);
Key PopKey(KeyQueue& queue);  // the queue is not empty
