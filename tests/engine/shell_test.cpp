// The program shell: usage output, the screen at start (status row, key
// help line, colours, tall screens), saving on F2 and its failures, and the
// quit keys.
#include "shell/shell.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/linelist.h"
#include "harness.h"
#include "privileges.h"
#include "test_files.h"
#include "test_script.h"

namespace {

using namespace pc::keys;

const std::string HelpLine = std::string("F2: SAVE  F10, ESC: QUIT   ") + Banner;
const std::string StatusStart = "   Line 1    Col 1   Insert    Indent";

TEST(Shell, UsageGoesToStandardOutputWithCrLf) {
  std::fflush(stdout);
  const std::string path = (std::filesystem::temp_directory_path() / "velm-usage-out").string();
  const int file = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(file, 0);
  const int saved = ::dup(1);
  ::dup2(file, 1);
  PrintUsage();
  ::dup2(saved, 1);
  ::close(saved);
  ::close(file);
  const std::string out = ReadFileBytes(path);
  std::filesystem::remove(path);
  EXPECT_EQ(std::string(Banner).size(), 48u);
  EXPECT_EQ(std::string(Banner).substr(0, 9), "VELM V1.0");
  EXPECT_EQ(out, "\r\n" + std::string(Banner) + "\r\nVELM Syntax: VELM <EDITFILE>\r\n");
}

struct ScreenCase {
  const char* name;
  int rows;
  bool monochrome;
  int helpRow;
  std::uint8_t text, status, control;
};

const std::vector<ScreenCase> ScreenCases = {
    {"Colour25", 25, false, 25, 0x1B, 0x30, 0x1E},
    {"Colour43", 43, false, 43, 0x1B, 0x30, 0x1E},
    {"Colour50", 50, false, 50, 0x1B, 0x30, 0x1E},
    {"Mono25", 25, true, 25, 0x07, 0x70, 0x01},
};

void PrintTo(const ScreenCase& c, std::ostream* out) { *out << c.name; }

class StartScreenTest : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(StartScreenTest, StatusRowTextAndHelpLine) {
  const ScreenCase& c = GetParam();
  // Line i is "L" and its number; the first ends in character 1.
  std::string file = "L1\x01\r\n";
  for (int i = 2; i <= 60; ++i) {
    file += 'L';
    file += std::to_string(i);
    file += "\r\n";
  }
  EditorHarness h(file, true, {.rows = c.rows, .monochrome = c.monochrome});
  ASSERT_EQ(h.Run(), -1);
  const std::string dump = h.Dump();

  EXPECT_EQ(h.Row(1), Padded(StatusStart)) << dump;
  for (int col = 1; col <= 80; ++col)
    ASSERT_EQ(h.Attr(col, 1), c.status) << "status column " << col;

  // Text rows 2 .. helpRow - 1: the text area has one row more than the
  // cursor may use.
  for (int row = 2; row < c.helpRow; ++row) {
    std::string line(1, 'L');
    line += std::to_string(row - 1);
    if (row == 2) line += 'A';
    ASSERT_EQ(h.Row(row), Padded(line)) << dump;
    for (int col = 1; col <= 80; ++col) {
      const std::uint8_t expected = row == 2 && col == 3 ? c.control : c.text;
      ASSERT_EQ(h.Attr(col, row), expected) << col << "," << row;
    }
  }

