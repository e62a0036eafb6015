// Unix and UTF-8 texts through the whole program: what the screen shows,
// what typing, search and the block files do, what F2 writes, the notices
// at start and the question before the first save of a text that loading
// changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"
#include "shell/shell.h"
#include "test_files.h"
#include "test_script.h"

namespace {

using namespace pc::keys;
namespace fs = std::filesystem;

const std::string Munich = "Gr\xc3\xbc\xc3\x9f" "e aus M\xc3\xbcnchen\n";  // UTF-8
const std::string MunichCp437 = "Gr\x81\xe1" "e aus M\x81nchen";

std::string Euros(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "\xe2\x82\xac";
  return s;
}

// A Unix text comes back byte for byte when nothing was typed.
TEST(UnixText, F2WritesTheFileAsItWas) {
  const std::vector<std::string> files = {
      "#include <stdio.h>\nint main(void) { return 0; }\n",
      "no final line end\nat the end",
      Munich,
      "\n\n\n",
      "K\x94ln in code page 437\n",
      "5 \xe2\x82\xac, \xe2\x80\x9cquoted\xe2\x80\x9d\n",
  };
  for (const std::string& file : files) {
    EditorHarness h(file);
    h.Key(F2).Key(Esc);
    EXPECT_EQ(h.Run(), 0) << h.Dump();
    EXPECT_EQ(h.FileBytes(), file);
  }
}

TEST(UnixText, Utf8IsShownAndTypedAsCodePageCharacters) {
  EditorHarness h(Munich);
  h.Text("\x84").Key(F2);  // ä typed at the start
  EXPECT_EQ(h.Run(), -1);
  EXPECT_EQ(h.Row(2), Padded("\x84" + MunichCp437));
  EXPECT_EQ(h.FileBytes(), "\xc3\xa4" + Munich);
  EXPECT_EQ(h.machine().bellCount, 0);
}

// A new file is a Unix text in UTF-8 that ends with an LF; with --dos it
// is the PC's text file.
TEST(UnixText, NewFileEndsWithItsLastLine) {
  struct Case {
    bool dos;
    std::string saved;
  };
  for (const Case& c : {Case{false, "#!/bin/sh\necho \xc3\xa4\n"}, Case{true, "#!/bin/sh\r\necho \x84"}}) {
    EditorHarness h("", false, {.command = {.dos = c.dos}});
    h.Text("#!/bin/sh").Key(Enter).Text("echo \x84").Key(F2);
    EXPECT_EQ(h.Run(), -1);
    EXPECT_EQ(h.FileBytes(), c.saved) << (c.dos ? "--dos" : "new file");
  }
}

// The same keys on the same text, once a Unix text in UTF-8 and once a DOS
// text in code page 437: the same screens, the same text.
TEST(UnixText, Utf8TextBehavesLikeTheCodePageText) {
  const std::string utf8 = "Stadt K\xc3\xb6ln am Rhein\nw\xc3\xa4hrend \xc3\xbc" "ber Stra\xc3\x9f" "e\n";
  const std::string cp437 = "Stadt K\x94ln am Rhein\r\nw\x84hrend \x81" "ber Stra\xe1" "e\r\n";
  std::vector<std::string> screens[2];
  std::string saved[2];
  for (int k = 0; k < 2; ++k) {
    EditorHarness h(k == 0 ? utf8 : cp437);
    const auto snap = [&h, &screens, k] {
      h.machine().Call([&h, &screens, k] {
        screens[k].push_back(h.Row(1) + "|" + std::to_string(h.CursorCol()) + "," +
                             std::to_string(h.CursorRow()));
      });
    };
    h.Key(Ctrl('Q')).Text("f").Text("K\x94ln").Key(Enter).Key(Enter);  // ^Q F Köln
    snap();
    h.Key(End);
    snap();
    h.Key(Down).Key(Home).Key(CtrlRight).Key(CtrlRight);  // word moves over ü
    snap();
    // From the start, ^Q A: ü becomes ue everywhere, without asking.
    h.Key(Ctrl('Q')).Text("r");
    h.Key(Ctrl('Q')).Text("a").Text("\x81").Key(Enter).Text("ue").Key(Enter).Text("gn").Key(Enter);
    h.Pause();  // a key typed during a run without asking would stop it
    snap();
    h.Key(F2);
    EXPECT_EQ(h.Run(), -1);
    saved[k] = h.FileBytes();
  }
  EXPECT_EQ(screens[0], screens[1]);
  EXPECT_EQ(saved[0], "Stadt K\xc3\xb6ln am Rhein\nw\xc3\xa4hrend ueber Stra\xc3\x9f" "e\n");
  EXPECT_EQ(saved[1], "Stadt K\x94ln am Rhein\r\nw\x84hrend ueber Stra\xe1" "e\r\n");
}

// A valid UTF-8 text with characters beyond the code page is held as its
// bytes: the status row says so, and nothing above 127 can be typed into
// it, in the text or in an answer that could be put into it.
TEST(UnixText, Utf8BeyondTheCodePageTakesNoHighCharacters) {
  const std::string file = "5 \xe2\x82\xac\n";
  EditorHarness h(file);
  std::string status;
  h.Pause();
  h.machine().Call([&] { status = h.Row(1); });
  h.Text("\x84" "x");
  h.Key(Ctrl('Q')).Text("a").Text("5").Key(Enter).Text("\x94" "f\x81nf").Key(Enter).Text("n").Key(Enter);
  h.Pause();
  h.Key(F2);
  EXPECT_EQ(h.Run(), -1) << h.Dump();
  EXPECT_NE(status.find("UTF-8 beyond code page 437"), std::string::npos) << status;
  EXPECT_EQ(h.machine().bellCount, 3);
  EXPECT_EQ(h.FileBytes(), "xfnf \xe2\x82\xac\n");
}

// --- Loading that changed the text ------------------------------------------

struct ChangedCase {
  const char* name;
  std::string file;
  std::string notice;
  std::string savedOnYes;
};

void PrintTo(const ChangedCase& c, std::ostream* out) { *out << c.name; }

const std::vector<ChangedCase> ChangedCases = {
    {"LongLine", std::string(300, 'x') + "\nend\n", "1 long line split",
     std::string(255, 'x') + "\n" + std::string(45, 'x') + "\nend\n"},
    {"ThreeLongLines", std::string(256, 'a') + "\n" + std::string(600, 'b') + "\n" + std::string(300, 'c'),
     "3 long lines split", ""},
    {"CtrlZ", "kept\n\x1agone\n", "text after Ctrl-Z not loaded", "kept\n"},
    // Unix lines with a stray CR are one DOS line of 315 characters.
    {"StrayCrInUnixLines",
     std::string(100, 'u') + "\n" + std::string(100, 'v') + "\n" + std::string(100, 'w') +
         "\nwindows line\r\n",
     "1 long line split",
     std::string(100, 'u') + "\n" + std::string(100, 'v') + "\n" + std::string(53, 'w') + "\r\n" +
         std::string(47, 'w') + "\nwindows line\r\n"},
    {"LoneCrAmongLfLines", "50%\r100%\n", "lone CRs saved as CR LF", "50%\r\n100%\n"},
    // Held as UTF-8 bytes: cut between characters, so the file stays UTF-8.
    {"LongLineBeyondTheCodePage", "a" + Euros(300) + "\n", "1 long line split",
     "a" + Euros(84) + "\n" + Euros(85) + "\n" + Euros(85) + "\n" + Euros(46) + "\n"},
};

class ChangedByLoading : public ::testing::TestWithParam<ChangedCase> {};

TEST_P(ChangedByLoading, SaysSoAndAsksBeforeTheFirstSave) {
  const ChangedCase& c = GetParam();
  EditorHarness h(c.file);
  std::string status, question;
  h.Pause();
  h.machine().Call([&] { status = h.Row(1); });
  h.Key(F2);  // asks; NO writes nothing
  h.Pause();
  h.machine().Call([&] { question = h.Row(7) + h.Row(8); });
  h.Text("n");
  h.Key(F2).Text("y");  // asks again; YES writes
  h.Key(F2);            // asked once only
  h.Key(Esc);
  EXPECT_EQ(h.Run(), 0) << h.Dump();
  EXPECT_NE(status.find(c.notice), std::string::npos) << status;
  EXPECT_NE(question.find("Loading changed this file"), std::string::npos) << question;
  if (!c.savedOnYes.empty()) {
    EXPECT_EQ(h.FileBytes(), c.savedOnYes);
  }
  EXPECT_NE(h.FileBytes(), c.file);
}

INSTANTIATE_TEST_SUITE_P(Files, ChangedByLoading, ::testing::ValuesIn(ChangedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UnixText, DeclinedSaveLeavesFileAndTextModified) {
  const std::string file = std::string(300, 'x') + "\n";
  for (const bool typed : {true, false}) {
    EditorHarness h(file);
    if (typed) h.Text("y");
    h.Key(F2).Text("n").Key(Esc);  // save declined: leaving asks
    std::string quitDialog;
    h.Pause();
    h.machine().Call([&] {
      for (int row = 1; row <= 25; ++row) quitDialog += h.Row(row);
    });
    EXPECT_EQ(h.Run(), -1);
    EXPECT_EQ(h.FileBytes(), file);
    EXPECT_NE(quitDialog.find("File not saved"), std::string::npos) << (typed ? "typed" : "untouched");
  }
}

// A DOS text keeps its silent rules: no notice, no question.
TEST(UnixText, DosTextIsCutSilently) {
  const std::string file = std::string(300, 'x') + "\r\nkept\r\n\x1agone";
  EditorHarness h(file);
  std::string status;
  h.Pause();
  h.machine().Call([&] { status = h.Row(1); });
  h.Key(F2).Key(Esc);
  EXPECT_EQ(h.Run(), 0) << h.Dump();
  EXPECT_EQ(status, Padded("   Line 1    Col 1   Insert    Indent"));
  EXPECT_EQ(h.FileBytes(), std::string(255, 'x') + "\r\n" + std::string(45, 'x') + "\r\nkept\r\n");
}

// --- Block files ----------------------------------------------------------------

struct BlockCase {
  const char* name;
  std::string text;    // the edited file
  std::string readIn;  // the file ^K R reads at the start of the text
  Lines lines;         // the text after ^K R
  std::string written; // what ^K W writes of the block read in
  std::string notice = {};
};

void PrintTo(const BlockCase& c, std::ostream* out) { *out << c.name; }

const std::vector<BlockCase> BlockCases = {
    {"Utf8IntoUtf8", "text\n", "K\xc3\xb6ln\nx", {"K\x94ln", "xtext", ""}, "K\xc3\xb6ln\nx"},
    {"Utf8IntoDos", "text\r\n", "K\xc3\xb6ln\nx", {"K\x94ln", "xtext", ""}, "K\x94ln\r\nx"},
    {"DosIntoUtf8", "text\n", "K\x94ln\r\nx", {"K\x94ln", "xtext", ""}, "K\xc3\xb6ln\nx"},
    {"AsciiIntoUtf8", "text\n", "a\nb\n", {"a", "b", "text", ""}, "a\nb\n\n"},
    {"BeyondIntoBeyond", "\xe2\x82\xac\n", "\xe2\x80\x9c\xc3\xa4\n", {"\xe2\x80\x9c\xc3\xa4", "\xe2\x82\xac", ""},
     "\xe2\x80\x9c\xc3\xa4\n\n"},
    {"BeyondIntoUtf8", "text\n", "\xe2\x82\xac\n", {"text", ""}, "", "Not read: UTF-8 beyond code page 437"},
    {"CodePageIntoBeyond", "\xe2\x82\xac\n", "K\x94ln\n", {"\xe2\x82\xac", ""}, "", "Not read: not UTF-8"},
    {"LongBeyondLineIntoBeyond", "\xe2\x82\xac\n", "a" + Euros(300) + "\n",
     {"a" + Euros(84), Euros(85), Euros(85), Euros(46), "\xe2\x82\xac", ""},
     "a" + Euros(84) + "\n" + Euros(85) + "\n" + Euros(85) + "\n" + Euros(46) + "\n\n"},
    {"BeyondIntoDos", "text\r\n", "\xe2\x82\xac\n", {"\xe2\x82\xac", "text", ""}, "\xe2\x82\xac\r\n\r\n"},
};

class BlockFileFormats : public ::testing::TestWithParam<BlockCase> {};

TEST_P(BlockFileFormats, ReadConvertsAndWriteUsesTheTextsFormat) {
  const BlockCase& c = GetParam();
  EditorHarness h(c.text);
  const fs::path saved = fs::current_path();
  fs::current_path(h.Dir());
  WriteFileBytes(h.Dir() / "in.txt", c.readIn);
  std::string status;
  h.Key(Ctrl('K')).Text("r").Text("in.txt").Key(Enter);
  h.Pause();
  h.machine().Call([&] { status = h.Row(1); });
  h.Key(Ctrl('K')).Text("w").Text("out.txt").Key(Enter);
  const int code = h.Run();
  fs::current_path(saved);
  EXPECT_EQ(code, -1);
  EXPECT_EQ(h.Lines(), c.lines);
  if (c.notice.empty()) {
    EXPECT_EQ(ReadFileBytes(h.Dir() / "out.txt"), c.written);
  } else {
    EXPECT_NE(status.find(c.notice), std::string::npos) << status;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, BlockFileFormats, ::testing::ValuesIn(BlockCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
