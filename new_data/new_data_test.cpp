// Whole runs of NEW_DATA through the scripted console, on real files.

#include "new_data.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "console_script.h"
#include "test_support.h"

namespace {

const std::string Bell = "\x07";

struct NewDataRun : ::testing::Test {
  TempFolder Folder;
  void SetUp() override {
    ResetScript();
    SetScriptClock(1994, 3, 7, 17, 45, 3, 99);
  }
  // The fresh record of a run started on 3-7-1994 at 17:45:03.
  Bytes FreshRecord() const { return Bytes{0x01, 'a', 17, 0, 45, 0, 3, 0, 7, 0, 3, 0, 0xCA, 0x07, 0, 0, 0, 0, 0, 0}; }
  std::string Question(const std::string& path) const {
    return "Do you want to create the file " + path + "HOURS.DAT ? (Y/N) ";
  }
};

TEST_F(NewDataRun, YesCreatesBothFilesWithTheFreshRecord) {
  for (const char* key : {"y", "Y"}) {
    // The pair of the first pass must go, or the second pass could succeed on files it never
    // wrote.
    std::filesystem::remove(Folder / "HOURS.DAT");
    std::filesystem::remove(Folder / "HOURS.BAK");
    // Without a fresh script the second transcript would follow the first one. The clock is set
    // again after the reset, because the stamp depends on it.
    ResetScript();
    SetScriptClock(1994, 3, 7, 17, 45, 3, 99);
    QueueKeys(key);
    EXPECT_EQ(RunScripted(RunNewData, {Folder.DataPath()}), 0);
    // The first line end comes from ConfirmCreation, before its loop. Either key shows as "Y",
    // since the answer is upper-cased before it is written.
    EXPECT_EQ(Script.Transcript, "\r\n" + Question(Folder.DataPath()) + "Y\r\n");
    EXPECT_EQ(ReadFileBytes(Folder / "HOURS.DAT"), FreshRecord());
    EXPECT_EQ(ReadFileBytes(Folder / "HOURS.BAK"), FreshRecord());
    EXPECT_TRUE(Script.Delays.empty());
  }
}

TEST_F(NewDataRun, WithoutParameterUsesTheCurrentFolder) {
  auto before = std::filesystem::current_path();
  // The current folder belongs to the whole process, so it is put back straight after the run,
  // before any check and before other tests.
  std::filesystem::current_path(Folder.Path);
  QueueKeys("y");
  int code = RunScripted(RunNewData, {});
  std::filesystem::current_path(before);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Script.Transcript, "\r\n" + Question("") + "Y\r\n");
  EXPECT_EQ(ReadFileBytes(Folder / "HOURS.DAT"), FreshRecord());
  EXPECT_EQ(ReadFileBytes(Folder / "HOURS.BAK"), FreshRecord());
}

TEST_F(NewDataRun, NoAsksForAnotherPathAsTyped) {
  std::filesystem::create_directory(Folder / "other");
  std::string typed = Folder.DataPath() + "other/";
  QueueKeys("n");
  QueueLine(typed);
  QueueKeys("Y");
  EXPECT_EQ(RunScripted(RunNewData, {"first/"}), 0);
  EXPECT_EQ(Script.Transcript, "\r\n" + Question("first/") +
                                   "\r\n\r\nPlease enter a new path ( e.g. C:\\START\\ ) :\r\n" + typed + "\r\nN\r\n" +
                                   Question(typed) + "Y\r\n");
  EXPECT_EQ(ReadFileBytes(Folder / "other" / "HOURS.DAT"), FreshRecord());
  EXPECT_EQ(ReadFileBytes(Folder / "other" / "HOURS.BAK"), FreshRecord());
}

TEST_F(NewDataRun, APathInLowerCaseIsShownAndUsedAsTyped) {
  std::filesystem::create_directory(Folder / "lower");
  std::string path = Folder.DataPath() + "lower/";
  QueueKeys("y");
  // RunNewData reads parameter 1 alone, so the second one has no effect.
  EXPECT_EQ(RunScripted(RunNewData, {path, "ignored"}), 0);
  EXPECT_NE(Script.Transcript.find(Question(path)), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(Folder / "lower" / "HOURS.DAT"));
}

