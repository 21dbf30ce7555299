/*
 * Feeds byte strings to the key decoder and compares the codes that come out with those each row
 * expects. Decode runs all chunks of a row through one decoder, reports a timeout after a chunk
 * that leaves it pending, and flattens the keys to ints, checking the scan code marks on the way.
 * One table runs with a line feed as Ctrl-J, the other with a line feed as Enter. The last test
 * drives a decoder by hand to see when it is pending.
 */
#include "key_decoder.h"

#include "characters.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

// Each chunk arrives at once; after each one no byte comes within the wait.
std::vector<int> Decode(std::vector<std::string_view> chunks, bool lineFeedIsEnter = false) {
  // One decoder per row: its state carries over from chunk to chunk but never into the next row.
  KeyDecoder decoder;
  decoder.LineFeedIsEnter = lineFeedIsEnter;
  std::vector<int> codes;
  // A key of several bytes is noted as its code point. The key after a 0
  // that leads a key without a character is its scan code, and only that one.
  bool scanCodeNext = false;
  // Captures by reference, so the expectation about the next key outlives a single call and also
  // spans the bytes and chunks of a row.
  auto take = [&](const DecodedKeys& keys) {
    for (int i = 0; i < keys.Count; ++i) {
      const Key& key = keys.Keys[i];
      // Checks the mark both ways: a scan code must carry it and a character must not. A NUL byte
      // gives 0 and then a marked 3, while Ctrl-C gives an unmarked 3.
      EXPECT_EQ(key.ScanCode, scanCodeNext) << "key " << codes.size();
      // A scan code is never a lead itself, even with the value 0, so the expectation lasts for
      // exactly one key.
      scanCodeNext = key.IsExtendedLead();
      CharacterSpan span = FirstCharacter(key.View());
      // A scan code such as 133 is a lone byte above 127 and no valid UTF-8, so only characters
      // are held to this check.
      if (!key.ScanCode) {
        EXPECT_TRUE(span.Valid && span.Length == key.Length) << "key " << codes.size() << " is no whole character";
      }
      // Where char is signed, the scan code 133 of F11 would come out as -123 without the unsigned
      // cast.
      codes.push_back(key.ScanCode ? static_cast<unsigned char>(key.Chars[0]) : static_cast<int>(span.CodePoint));
    }
  };
  // Where a row splits its bytes matters: ESC and "a" in one chunk are Alt-A, but ESC and "x" in
  // two chunks are the Esc key and then a letter, because the timeout falls between them.
  for (std::string_view chunk : chunks) {
    for (char c : chunk) take(FeedKeyByte(decoder, static_cast<unsigned char>(c)));
    // Asked only while something is pending, as a caller would. A CR leaves nothing pending, so
    // the decoder still remembers it when the LF comes in the next chunk, and the pair stays one
    // Enter.
    if (KeyDecoderPending(decoder)) take(KeyByteTimeout(decoder));
    EXPECT_FALSE(KeyDecoderPending(decoder));
  }
  return codes;
}

// The views point into string literals, which last for the whole run. A chunk with a NUL byte
// needs its length given, since a view made from a plain literal ends at the first NUL.
struct Case {
  const char* Name;
  std::vector<std::string_view> Chunks;
  std::vector<int> Codes;
};

