// The key events of the Windows console as keys: a pure function, tested
// here on Linux and, in the Windows build, under wine through
// tests/windows/run_exe.sh (inside `unshare -r`, like every Windows run).

#include "windows_keys.h"

#include <gtest/gtest.h>

#include <vector>

#include "characters.h"

namespace {

// Runs short sequences of console key events through the decoder and compares the keys that come
// out with a table. Each row of the table holds events built by the two small helpers and the
// codes expected from them. The decoding helper feeds a row's events in order to one decoder and
// flattens the resulting keys into plain integers, checking on the way that each key is well
// formed. The single test at the end walks the table, so a new mapping is covered by adding a row.
constexpr uint32_t Shift = ShiftPressed;
constexpr uint32_t Ctrl = LeftCtrlPressed;
constexpr uint32_t Alt = LeftAltPressed;
// Both bits are set, so Alt together with Ctrl can't simply be taken as an Alt command. The rows
// below pin the difference: right Alt alone with 'q' gives 0 and 16, while both bits with '@' give
// the '@' itself.
constexpr uint32_t AltGr = RightAltPressed | LeftCtrlPressed;  // as Windows reports it

// The character is one UTF-16 unit, so a character above U+FFFF takes two events. A vk of 0 stands
// in the rows for text that comes without a key of its own.
ConsoleKeyEvent Down(uint16_t vk, char16_t character, uint32_t controls = 0) { return {true, vk, character, controls}; }
ConsoleKeyEvent Up(uint16_t vk, char16_t character, uint32_t controls = 0) { return {false, vk, character, controls}; }

// The keys of the events, one decoder for all: a key of several bytes as its
// code point, the key after a 0 that leads a key without a character as its
// scan code.
std::vector<int> Decode(const std::vector<ConsoleKeyEvent>& events) {
  // Lives for the whole call because a surrogate pair spans two events, and is new for each call
  // so that a half left over in one row can't pair with the next row's events.
  ConsoleKeyDecoder decoder;
  std::vector<int> codes;
  // Declared outside both loops, so a lead that ends one event's keys is still held against the
  // first key of the next event.
  bool scanCodeNext = false;
  for (const ConsoleKeyEvent& event : events) {
    DecodedKeys keys = DecodeConsoleKey(decoder, event);
    // An event may give no key (a key-up, or the first half of a pair), one key, or two: a 0 and
    // its scan code.
    for (int i = 0; i < keys.Count; ++i) {
      const Key& key = keys.Keys[i];
      // Checks both directions: a scan code without a lead fails, and so does an ordinary key
      // right after a lead. The integers alone couldn't show this, since {0, 3} would look the
      // same if the 3 were a real Ctrl-C.
      EXPECT_EQ(key.ScanCode, scanCodeNext) << "key " << codes.size();
      scanCodeNext = key.IsExtendedLead();
      CharacterSpan span = FirstCharacter(key.View());
      // A scan code is a bare byte, not text: 141 for Ctrl-Up is no whole UTF-8 character, so the
      // check is for ordinary keys only.
      if (!key.ScanCode) {
        EXPECT_TRUE(span.Valid && span.Length == key.Length) << "key " << codes.size() << " is no whole character";
      }
      // The cast to unsigned char keeps scan codes above 127 positive: where char is signed, 141
      // would otherwise arrive as -115. An ordinary key becomes one entry whatever its length, so
      // the three bytes of U+20AC give the single value 0x20AC.
      codes.push_back(key.ScanCode ? static_cast<unsigned char>(key.Chars[0]) : static_cast<int>(span.CodePoint));
    }
  }
  // The check inside the loop needs a following key, so a lead that comes last of all is caught
  // only here.
  EXPECT_FALSE(scanCodeNext) << "a 0 without its scan code";
  return codes;
}

// One row: the events in the order they arrive and all the codes they must give together. Empty
// Codes means that the events must give no key at all.
struct Case {
  const char* Name;
  std::vector<ConsoleKeyEvent> Events;
  std::vector<int> Codes;
};

// Surrogate rows expect the joined code point: 0xD83D and 0xDE00 give 0x10000 + 0x3D * 0x400 +
// 0x200 = 0x1F600. Function keys run in sequence only up to F10 (59 + 9 = 68); F11 and F12 have
// 133 and 134, so a change to that arithmetic needs rows on both sides of the break.
const Case Cases[] = {
    {"a letter", {Down('A', 'a')}, {'a'}},
    {"shifted", {Down(VkShift, 0, Shift), Down('A', 'A', Shift)}, {'A'}},
    {"a digit and a blank", {Down('1', '1'), Down(' ', ' ')}, {'1', ' '}},
    {"enter", {Down(VkReturn, '\r')}, {13}},
    {"ctrl-enter is a line feed", {Down(VkReturn, '\n', Ctrl)}, {10}},
    {"backspace", {Down(VkBack, 8)}, {8}},
    {"ctrl-backspace (127) is backspace, as from a terminal", {Down(VkBack, 127, Ctrl)}, {8}},
    {"tab", {Down(VkTab, 9)}, {9}},
    {"ctrl-c", {Down(VkControl, 0, Ctrl), Down('C', 3, Ctrl)}, {3}},
    {"ctrl-a with the right ctrl", {Down('A', 1, RightCtrlPressed)}, {1}},
    {"esc", {Down(VkEscape, 27)}, {27}},
    {"esc without a character", {Down(VkEscape, 0)}, {27}},

    {"up", {Down(VkUp, 0)}, {0, 72}},
    {"down", {Down(VkDown, 0)}, {0, 80}},
    {"left", {Down(VkLeft, 0)}, {0, 75}},
    {"right", {Down(VkRight, 0)}, {0, 77}},
    {"home", {Down(VkHome, 0)}, {0, 71}},
    {"end", {Down(VkEnd, 0)}, {0, 79}},
    {"page up", {Down(VkPrior, 0)}, {0, 73}},
    {"page down", {Down(VkNext, 0)}, {0, 81}},
    {"ins", {Down(VkInsert, 0)}, {0, 82}},
    {"del", {Down(VkDelete, 0)}, {0, 83}},
    {"shift-up is up", {Down(VkUp, 0, Shift)}, {0, 72}},
    {"ctrl-up", {Down(VkUp, 0, Ctrl)}, {0, 141}},
    {"alt-up", {Down(VkUp, 0, Alt)}, {0, 152}},
    {"ctrl-left", {Down(VkLeft, 0, Ctrl)}, {0, 115}},
    {"ctrl-right", {Down(VkRight, 0, RightCtrlPressed)}, {0, 116}},
    {"ctrl-home", {Down(VkHome, 0, Ctrl)}, {0, 119}},
    {"ctrl-end", {Down(VkEnd, 0, Ctrl)}, {0, 117}},
    {"ctrl-page up", {Down(VkPrior, 0, Ctrl)}, {0, 132}},
    {"ctrl-page down", {Down(VkNext, 0, Ctrl)}, {0, 118}},
    {"ctrl-ins", {Down(VkInsert, 0, Ctrl)}, {0, 146}},
    {"alt-del", {Down(VkDelete, 0, Alt)}, {0, 163}},
    {"the cursor keys' characterless forms keep their codes with NumLock",
     {Down(VkHome, 0, 0x0020), Down(VkEnd, 0, 0x0100)},
     {0, 71, 0, 79}},

    {"f1", {Down(VkF1, 0)}, {0, 59}},
    {"f10", {Down(VkF1 + 9, 0)}, {0, 68}},
    {"f11", {Down(VkF1 + 10, 0)}, {0, 133}},
    {"f12", {Down(VkF12, 0)}, {0, 134}},
    {"shift-f1", {Down(VkShift, 0, Shift), Down(VkF1, 0, Shift)}, {0, 84}},
    {"shift-f5", {Down(VkF1 + 4, 0, Shift)}, {0, 88}},
    {"ctrl-f1", {Down(VkF1, 0, Ctrl)}, {0, 94}},
    {"alt-f1", {Down(VkF1, 0, Alt)}, {0, 104}},
    {"shift-f12", {Down(VkF12, 0, Shift)}, {0, 136}},
    {"ctrl-f12", {Down(VkF12, 0, Ctrl)}, {0, 138}},
    {"alt-f12", {Down(VkF12, 0, RightAltPressed)}, {0, 140}},
    {"alt wins over ctrl", {Down(VkF1, 0, Ctrl | Alt | Shift)}, {0, 104}},
    {"ctrl wins over shift", {Down(VkUp, 0, Ctrl | Shift)}, {0, 141}},

    {"alt-a", {Down(VkMenu, 0, Alt), Down('A', 'a', Alt)}, {0, 30}},
    {"alt-shift-a is alt-a", {Down('A', 'A', Alt | Shift)}, {0, 30}},
    {"alt-x", {Down('X', 'x', Alt)}, {0, 45}},
    {"alt-q with the right alt alone", {Down('Q', 'q', RightAltPressed)}, {0, 16}},
    {"alt-1", {Down('1', '1', Alt)}, {0, 120}},
    {"alt-slash", {Down(0xBF, '/', Alt)}, {0, 53}},
    {"alt-equals", {Down(0xBB, '=', Alt)}, {0, 131}},
    {"alt-space is a blank", {Down(' ', ' ', Alt)}, {' '}},
    {"alt with a character beyond ASCII types it", {Down(0xBA, u'\u00FC', Alt)}, {0xFC}},
    {"altgr types its character", {Down('Q', '@', AltGr), Down('E', u'\u20AC', AltGr)}, {'@', 0x20AC}},
    {"ctrl-alt with a letter that gives nothing", {Down('A', 0, Ctrl | Alt)}, {}},
    {"alt-backspace", {Down(VkBack, 8, Alt)}, {0, 14}},
    {"alt-backspace with ctrl and 127, as wine reports a terminal's ESC DEL", {Down(VkBack, 127, Ctrl | Alt)}, {0, 14}},
    {"alt-tab", {Down(VkTab, 9, Alt)}, {0, 165}},
    {"alt-enter", {Down(VkReturn, '\r', Alt)}, {0, 28}},
    {"alt-esc", {Down(VkEscape, 27, Alt)}, {0, 1}},
    {"shift-tab", {Down(VkTab, 9, Shift)}, {0, 15}},
    {"ctrl-shift-tab is a tab", {Down(VkTab, 9, Ctrl | Shift)}, {9}},
    {"ctrl-@ is 0 and the scan code 3, never ctrl-c", {Down(VkDigit2, 0, Ctrl | Shift)}, {0, 3}},

    {"a character of two bytes", {Down(0, u'\u00E9')}, {0xE9}},
    {"a character of three bytes", {Down(0, u'\u20AC')}, {0x20AC}},
    {"a surrogate pair in two events is one key", {Down(0, 0xD83D), Down(0, 0xDE00)}, {0x1F600}},
    {"a key-up between the halves", {Down(0, 0xD83D), Up(0, 0xD83D), Down(0, 0xDE00)}, {0x1F600}},
    {"a lone high surrogate is dropped", {Down(0, 0xD83D), Down('X', 'x')}, {'x'}},
    {"a lone low surrogate is dropped", {Down(0, 0xDE00), Down('X', 'x')}, {'x'}},
    {"two high surrogates: the second pairs", {Down(0, 0xD83D), Down(0, 0xD83D), Down(0, 0xDE00)}, {0x1F600}},

    {"key-ups are nothing", {Up('A', 'a'), Up(VkUp, 0), Up(VkReturn, '\r')}, {}},
    {"modifier keys alone are nothing",
     {Down(VkShift, 0, Shift), Down(VkControl, 0, Ctrl), Down(VkMenu, 0, Alt), Down(VkCapital, 0),
      Down(VkLeftWindows, 0), Down(VkRightWindows, 0), Down(VkNumLock, 0), Down(VkScroll, 0), Down(VkLeftShift, 0),
      Down(VkRightMenu, 0)},
     {}},
    {"alt and the number pad: the character at the key-up of alt",
     {Down(VkMenu, 0, Alt), Down(0x61, 0, Alt), Up(0x61, 0, Alt), Down(0x63, 0, Alt), Up(0x63, 0, Alt),
      Up(VkMenu, u'\u00E9')},
     {0xE9}},
    {"keys without a character or a code are nothing",
     {Down(0x13, 0), Down(0x5D, 0), Down(0x0C, 0), Down(0x2C, 0)},
     {}},
};

TEST(ConsoleKeyDecoder, MapsEachEventByTheTable) {
  // EXPECT_EQ lets the loop go on after a failure, so one run reports every row that differs, by
  // its name.
  for (const Case& c : Cases) EXPECT_EQ(Decode(c.Events), c.Codes) << c.Name;
}

}  // namespace
