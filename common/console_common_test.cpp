// The shared console services over the scripted form: the parameter words.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console_script.h"

namespace {

std::vector<std::string> Words;
std::vector<std::string> Taken;
bool LastCut = false;

void TakeAllWords() {
  Taken.clear();
  for (int n = 1;; ++n) {
    Text w = ParamWord(n);
    if (w.Empty()) break;
    Taken.emplace_back(w.View());
    LastCut = w.Cut;
  }
}

TEST(ParamWord, CharactersBelowBlankSeparateWordsWithinAnArgument) {
  struct {
    std::vector<std::string> Arguments;
    std::vector<std::string> Words;
  } cases[] = {
      {{"ON", "/var/lib/hours/"}, {"ON", "/var/lib/hours/"}},
      {{"ON\r", "/var/lib/hours/\r"}, {"ON", "/var/lib/hours/"}},  // a script with CR LF line ends
      {{"ON\t/x/\x1f"}, {"ON", "/x/"}},
      {{"\r\n", "OFF"}, {"OFF"}},  // a word of separators only is none
      {{"", "ON"}, {"ON"}},
      {{"my hours/"}, {"my hours/"}},  // a blank is no separator here
      {{"\x7f"
        "a"},
       {"\x7f"
        "a"}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    ResetScript();
    Script.Params = c.Arguments;
    TakeAllWords();
    EXPECT_EQ(Taken, c.Words);
  }
}

TEST(ParamWord, AWordOfMoreThan255BytesComesBackCut) {
  ResetScript();
  Script.Params = {std::string(255, 'a'), std::string(256, 'b')};
  EXPECT_FALSE(ParamWord(1).Cut);
  Text w = ParamWord(2);
  EXPECT_TRUE(w.Cut);
  EXPECT_EQ(w.Length, 255);
  EXPECT_TRUE(UpCase(w).Cut);  // and so it stays, upper-cased
}

}  // namespace