// clang-format off
const Case Cases[] = {
    {"letters", {"aZ1 "}, {'a', 'Z', '1', ' '}},
    {"enter", {"\r"}, {13}},
    {"backspace 127", {"\x7f"}, {8}},
    {"backspace 8", {"\b"}, {8}},
    {"ctrl-c", {"\x03"}, {3}},
    {"line feed from a terminal is ctrl-j", {"\n"}, {10}},
    {"nul is ctrl-@", {std::string_view("\0", 1)}, {0, 3}},
    {"a character of two bytes is one key", {"\xc3\xa9"}, {0xE9}},
    {"three bytes", {"\xe2\x82\xac"}, {0x20AC}},
    {"four bytes", {"\xf0\x9f\x98\x80"}, {0x1F600}},
    {"a lone continuation byte is dropped", {"\xa9x"}, {'x'}},
    {"a cut character is dropped, the next byte kept", {"\xc3x"}, {'x'}},
    {"a character cut by another", {"\xe2\x82\xc3\xbc"}, {0xFC}},
    {"a Latin-1 byte is dropped", {"\xfc\xe9q"}, {'q'}},
    {"an overlong form is dropped", {"\xc0\xaf\xe0\x80\xafq"}, {'q'}},
    {"a surrogate is dropped", {"\xed\xa0\x80q"}, {'q'}},
    {"beyond U+10FFFF is dropped", {"\xf4\x90\x80\x80q"}, {'q'}},
    {"a character cut by the wait", {"\xe2\x82", "q"}, {'q'}},
    {"alt with a character of several bytes: esc, then it", {"\x1b\xc3\xbc"}, {27, 0xFC}},
    {"esc alone after the wait", {"\x1b"}, {27}},
    {"esc, wait, letter", {"\x1b", "x"}, {27, 'x'}},
    {"esc esc", {"\x1b\x1b"}, {27, 27}},
    {"up", {"\x1b[A"}, {0, 72}},
    {"down", {"\x1b[B"}, {0, 80}},
    {"right", {"\x1b[C"}, {0, 77}},
    {"left", {"\x1b[D"}, {0, 75}},
    {"home CSI H", {"\x1b[H"}, {0, 71}},
    {"end CSI F", {"\x1b[F"}, {0, 79}},
    {"up SS3", {"\x1bOA"}, {0, 72}},
    {"home SS3", {"\x1bOH"}, {0, 71}},
    {"home 1~", {"\x1b[1~"}, {0, 71}},
    {"home 7~", {"\x1b[7~"}, {0, 71}},
    {"ins", {"\x1b[2~"}, {0, 82}},
    {"del", {"\x1b[3~"}, {0, 83}},
    {"end 4~", {"\x1b[4~"}, {0, 79}},
    {"end 8~", {"\x1b[8~"}, {0, 79}},
    {"pgup", {"\x1b[5~"}, {0, 73}},
    {"pgdn", {"\x1b[6~"}, {0, 81}},
    {"F1 SS3", {"\x1bOP"}, {0, 59}},
    {"F4 SS3", {"\x1bOS"}, {0, 62}},
    {"F1 11~", {"\x1b[11~"}, {0, 59}},
    {"F5", {"\x1b[15~"}, {0, 63}},
    {"F6", {"\x1b[17~"}, {0, 64}},
    {"F10", {"\x1b[21~"}, {0, 68}},
    {"F11", {"\x1b[23~"}, {0, 133}},
    {"F12", {"\x1b[24~"}, {0, 134}},
    {"F1 linux console", {"\x1b[[A"}, {0, 59}},
    {"F5 linux console", {"\x1b[[E"}, {0, 63}},
    {"shift-F1", {"\x1b[1;2P"}, {0, 84}},
    {"shift-F10", {"\x1b[21;2~"}, {0, 93}},
    {"ctrl-F1", {"\x1b[1;5P"}, {0, 94}},
    {"ctrl-F10", {"\x1b[21;5~"}, {0, 103}},
    {"alt-F1", {"\x1b[1;3P"}, {0, 104}},
    {"alt-F10", {"\x1b[21;3~"}, {0, 113}},
    {"shift-F11", {"\x1b[23;2~"}, {0, 135}},
    {"ctrl-F11", {"\x1b[23;5~"}, {0, 137}},
    {"alt-F11", {"\x1b[23;3~"}, {0, 139}},
    {"shift-F12", {"\x1b[24;2~"}, {0, 136}},
    {"ctrl-F12", {"\x1b[24;5~"}, {0, 138}},
    {"alt-F12", {"\x1b[24;3~"}, {0, 140}},
    {"shift-F3 older SS3 form", {"\x1bO2R"}, {0, 86}},
    {"shift-up is up", {"\x1b[1;2A"}, {0, 72}},
    {"ctrl-up", {"\x1b[1;5A"}, {0, 141}},
    {"ctrl-down", {"\x1b[1;5B"}, {0, 145}},
    {"ctrl-left", {"\x1b[1;5D"}, {0, 115}},
    {"ctrl-right", {"\x1b[1;5C"}, {0, 116}},
    {"ctrl-home", {"\x1b[1;5H"}, {0, 119}},
    {"ctrl-end", {"\x1b[1;5F"}, {0, 117}},
    {"ctrl-pgup", {"\x1b[5;5~"}, {0, 132}},
    {"ctrl-pgdn", {"\x1b[6;5~"}, {0, 118}},
    {"ctrl-ins", {"\x1b[2;5~"}, {0, 146}},
    {"ctrl-del", {"\x1b[3;5~"}, {0, 147}},
    {"alt-up", {"\x1b[1;3A"}, {0, 152}},
    {"alt-down", {"\x1b[1;3B"}, {0, 160}},
    {"alt-left", {"\x1b[1;3D"}, {0, 155}},
    {"alt-right", {"\x1b[1;3C"}, {0, 157}},
    {"alt-home", {"\x1b[1;3H"}, {0, 151}},
    {"alt-end", {"\x1b[1;3F"}, {0, 159}},
    {"alt-pgup", {"\x1b[5;3~"}, {0, 153}},
    {"alt-pgdn", {"\x1b[6;3~"}, {0, 161}},
    {"alt-ins", {"\x1b[2;3~"}, {0, 162}},
    {"alt-del", {"\x1b[3;3~"}, {0, 163}},
    {"ctrl-alt-up: alt wins", {"\x1b[1;7A"}, {0, 152}},
    {"ctrl-shift-F1: ctrl wins", {"\x1b[1;6P"}, {0, 94}},
    {"meta-up counts as alt", {"\x1b[1;9A"}, {0, 152}},
    {"rxvt ctrl-del", {"\x1b[3^"}, {0, 147}},
    {"rxvt shift-F1", {"\x1b[11$"}, {0, 84}},
    {"shift-tab", {"\x1b[Z"}, {0, 15}},
    {"alt-a", {"\x1b" "a"}, {0, 30}},
    {"alt-A same key", {"\x1b" "A"}, {0, 30}},
    {"alt-y", {"\x1by"}, {0, 21}},
    {"alt-m", {"\x1bm"}, {0, 50}},
    {"alt-1", {"\x1b" "1"}, {0, 120}},
    {"alt-0", {"\x1b" "0"}, {0, 129}},
    {"alt-=", {"\x1b="}, {0, 131}},
    {"alt-/", {"\x1b/"}, {0, 53}},
    {"alt-space is a blank", {"\x1b "}, {' '}},
    {"alt-backspace", {"\x1b\x7f"}, {0, 14}},
    {"alt-tab", {"\x1b\t"}, {0, 165}},
    {"alt-enter", {"\x1b\r"}, {0, 28}},
    {"esc then ctrl-c still breaks", {"\x1b\x03"}, {27, 3}},
    {"alt-[ is known after the wait", {"\x1b["}, {0, 26}},
    {"alt-O is known after the wait", {"\x1bO"}, {0, 24}},
    {"keys after a sequence", {"\x1b[Ax"}, {0, 72, 'x'}},
    {"two sequences at once", {"\x1b[A\x1b[B"}, {0, 72, 0, 80}},
    {"unknown final swallowed", {"\x1b[1;5Xab"}, {'a', 'b'}},
    {"unknown number swallowed", {"\x1b[99~q"}, {'q'}},
    {"private marker swallowed", {"\x1b[?1;2cq"}, {'q'}},
    {"cursor report swallowed", {"\x1b[24;80Rq"}, {'q'}},
    {"bad modifier swallowed", {"\x1b[1;77A"}, {}},
    {"three parameters swallowed", {"\x1b[27;5;13~"}, {}},
    {"unknown SS3 swallowed", {"\x1bOxq"}, {'q'}},
    {"unknown linux form swallowed", {"\x1b[[Zq"}, {'q'}},
    {"sequence cut short by the wait", {"\x1b[1;", "q"}, {'q'}},
    {"sequence cut by ctrl-c", {"\x1b[1\x03q"}, {3, 'q'}},
    {"sequence cut by esc", {"\x1b[1\x1b[B"}, {0, 80}},
    {"cap: 16 parameter bytes still parse", {"\x1b[00000000000001;5A"}, {0, 141}},
    {"cap: longer is swallowed to its end", {"\x1b[00000000000000001;5Aq"}, {'q'}},
    {"cap: overlong cut by the wait", {"\x1b[000000000000000000000", "q"}, {'q'}},
};
// clang-format on