  EXPECT_EQ(h.Row(c.helpRow), Padded(HelpLine)) << dump;
  for (int col = 1; col <= 80; ++col)
    ASSERT_EQ(h.Attr(col, c.helpRow), 0x30) << "help column " << col;
  for (int row = c.helpRow + 1; row <= c.rows; ++row) {
    EXPECT_EQ(h.Row(row), std::string(80, ' ')) << dump;
    EXPECT_EQ(h.Attr(1, row), 0x07);
  }
  EXPECT_EQ(h.CursorCol(), 1);
  EXPECT_EQ(h.CursorRow(), 2);
}

INSTANTIATE_TEST_SUITE_P(Screens, StartScreenTest, ::testing::ValuesIn(ScreenCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Shell, LoneLfShowsAsJInControlColour) {
  EditorHarness h("a\nb\r\n");
  ASSERT_EQ(h.Run(), -1);
  EXPECT_EQ(h.Row(2).substr(0, 4), "aJb ");
  EXPECT_EQ(h.Attr(2, 2), 0x1E);
  EXPECT_EQ(h.Attr(3, 2), 0x1B);
}

// F2 writes the file in the editor's format.
struct SaveCase {
  const char* name;
  std::string file;
  std::string saved;
};

const std::vector<SaveCase> SaveCases = {
    {"CrLfLinesByteForByte", "first\r\n  second\r\n\r\nlast\r\n",
     "first\r\n  second\r\n\r\nlast\r\n"},
    {"NoFinalLineEnd", "one\r\ntwo", "one\r\ntwo"},
    {"LoneCrBecomesCrLf", "a\rb\r", "a\r\nb\r\n"},
    {"LoneLfKept", "a\nb\r\nc", "a\nb\r\nc"},
    {"LineOf300BecomesTwo", std::string(300, 'q'),
     std::string(255, 'q') + "\r\n" + std::string(45, 'q')},
    {"BytesAfterCtrlZGone",
     "keep\r\n\x1a"
     "gone",
     "keep\r\n"},
    {"EmptyFile", "", ""},
};

void PrintTo(const SaveCase& c, std::ostream* out) { *out << c.name; }

class SaveTest : public ::testing::TestWithParam<SaveCase> {};

TEST_P(SaveTest, F2WritesFileFormat) {
  const SaveCase& c = GetParam();
  EditorHarness h(c.file, true, {.command = {.dos = true}});
  h.Key(F2).Key(Esc);
  EXPECT_EQ(h.Run(), 0) << h.Dump();
  EXPECT_EQ(h.FileBytes(), c.saved);
}

INSTANTIATE_TEST_SUITE_P(Files, SaveTest, ::testing::ValuesIn(SaveCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Shell, MissingFileOpensEmptyAndF2CreatesIt) {
  EditorHarness h("", false);
  h.Key(F2);
  ASSERT_EQ(h.Run(), -1);
  EXPECT_EQ(h.Lines(), std::vector<std::string>{""});
  EXPECT_TRUE(h.FileExists());
  EXPECT_EQ(h.FileBytes(), "");
  EXPECT_EQ(h.Row(1), Padded(StatusStart)) << "a save that worked leaves no notice";
}

TEST(Shell, MissingFileQuitsWithoutAsking) {
  EditorHarness h("", false);
  h.Key(Esc);
  EXPECT_EQ(h.Run(), 0);
  EXPECT_FALSE(h.FileExists());
}

TEST(Shell, TypedTextIsSavedByF2) {
  EditorHarness h("old");
  h.Text("new ").Key(F2).Key(Esc);
  EXPECT_EQ(h.Run(), 0) << h.Dump();
  EXPECT_EQ(h.FileBytes(), "new old");
  EXPECT_FALSE(h.EditSession().Text.ModifiedFlag);
}

// A save that cannot write: the editor goes on with the text and the flag,
// the file is as it was, and the status row says why until the next key.
TEST(Shell, SaveIntoUnwritableDirectoryKeepsRunningAndSaysWhy) {
  EditorHarness h("old\r\n");
  ASSERT_EQ(::chmod(h.Dir().c_str(), 0555), 0);
  h.Text("x").Key(F2);
  int code = 0;
  {
    Unprivileged asUser;
    code = h.Run();
  }
  EXPECT_EQ(code, -1) << "still editing";
  EXPECT_EQ(h.Row(1).substr(39), Padded("Not saved: Permission denied").substr(0, 41)) << h.Dump();
  EXPECT_EQ(h.Row(1).substr(0, 37), StatusStart.substr(0, 17) + "2   Insert    Indent");
  EXPECT_EQ(h.Attr(40, 1), 0x30);
  EXPECT_TRUE(h.EditSession().Text.ModifiedFlag);
  EXPECT_EQ(h.Lines(), (std::vector<std::string>{"xold", ""}));
  EXPECT_EQ(h.FileBytes(), "old\r\n");
  EXPECT_GE(h.machine().bellCount, 1);
}

TEST(Shell, NoticeGoesWithTheNextKey) {
  EditorHarness h("old\r\n");
  ASSERT_EQ(::chmod(h.Dir().c_str(), 0555), 0);
  h.Key(F2).Key(Right);
  {
    Unprivileged asUser;
    ASSERT_EQ(h.Run(), -1);
  }
  EXPECT_EQ(h.Row(1), Padded("   Line 1    Col 2   Insert    Indent")) << h.Dump();
}

TEST(Shell, DirectoryOpensEmptyAndIsNeverReplaced) {
  EditorHarness h("");
  const std::filesystem::path sub = h.Dir() / "sub";
  std::filesystem::create_directory(sub);
  std::ofstream(sub / "inside.txt") << "x";
  // The harness edits its own file; run the shell on the directory instead.
  h.Key(F2);
  int code = 0;
  try {
    Options options;
    options.fileName = sub.string();
    code = EditProgram(h.EditSession(), options);
  } catch (const pc::ScriptExhausted&) {
    code = -1;
  }
  EXPECT_EQ(code, -1);
  EXPECT_EQ(h.Lines(), std::vector<std::string>{""});
  EXPECT_EQ(h.Row(1).substr(39, 25), "Not saved: Is a directory") << h.Dump();
  EXPECT_TRUE(std::filesystem::is_directory(sub));
  EXPECT_TRUE(std::filesystem::exists(sub / "inside.txt"));
}

// A name the system cannot look up (here a loop of symbolic links) is no
// new file: the start says why it was not read, and F2 writes nothing.
// A notice longer than the room right of the labels takes the whole row,
// and the next key brings the labels back.
TEST(Shell, NameThatCannotBeLookedUpIsReportedAndNeverWritten) {
  EditorHarness h("");
  const std::filesystem::path loop = h.Dir() / "loop";
  std::filesystem::create_symlink("loop", loop);
  const auto run = [&] {
    try {
      return EditProgram(loop.string());
    } catch (const pc::ScriptExhausted&) {
      return -1;
    }
  };
  EXPECT_EQ(run(), -1);
  EXPECT_EQ(h.Row(1), Padded("File not read: Too many levels of symbolic links")) << h.Dump();
  h.Key('x').Key(F2);
  EXPECT_EQ(run(), -1);
  EXPECT_EQ(h.Row(1), Padded("Not saved: Too many levels of symbolic links")) << h.Dump();
  EXPECT_TRUE(std::filesystem::is_symlink(loop));
  EXPECT_EQ(std::filesystem::read_symlink(loop), "loop");
  h.Key('x').Key(F2).Key(Right);
  EXPECT_EQ(run(), -1);
  EXPECT_EQ(h.Row(1), Padded("   Line 1    Col 3   Insert    Indent")) << h.Dump();
}

// A load stopped by the memory guard says so, and F2 will not cut the file.
TEST(Shell, IncompleteLoadIsReportedAndNotSaved) {
  std::string file;
  for (int i = 0; i < 2000; ++i) file += "line " + std::to_string(i) + "\r\n";
  EditorHarness h(file, true, {.heapBudget = 25000});
  ASSERT_EQ(h.Run(), -1);
  EXPECT_EQ(h.Row(1).substr(39, 32), "File loaded in part: memory full") << h.Dump();
  EXPECT_LT(h.Lines().size(), 2000u);

  EditorHarness again(file, true, {.heapBudget = 25000});
  again.Key(F2).Key(Esc);
  EXPECT_EQ(again.Run(), 0) << "the text is unchanged, so Esc ends";
  EXPECT_EQ(again.FileBytes(), file);
}

TEST(Shell, F2RefusalOfIncompleteTextIsShown) {
  std::string file;
  for (int i = 0; i < 2000; ++i) file += "line " + std::to_string(i) + "\r\n";
  EditorHarness h(file, true, {.heapBudget = 25000});
  h.Key(Right).Key(F2);
  ASSERT_EQ(h.Run(), -1);
  EXPECT_EQ(h.Row(1).substr(39, 34), "Not saved: file was loaded in part") << h.Dump();
  EXPECT_EQ(h.FileBytes(), file);
}

TEST(Shell, QuitWithUnsavedChangesLosesNothing) {
  for (std::uint16_t key : {Esc, F10}) {
    EditorHarness h("text");
    h.Text("more ").Key(key);
    EXPECT_EQ(h.Run(), -1) << "a changed text does not end unasked";
    EXPECT_TRUE(h.EditSession().Text.ModifiedFlag);
    EXPECT_EQ(h.Lines(), std::vector<std::string>{"more text"});
    EXPECT_EQ(h.FileBytes(), "text");
  }
}

}  // namespace

// Another program rewrites the file while it is being edited: F2 asks
// first, with NO preselected, and only YES writes over the other text.
struct ChangedOnDiskCase {
  const char* name;
  std::vector<std::uint16_t> answer;
  bool written;
};
void PrintTo(const ChangedOnDiskCase& c, std::ostream* out) { *out << c.name; }
class ChangedOnDiskTest : public ::testing::TestWithParam<ChangedOnDiskCase> {};

TEST_P(ChangedOnDiskTest, F2AsksBeforeWritingOverTheOtherText) {
  EditorHarness h("mine\r\n");
  std::string question;
  // Keys up to a pause arrive at once: the pauses order the calls.
  h.Text("X").Pause();
  h.machine().Call([&] { WriteFileBytes(h.Path(), "theirs, longer\r\n"); });
  h.Key(F2).Pause();
  h.machine().Call([&] { question = h.Row(8); });
  for (std::uint16_t key : GetParam().answer) h.Key(key);
  ASSERT_EQ(h.Run(), -1);
  EXPECT_NE(question.find("File changed on disk. Save anyway?"), std::string::npos) << question << h.Dump();
  EXPECT_EQ(h.FileBytes(), GetParam().written ? "Xmine\r\n" : "theirs, longer\r\n");
  EXPECT_EQ(h.EditSession().Text.ModifiedFlag, !GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ChangedOnDiskTest,
    ::testing::Values(ChangedOnDiskCase{"Yes", {'y'}, true}, ChangedOnDiskCase{"No", {'n'}, false},
                      ChangedOnDiskCase{"EnterTakesNo", {Enter}, false},
                      ChangedOnDiskCase{"LeftThenEnterTakesYes", {Left, Enter}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Shell, OwnSavesAndARemovedFileAskNothing) {
  EditorHarness h("mine\r\n");
  // Saved twice: the second save compares with what the first one wrote.
  h.Text("a").Key(F2).Text("b").Key(F2).Pause();
  h.machine().Call([&] { std::filesystem::remove(h.Path()); });
  h.Text("c").Key(F2);
  ASSERT_EQ(h.Run(), -1);
  EXPECT_EQ(h.FileBytes(), "abcmine\r\n") << h.Dump();
  EXPECT_FALSE(h.EditSession().Text.ModifiedFlag);
}
