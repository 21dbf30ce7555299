#pragma once
// Every text of the programs holds at most 255 bytes: Text cuts on
// assignment and on concatenation, so no caller has to check a length, and
// remembers that it did (Cut), so that a name cut short is never used as a
// name. Characters are UTF-8 (characters.h): a text of characters of several
// bytes holds fewer than 255 of them.

#include <cstdint>
#include <cstring>
#include <string_view>

constexpr int TextCapacity = 255;

struct Text {
  char Chars[TextCapacity] = {};
  uint8_t Length = 0;
  bool Cut = false;  // an assignment or concatenation dropped bytes

  Text() = default;
  Text(std::string_view s) { Assign(s); }
  Text(const char* s) : Text(std::string_view(s)) {}

  void Assign(std::string_view s) {
    Length = static_cast<uint8_t>(s.size() < TextCapacity ? s.size() : TextCapacity);
    Cut = s.size() > TextCapacity;
    std::memcpy(Chars, s.data(), Length);
  }
  void Append(std::string_view s) {
    size_t room = TextCapacity - Length;
    size_t n = s.size() < room ? s.size() : room;
    if (n < s.size()) Cut = true;
    std::memcpy(Chars + Length, s.data(), n);
    Length = static_cast<uint8_t>(Length + n);
  }
  void Append(char c) { Append(std::string_view(&c, 1)); }
  std::string_view View() const { return {Chars, Length}; }
  operator std::string_view() const { return View(); }
  bool Empty() const { return Length == 0; }
  char operator[](int i) const { return Chars[i]; }
};

inline Text operator+(Text a, std::string_view b) {
  a.Append(b);
  return a;
}
inline bool operator==(const Text& a, std::string_view b) { return a.View() == b; }
inline bool operator==(const Text& a, const Text& b) { return a.View() == b.View(); }

// Upper-casing changes "a" to "z" only, never by locale.
inline char UpCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
inline Text UpCase(Text t) {
  for (int i = 0; i < t.Length; ++i) t.Chars[i] = UpCase(t.Chars[i]);
  return t;
}