TEST(KeyDecoder, Table) {
  // The cap rows count parameter bytes: 13 zeros, "1", ";" and "5" make 16 and still parse, as
  // leading zeros keep the number at 1. Modifier 5 less 1 is 4, Ctrl, so the result is Ctrl-Up,
  // 141. One more zero makes the sequence overlong, and it is swallowed up to its final letter.
  for (const Case& c : Cases) EXPECT_EQ(Decode(c.Chunks), c.Codes) << c.Name;
}

// Same shape as Case, but these rows are decoded with LineFeedIsEnter set.
struct PipeCase {
  const char* Name;
  std::vector<std::string_view> Chunks;
  std::vector<int> Codes;
};

// A line feed is swallowed only right after a CR: in CR CR LF each CR gives 13 and the LF nothing.
// In LF LF no CR came before, so both count. After ESC the line feed does not reach that rule and
// becomes Alt-Enter.
const PipeCase PipeCases[] = {
    {"line feed is enter", {"y\n"}, {'y', 13}},      {"cr lf is one enter", {"a\r\nb"}, {'a', 13, 'b'}},
    {"cr alone is enter", {"a\rb"}, {'a', 13, 'b'}}, {"two line feeds are two", {"\n\n"}, {13, 13}},
    {"cr cr lf is two", {"\r\r\n"}, {13, 13}},       {"cr lf split over reads", {"\r", "\n"}, {13}},
    {"alt-enter by lf", {"\x1b\n"}, {0, 28}},
};

