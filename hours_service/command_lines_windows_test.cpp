// The quoting of command_lines.h read back by the system's own splitting,
// CommandLineToArgvW, as onoff, new_data, fix_data and hours_service read
// their command lines.

#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <string>

#include "command_lines.h"

namespace {

// The size is passed without the NUL, so the count from the first call has none either, and the
// string is exactly as long as the text. c_str() then supplies the terminator that
// CommandLineToArgvW needs.
std::wstring Wide(const std::string& text) {
  int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

// The -1 makes the conversion run up to the NUL and count it, so the buffer has room for it. Left
// in, it would make the comparison with the expected word fail.
std::string Utf8(const wchar_t* text) {
  int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), length, nullptr, nullptr);
  utf8.resize(utf8.size() - 1);  // the NUL
  return utf8;
}

const char* const Programs[] = {"C:\\ProgramData\\hours\\onoff.exe", "C:\\Program Files\\hours\\onoff.exe",
                                "D:\\R&D (2026)\\hours\\hours_service.exe"};

const char* const Words[] = {
    "ON",
    "C:\\ProgramData\\hours\\",
    "",
    "C:\\Hours data\\",
    "D:\\my hours\\\\",
    "\\\\server\\share\\a b\\",
    "a\"b",
    "a\\\"b",
    "a\\\\\"b\\",
    "\"",
    "\\",
    " ",
    "tab\there",
    "C:\\Zeit\xc3\xa4 \xe2\x82\xac\\",
};

TEST(CommandLinesOnWindows, EveryWordComesBackWhole) {
  for (const char* program : Programs) {
    for (const char* word : Words) {
      // OFF follows the tested word to show where that word ends: a closing quote read as text
      // would draw OFF into it, and the count would not be 3.
      std::string line = CommandLine({program, word, "OFF"});
      int count = 0;
      LPWSTR* words = CommandLineToArgvW(Wide(line).c_str(), &count);
      ASSERT_NE(words, nullptr) << line;
      // This stops the test before words[2] is read from a shorter list.
      ASSERT_EQ(count, 3) << line;
      EXPECT_EQ(Utf8(words[0]), program) << line;
      EXPECT_EQ(Utf8(words[1]), word) << line;
      EXPECT_EQ(Utf8(words[2]), "OFF") << line;
      // The pointers and the texts are one block, so one LocalFree releases them all, after the
      // last comparison.
      LocalFree(words);
    }
  }
}

}  // namespace
