// The unsaved-changes prompt, through the whole program: the red " Warning "
// window and its fields, the answers YES, NO and CANCEL by key and by mouse,
// the keys that answer nothing, and a save after YES that fails.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "console/choicemenu.h"
#include "console/console.h"
#include "console/keyboard.h"
#include "console/snapshot.h"
#include "console/windows.h"
#include "engine/linelist.h"
#include "harness.h"
#include "privileges.h"
#include "shell/shell.h"

namespace {

using namespace pc::keys;

// The scan code 39h sits in the high byte and the character 20h in the low byte. The letters typed
// below are plain characters with a zero high byte.
constexpr std::uint16_t Space = 0x3920;

// Returns a copy, because the view from ScreenMemory shows whatever is written later. Two pictures
// taken at different moments can therefore be compared byte for byte.
std::vector<std::uint8_t> Picture() {
  const auto screen = pc::ScreenMemory();
  return {screen.begin(), screen.end()};
}

// The prompt on the screen: window 10,6 to 70,12 in 4Fh, " Warning " in
// columns 36 to 44, the question at window column 19 of row 2 and the fields
// at window columns 15, 26 and 37 of row 4 (screen columns 25, 36, 47 of
// row 10), YES highlighted unless `highlighted` says otherwise.
void ExpectPrompt(const EditorHarness& h, int highlighted = 1) {
  const std::string dump = h.Dump();
  EXPECT_EQ(h.Char(10, 6), 0xDA) << dump;
  EXPECT_EQ(h.Char(70, 6), 0xBF);
  EXPECT_EQ(h.Char(10, 12), 0xC0);
  EXPECT_EQ(h.Char(70, 12), 0xD9);
  // Row() strings count from 0, so index 35 is screen column 36. The frame has 59 cells between
  // its corners; the title takes 9 and leaves 25 line characters on each side.
  EXPECT_EQ(h.Row(6).substr(35, 9), " Warning ") << dump;
  EXPECT_EQ(h.Row(6).substr(10, 25), std::string(25, '\xC4'));
  EXPECT_EQ(h.Row(6).substr(44, 25), std::string(25, '\xC4'));
  EXPECT_EQ(h.Row(12).substr(10, 59), std::string(59, '\xC4'));
  for (int row = 7; row <= 11; ++row) {
    EXPECT_EQ(h.Char(10, row), 0xB3);
    EXPECT_EQ(h.Char(70, row), 0xB3);
  }
  EXPECT_EQ(h.Row(7).substr(10, 59), std::string(59, ' '));
  // Each inner row must add up to 59 cells: here 18 + 26 + 15, and on the field row 14 + 3 * 11 +
  // 12. Window column 19 is screen column 28 + 1, hence the 18 blanks.
  EXPECT_EQ(h.Row(8).substr(10, 59),
            std::string(18, ' ') + "File not saved. Do it now?" + std::string(15, ' '));
  EXPECT_EQ(h.Row(9).substr(10, 59), std::string(59, ' '));
  EXPECT_EQ(h.Row(10).substr(10, 59),
            std::string(14, ' ') + "    YES    " + "    NO     " + "  CANCEL   " + std::string(12, ' '));
  EXPECT_EQ(h.Row(11).substr(10, 59), std::string(59, ' '));
  const int fieldStart[] = {25, 36, 47};
  for (int row = 6; row <= 12; ++row) {
    for (int col = 10; col <= 70; ++col) {
      // Only the 11 cells of the highlighted field may differ from the window colour. With
      // highlighted = 2 these are columns 36 to 46 of row 10; the frame and the other two fields
      // stay 4Fh.
      bool lit = false;
      for (int f = 0; f < 3; ++f) {
        lit = lit || (row == 10 && f + 1 == highlighted && col >= fieldStart[f] && col < fieldStart[f] + 11);
      }
      // ASSERT stops at the first wrong cell instead of reporting up to 427 of them. It leaves
      // only this helper, so the calling test goes on.
      ASSERT_EQ(h.Attr(col, row), lit ? 0x70 : 0x4F) << col << "," << row << "\n" << dump;
    }
  }
}

TEST(ConfirmQuit, ChangedTextShowsPrompt) {
  for (std::uint16_t quitKey : {Esc, F10}) {
    EditorHarness h("text");
    h.Text("x").Key(quitKey);
    // Run gives -1 when the scripted keys are used up while the program is still running, and 0
    // when the program ends by itself.
    ASSERT_EQ(h.Run(), -1) << "the prompt waits for an answer";
    ExpectPrompt(h);
    // The cursor is hidden while the menu waits.
    EXPECT_GT(pc::VideoGetCursor().startLine, pc::VideoGetCursor().endLine);
    EXPECT_EQ(h.Lines(), std::vector<std::string>{"xtext"});
    EXPECT_EQ(h.FileBytes(), "text");
  }
}

TEST(ConfirmQuit, UnchangedTextEndsWithoutPrompt) {
  EditorHarness h("text");
  // A cursor move leaves the text unmodified, so Esc has nothing to ask about.
  h.Key(Right).Key(Esc);
  EXPECT_EQ(h.Run(), 0);
  EXPECT_EQ(h.FileBytes(), "text");
}

// With ends false, Run gives -1 both when the prompt is still waiting and when editing has
// resumed, so SmallC and EscIgnored expect the same values. The tests further down tell the two
// apart by looking at the screen.
struct AnswerCase {
  const char* name;
  std::vector<std::uint16_t> keys;  // typed at the prompt
  bool ends;
  bool saved;
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class ConfirmQuitAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(ConfirmQuitAnswerTest, AnswerDecides) {
  const AnswerCase& c = GetParam();
  EditorHarness h("text");
  h.Text("x").Key(Esc);
  for (std::uint16_t k : c.keys) h.Key(k);
  EXPECT_EQ(h.Run(), c.ends ? 0 : -1) << h.Dump();
  EXPECT_EQ(h.FileBytes(), c.saved ? "xtext" : "text");
  if (!c.ends) {
    EXPECT_EQ(h.Lines(), std::vector<std::string>{"xtext"});
  }
}

// Space goes round: YES, NO, CANCEL and back to YES on the third press. Right stops at the last
// field: three presses followed by Enter still give CANCEL, where going round would have saved and
// ended. The Up and Down cases also show that asking again keeps the highlighted field.
INSTANTIATE_TEST_SUITE_P(
    Keys, ConfirmQuitAnswerTest,
    ::testing::Values(AnswerCase{"EnterTakesYes", {Enter}, true, true},
                      AnswerCase{"SmallY", {'y'}, true, true},
                      AnswerCase{"CapitalY", {'Y'}, true, true},
                      AnswerCase{"SmallN", {'n'}, true, false},
                      AnswerCase{"CapitalN", {'N'}, true, false},
                      AnswerCase{"SmallC", {'c'}, false, false},
                      AnswerCase{"CapitalC", {'C'}, false, false},
                      AnswerCase{"EscIgnored", {Esc}, false, false},
                      AnswerCase{"EscIgnoredThenNo", {Esc, 'n'}, true, false},
                      AnswerCase{"SpaceIsNo", {Space, Enter}, true, false},
                      AnswerCase{"SpaceTwiceIsCancel", {Space, Space, Enter}, false, false},
                      AnswerCase{"SpaceThriceIsYes", {Space, Space, Space, Enter}, true, true},
                      AnswerCase{"RightIsNo", {Right, Enter}, true, false},
                      AnswerCase{"RightRightIsCancel", {Right, Right, Right, Enter}, false, false},
                      // Keys that leave the menu with a flag answer nothing.
                      AnswerCase{"UpAsksAgain", {Up}, false, false},
                      AnswerCase{"DownAsksAgain", {Down}, false, false},
                      AnswerCase{"QuestionAsksAgain", {'?'}, false, false},
                      AnswerCase{"UpThenEnterKeepsYes", {Up, Enter}, true, true},
                      AnswerCase{"SpaceUpEnterKeepsNo", {Space, Up, Enter}, true, false},
                      AnswerCase{"QuestionThenCancel", {'?', 'c'}, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConfirmQuit, FlagKeyLeavesPromptOnScreenWithSameItem) {
  EditorHarness h("text");
  // Space moves the highlight to NO; Down and '?' then each leave the menu once, and the prompt
  // must come back with field 2 lit both times.
  h.Text("x").Key(Esc).Key(Space).Key(Down).Key('?');
  ASSERT_EQ(h.Run(), -1);
  ExpectPrompt(h, 2);
}

TEST(ConfirmQuit, CancelGoesBackToEditingAtSamePlace) {
  EditorHarness h("text\r\nmore");
  std::vector<std::uint8_t> before, after;
  int colBefore = 0, rowBefore = 0;
  h.Key(Down).Text("ab").Pause();
  // Call queues the function as a step of the script, so it runs inside Run, after the keys before
  // it. The captured variables hold nothing useful until Run has returned.
  h.machine().Call([&] {
    before = Picture();
    colBefore = h.CursorCol();
    rowBefore = h.CursorRow();
  });
  h.Key(Esc).Key('c').Pause();
  h.machine().Call([&] { after = Picture(); });
  ASSERT_EQ(h.Run(), -1);
  EXPECT_EQ(after, before) << h.Dump();
  EXPECT_EQ(h.CursorCol(), colBefore);
  EXPECT_EQ(h.CursorRow(), rowBefore);
  EXPECT_EQ(h.Lines(), (std::vector<std::string>{"text", "abmore"}));
}

// CANCEL withdraws the quit: a later F2 saves and goes on editing.
TEST(ConfirmQuit, CancelWithdrawsQuitRequest) {
  EditorHarness h("text");
  // ConfirmQuit returns true for a standing request on unmodified text, so a request left over
  // from the Esc could turn the save by F2 into an exit. The -1 shows that it was withdrawn.
  h.Text("x").Key(Esc).Key('c').Key(F2);
  EXPECT_EQ(h.Run(), -1) << "F2 after CANCEL only saves";
  EXPECT_EQ(h.FileBytes(), "xtext");
  EXPECT_FALSE(h.EditSession().QuitRequested);
}

TEST(ConfirmQuit, CancelThenQuitAsksAgain) {
  EditorHarness h("text");
  h.Text("x").Key(Esc).Key('c').Key(Esc);
  ASSERT_EQ(h.Run(), -1);
  // The second prompt opens with YES highlighted again, although the first was answered with
  // CANCEL.
  ExpectPrompt(h);
}

TEST(ConfirmQuit, EndGivesBackScreenAndCursorShape) {
  EditorHarness h("text");
  auto screen = pc::ScreenMemory();
  // The factor 13 is odd, so 256 successive bytes all differ. Contents put back one row of 160
  // bytes off would differ by 32 in every byte and fail the comparison.
  for (std::size_t i = 0; i < screen.size(); ++i) screen[i] = static_cast<std::uint8_t>(i * 13 + 5);
  pc::VideoSetCursorPosition(7, 33);
  pc::VideoSetCursorShape(0, 7);
  const auto before = Picture();
  // Space and Enter choose NO, so the program ends through the prompt without saving.
  h.Text("x").Key(Esc).Key(Space).Key(Enter);
  ASSERT_EQ(h.Run(), 0);
  EXPECT_EQ(Picture(), before);
  const pc::CursorState c = pc::VideoGetCursor();
  EXPECT_EQ(c.row, 7);
  EXPECT_EQ(c.col, 33);
  EXPECT_EQ(c.startLine, 0);
  EXPECT_EQ(c.endLine, 7);
}

// A save after YES that fails keeps the program running with the text and
// says why on the status row.
TEST(ConfirmQuit, FailedSaveAfterYesKeepsEditing) {
  EditorHarness h("text");
  // Without write permission the directory refuses new or renamed entries, although the file in it
  // keeps its own mode.
  ASSERT_EQ(::chmod(h.Dir().c_str(), 0555), 0);
  h.Text("x").Key(Esc).Key('y');
  int code = 0;
  {
    // Root ignores permission bits, so the save fails only when the run happens as an ordinary
    // user. The inner block ends that state before the results are checked.
    Unprivileged asUser;
    code = h.Run();
  }
  EXPECT_EQ(code, -1) << "still editing";
  EXPECT_EQ(h.Row(1).substr(39, 28), "Not saved: Permission denied") << h.Dump();
  EXPECT_EQ(h.Attr(40, 1), 0x30);
  EXPECT_NE(h.Char(10, 6), 0xDA) << "the prompt is closed";
  EXPECT_EQ(h.Row(2).substr(0, 5), "xtext");
  EXPECT_EQ(h.Lines(), std::vector<std::string>{"xtext"});
  EXPECT_TRUE(h.EditSession().Text.ModifiedFlag);
  // The request must go even though the answer was YES; otherwise a later successful save could
  // end the program.
  EXPECT_FALSE(h.EditSession().QuitRequested);
  EXPECT_EQ(h.FileBytes(), "text");
}

TEST(ConfirmQuit, FailedSaveThenQuitAsksAgain) {
  EditorHarness h("text");
  ASSERT_EQ(::chmod(h.Dir().c_str(), 0555), 0);
  // The last Esc prompts again only because the failed save left the text marked as modified.
  h.Text("x").Key(Esc).Key('y').Key(Esc);
  {
    Unprivileged asUser;
    ASSERT_EQ(h.Run(), -1);
  }
  ExpectPrompt(h);
}

// The mouse at the prompt: right button (Esc) is ignored, movement walks the
// fields and the left button (Enter) chooses.
TEST(ConfirmQuit, MouseAnswersPrompt) {
  // The first argument of Mouse is the button state: 2 right, 1 left, 0 released. Each press is
  // released before the next, so the second right press counts as a new one.
  EditorHarness h("text", true, {.mouse = true});
  pc::HeadlessBackend& m = h.machine();
  h.Text("x").Pause();
  m.Mouse(2, 0, 0);  // Esc: quit
  m.Pause();
  m.Mouse(0, 0, 0);
  m.Pause();
  m.Mouse(2, 0, 0);  // Esc again: ignored by the prompt
  m.Pause();
  m.Mouse(0, 0, 0);
  m.Pause();
  // The movement must give exactly one step. A second would reach CANCEL, and Run would return -1
  // instead of 0.
  m.Mouse(0, 30, 0);  // Right: NO
  m.Pause();
  m.Mouse(1, 0, 0);  // Enter
  m.Pause();
  m.Mouse(0, 0, 0);
  EXPECT_EQ(h.Run(), 0) << h.Dump();
  EXPECT_EQ(h.FileBytes(), "text");
}

// ConfirmQuit on its own, with the screen under the window given back
// exactly (the editor's repaint would hide a cell left behind).
class ConfirmQuitDirectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitConsole();
    InitWindows();
    InitCursorShape();
    InitChoiceMenu();
    // The program is never run here, so the session gets its file name and an empty text by hand.
    h_.EditSession().EditFile = h_.Path().string();
    h_.EditSession().Text.Clear();
    auto screen = pc::ScreenMemory();
    for (std::size_t i = 0; i < screen.size(); ++i) screen[i] = static_cast<std::uint8_t>(i * 7 + 3);
    // Window, colour and cursor get distinct values that ConfirmQuit has to put back after using a
    // window of its own.
    SetTextWindow(1, 1, 80, 24);
    ConsoleAttr = 0x1B;
    MoveCursor(12, 5);
  }
  // TearDown runs before h_ is destroyed, so the session still exists when its text is freed.
  void TearDown() override { h_.EditSession().Text.Free(); }

  EditorHarness h_{"text"};
};

TEST_F(ConfirmQuitDirectTest, CancelRestoresScreenExactly) {
  const auto before = Picture();
  h_.EditSession().QuitRequested = true;
  h_.EditSession().Text.ModifiedFlag = true;
  // The answer is queued before the call, because ConfirmQuit does not return until it has one.
  h_.Key('c');
  EXPECT_FALSE(ConfirmQuit(h_.EditSession()));
  EXPECT_FALSE(h_.EditSession().QuitRequested);
  EXPECT_EQ(Picture(), before);
  EXPECT_EQ(ConsoleAttr, 0x1B);
  EXPECT_EQ(ConsoleX(), 12);
  EXPECT_EQ(ConsoleY(), 5);
  EXPECT_EQ(h_.FileBytes(), "text");
}

TEST_F(ConfirmQuitDirectTest, NoRequestOrNoChangeOpensNothing) {
  const auto before = Picture();
  h_.EditSession().QuitRequested = false;
  h_.EditSession().Text.ModifiedFlag = true;
  // Without a request the result is false even for modified text; with a request and no change it
  // is true. No key is queued, so a prompt opened by mistake would have nothing to read.
  EXPECT_FALSE(ConfirmQuit(h_.EditSession()));
  h_.EditSession().QuitRequested = true;
  h_.EditSession().Text.ModifiedFlag = false;
  EXPECT_TRUE(ConfirmQuit(h_.EditSession()));
  EXPECT_EQ(Picture(), before);
  EXPECT_TRUE(h_.machine().ScriptDone());
}

TEST_F(ConfirmQuitDirectTest, YesSavesAndEnds) {
  h_.EditSession().QuitRequested = true;
  h_.EditSession().Text.ModifiedFlag = true;
  const auto before = Picture();
  h_.Key('Y');
  EXPECT_TRUE(ConfirmQuit(h_.EditSession()));
  // The text in memory is empty, so a real save replaces the original "text" with an empty file.
  EXPECT_EQ(h_.FileBytes(), "");
  EXPECT_FALSE(h_.EditSession().Text.ModifiedFlag);
  EXPECT_EQ(Picture(), before);
}

}  // namespace