TEST(KeyDecoder, InputFromAPipe) {
  for (const PipeCase& c : PipeCases) EXPECT_EQ(Decode(c.Chunks, true), c.Codes) << c.Name;
}

TEST(KeyDecoder, PendingOnlyInsideASequence) {
  KeyDecoder decoder;
  EXPECT_FALSE(KeyDecoderPending(decoder));
  FeedKeyByte(decoder, 'a');
  EXPECT_FALSE(KeyDecoderPending(decoder));
  // The view leaves out the literal's closing NUL; looping over the bare array would feed it as a
  // sixth byte and break the sequence off.
  for (unsigned char b : std::string_view("\x1b[1;5")) {
    FeedKeyByte(decoder, b);
    EXPECT_TRUE(KeyDecoderPending(decoder));
  }
  DecodedKeys keys = FeedKeyByte(decoder, 'A');
  EXPECT_FALSE(KeyDecoderPending(decoder));
  // Stops the test on a wrong count, because Keys[1] would then not be a decoded key.
  ASSERT_EQ(keys.Count, 2);
  EXPECT_EQ(static_cast<unsigned char>(keys.Keys[1].Chars[0]), 141);
  // The parameter bytes "1;5" are still in the buffer here, but the phase is back at Ground, and
  // that alone decides that a timeout yields no key.
  EXPECT_EQ(KeyByteTimeout(decoder).Count, 0);  // a wait between keys gives nothing
}

}  // namespace