TEST_F(NewDataRun, OtherKeysAreShownUpperCasedAndAskedAgain) {
  QueueKeys("x");
  QueueKeys("\r");
  QueueKeys("Y");
  std::string path = Folder.DataPath();
  EXPECT_EQ(RunScripted(RunNewData, {path}), 0);
  EXPECT_EQ(Script.Transcript,
            "\r\n" + Question(path) + "X\r\n" + Question(path) + "\r\r\n" + Question(path) + "Y\r\n");
  // Enter only returns the cursor, so the next question overwrites nothing but starts a row lower.
  EXPECT_EQ(ScreenRow(2).substr(0, 31), "Do you want to create the file ");
  EXPECT_EQ(ScreenRow(2).back(), 'X');
}

TEST_F(NewDataRun, AKeyWithoutACharacterAnswersTwice) {
  // Alt-2 has the scan code 121, the code of "y": its 0 is shown and asked
  // again, then the scan code answers Y.
  QueueExtendedKey(121);
  std::string path = Folder.DataPath();
  EXPECT_EQ(RunScripted(RunNewData, {path}), 0);
  EXPECT_EQ(Script.Transcript, "\r\n" + Question(path) + std::string(1, '\0') + "\r\n" + Question(path) + "Y\r\n");
  EXPECT_EQ(ReadFileBytes(Folder / "HOURS.DAT"), FreshRecord());
}

TEST_F(NewDataRun, ExistingFilesAreReplaced) {
  // One old file is longer than the 20-byte record and one is shorter, so a leftover tail or an
  // append would show in the comparison.
  WriteFileBytes(Folder / "HOURS.DAT", Bytes(40, 0xEE));
  WriteFileBytes(Folder / "HOURS.BAK", Bytes(3, 0x11));
  QueueKeys("y");
  EXPECT_EQ(RunScripted(RunNewData, {Folder.DataPath()}), 0);
  EXPECT_EQ(ReadFileBytes(Folder / "HOURS.DAT"), FreshRecord());
  EXPECT_EQ(ReadFileBytes(Folder / "HOURS.BAK"), FreshRecord());
}

TEST_F(NewDataRun, AMissingFolderGivesTheShortInvalidPathMessage) {
  std::string path = Folder.DataPath() + "missing/";
  QueueKeys("y");
  EXPECT_EQ(RunScripted(RunNewData, {path}), 2);
  // The message is framed by two bells and follows an empty line, and the failure ends the run
  // with code 2 after one delay of 3000.
  EXPECT_EQ(Script.Transcript,
            "\r\n" + Question(path) + "Y\r\n\r\n" + Bell + " Invalid path for HOURS.DAT !!!" + Bell + "\r\n");
  EXPECT_EQ(Script.Delays, std::vector<int>{3000});
  EXPECT_FALSE(std::filesystem::exists(Folder / "missing"));
}

TEST_F(NewDataRun, CtrlBreakAndEndOfInputWriteNothing) {
  struct Case {
    const char* Name;
    std::string Keys;
  } cases[] = {
      {"Ctrl-C at the question", "\x03"},
      {"Ctrl-C at the path entry", "nab\x03"},
      {"end of input at the question", ""},
      {"end of input at the path entry", "nab"},
  };
  for (const Case& c : cases) {
    ResetScript();
    QueueKeys(c.Keys);
    EXPECT_EQ(RunScripted(RunNewData, {Folder.DataPath()}), 255) << c.Name;
    // A Ctrl-C shows; the end of the keys, which nobody pressed, does not.
    bool pressed = c.Keys.ends_with('\x03');
    EXPECT_EQ(Script.Transcript.ends_with("^C\r\n"), pressed) << c.Name;
    EXPECT_EQ(Script.Transcript.find("^C") != std::string::npos, pressed) << c.Name;
    EXPECT_FALSE(std::filesystem::exists(Folder / "HOURS.DAT")) << c.Name;
    EXPECT_FALSE(std::filesystem::exists(Folder / "HOURS.BAK")) << c.Name;
  }
}

