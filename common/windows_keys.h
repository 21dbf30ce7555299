#pragma once
// A key event of the Windows console turned into the keys the programs read,
// the same keys as a terminal's bytes give (key_decoder.h) and the same PC
// scan codes (pc_keys.h). A pure function of the event's fields, so that its
// table is proved on every platform; console_windows.cpp feeds it.
//
//   key-up, a modifier key alone           nothing (the key-up of Alt with a
//                                          character: Alt and the number pad)
//   cursor block, Ins, Del, F1 to F12      0, the PC scan code (with Shift,
//                                          Ctrl or Alt: Alt wins over Ctrl,
//                                          Ctrl over Shift)
//   Alt with a printable ASCII character   0, its Alt code (Alt-A 30); Alt-Space
//                                          is a blank
//   Alt-Backspace, Alt-Tab, Alt-Enter,     0 and 14, 165, 28, 1
//   Alt-Esc
//   Shift-Tab                              0, 15
//   Ctrl-@ (Ctrl-2)                        0, 3
//   Backspace (Ctrl-Backspace: 127)        8
//   Esc (some consoles give no character)  27
//   any other character                    itself, in UTF-8; a surrogate pair
//                                          arrives in two events and is one key
//   any other key without a character      nothing
//
// Ctrl and Alt held together are AltGr, as Windows reports it: the key types
// the character it gives.

#include <cstdint>

#include "key_decoder.h"

// The fields of a KEY_EVENT_RECORD that matter.
struct ConsoleKeyEvent {
  bool KeyDown = true;
  uint16_t VirtualKey = 0;   // the VK_ code
  char16_t Character = 0;    // one UTF-16 unit; 0 when the key gives none
  uint32_t ControlKeys = 0;  // dwControlKeyState: the bits below
};

// The bits of dwControlKeyState that count (wincon.h's values).
constexpr uint32_t RightAltPressed = 0x0001;
constexpr uint32_t LeftAltPressed = 0x0002;
constexpr uint32_t RightCtrlPressed = 0x0004;
constexpr uint32_t LeftCtrlPressed = 0x0008;
constexpr uint32_t ShiftPressed = 0x0010;

// The virtual key codes that the mapping tells apart (winuser.h's values).
// clang-format off
enum VirtualKeyCode : uint16_t {
  VkBack = 0x08, VkTab = 0x09, VkReturn = 0x0D, VkShift = 0x10, VkControl = 0x11, VkMenu = 0x12,
  VkCapital = 0x14, VkEscape = 0x1B, VkPrior = 0x21, VkNext = 0x22, VkEnd = 0x23, VkHome = 0x24,
  VkLeft = 0x25, VkUp = 0x26, VkRight = 0x27, VkDown = 0x28, VkInsert = 0x2D, VkDelete = 0x2E,
  VkDigit2 = 0x32, VkLeftWindows = 0x5B, VkRightWindows = 0x5C, VkF1 = 0x70, VkF12 = 0x7B,
  VkNumLock = 0x90, VkScroll = 0x91, VkLeftShift = 0xA0, VkRightMenu = 0xA5,
};
// clang-format on

// Between the two halves of a surrogate pair.
struct ConsoleKeyDecoder {
  char16_t HighSurrogate = 0;
};

DecodedKeys DecodeConsoleKey(ConsoleKeyDecoder& decoder, const ConsoleKeyEvent& event);
