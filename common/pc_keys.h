#pragma once
// The PC keyboard's scan codes of the keys without a character, alone and
// with Shift, Ctrl or Alt: the one table that every platform's key reading
// uses, whatever form its keys arrive in (terminal sequences, console key
// events).

#include <cstdint>

// clang-format off
enum class PcKey : uint8_t {
  Up, Down, Left, Right, Home, End, PageUp, PageDown, Insert, Delete,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
};
// clang-format on

// When several modifiers are held, Alt wins over Ctrl and Ctrl over Shift,
// as on the PC.
enum class KeyModifier : uint8_t { None, Shift, Ctrl, Alt };

uint8_t PcScanCode(PcKey key, KeyModifier modifier);

// F1 to F12 by number (1 to 12).
PcKey FunctionKey(int n);

// The scan code of Alt with a printable ASCII character (Alt-A 30, Alt-1
// 120); shifted characters share their key's code. 0 when the PC has none
// (Alt-Space gives the blank itself).
uint8_t AltScanCode(unsigned char c);

// Scan codes of keys that the table above does not name.
constexpr uint8_t ShiftTabScanCode = 15;
constexpr uint8_t AltBackspaceScanCode = 14;
constexpr uint8_t AltTabScanCode = 165;
constexpr uint8_t AltEnterScanCode = 28;
constexpr uint8_t AltEscScanCode = 1;
constexpr uint8_t CtrlAtScanCode = 3;  // a scan code, never Ctrl-C