TEST_F(NewDataRun, CtrlAtIsTwoAnswersAndNoBreak) {
  // Ctrl-@ (Ctrl-Space) is a key without a character whose scan code is 3:
  // the 0 and then the character 3 are shown as answers, never a Ctrl-C.
  QueueExtendedKey(3);
  QueueKeys("y");
  std::string path = Folder.DataPath();
  EXPECT_EQ(RunScripted(RunNewData, {path}), 0);
  EXPECT_EQ(Script.Transcript, "\r\n" + Question(path) + std::string(1, '\0') + "\r\n" + Question(path) + "\x03\r\n" +
                                   Question(path) + "Y\r\n");
  EXPECT_EQ(ReadFileBytes(Folder / "HOURS.DAT"), FreshRecord());
}

TEST_F(NewDataRun, ACharacterOfSeveralBytesIsOneKey) {
  // At the question it is one answer, shown whole; in the path, Backspace
  // takes it whole, so the pair lands in the folder that was meant.
  std::filesystem::create_directory(Folder / "d");
  QueueKeys("\xc3\xbc");
  QueueKeys("n");
  QueueLine(Folder.DataPath() + "\xc3\xbc\bd/");
  QueueKeys("y");
  EXPECT_EQ(RunScripted(RunNewData, {Folder.DataPath()}), 0);
  std::string q = Question(Folder.DataPath());
  EXPECT_EQ(Script.Transcript.substr(0, 2 + q.size() + 4), "\r\n" + q + "\xc3\xbc\r\n");
  EXPECT_NE(Script.Transcript.find("\xc3\xbc\b \bd/\r\n"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(Folder / "d" / "HOURS.DAT"), FreshRecord());
  int files = 0;
  for (auto& entry : std::filesystem::recursive_directory_iterator(Folder.Path))
    files += entry.is_regular_file() && entry.path().filename() != "HOURS.LCK";
  EXPECT_EQ(files, 4);  // the pair, its heartbeat and its log, beside the lock file where the lock is one
}

TEST_F(NewDataRun, AFolderNameOfMoreThan255BytesIsAnInvalidPath) {
  // Fills the path up to 300 bytes before the slash: a folder path of 20 bytes gets a name of 280.
  // The name passes 255 only while the folder's own path is shorter than 45 bytes.
  std::string path = Folder.DataPath() + std::string(300 - Folder.DataPath().size(), 'x') + "/";
  QueueKeys("y");
  EXPECT_EQ(RunScripted(RunNewData, {path}), 2);
  EXPECT_TRUE(Script.Transcript.ends_with("Y\r\n\r\n" + Bell + " Invalid path for HOURS.DAT !!!" + Bell + "\r\n"));
  EXPECT_TRUE(std::filesystem::is_empty(Folder.Path));
}

TEST_F(NewDataRun, ACtrlBreakDuringTheCreationIsHeld) {
  // The break arrives while the pair is being saved. The run must still end with 0 and leave both
  // files complete, so that no half-made pair remains.
  Script.InterruptAtSave = true;
  QueueKeys("y");
  EXPECT_EQ(RunScripted(RunNewData, {Folder.DataPath()}), 0);
  EXPECT_EQ(Script.Transcript.find("^C"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(Folder / "HOURS.DAT"), FreshRecord());
  EXPECT_EQ(ReadFileBytes(Folder / "HOURS.BAK"), FreshRecord());
}

}  // namespace

namespace {

TEST_F(NewDataRun, ACtrlBreakInThePauseAfterAFailedCreateEndsWith255AndNothingIsWritten) {
  // The folder does not exist: the create fails before it has written
  // anything, and the message pauses; Ctrl-C there is a break like any other.
  QueueKeys("y");
  Script.DuringDelay = [] { Script.InterruptPending = true; };
  EXPECT_EQ(RunScripted(RunNewData, {Folder.DataPath() + "missing/"}), 255);
  EXPECT_TRUE(Script.Transcript.ends_with(" Invalid path for HOURS.DAT !!!" + Bell + "^C\r\n"))
      << PrintableTranscript();
  EXPECT_EQ(Script.Delays, std::vector<int>{3000});
  EXPECT_TRUE(std::filesystem::is_empty(Folder.Path));
}

}  // namespace
