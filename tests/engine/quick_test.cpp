// The ^Q prefix through the whole editor: the long jumps land on the right
// line, text row and view, the line commands change the working line as
// they should, the key forms (control, upper, lower case, the PC keys the
// key reader turns into ^Q commands) all work, and the commands that
// change the text stay off while QuickEditAllowed is false.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/editstate.h"
#include "harness.h"
#include "shell/shell.h"
#include "test_script.h"

namespace {

using namespace pc::keys;

constexpr std::uint16_t CtrlQ = Ctrl('Q'), CtrlD = Ctrl('D');

struct JumpCase {
  const char* name;
  int lines;
  Keys keys;
  int lineNo;
  int row;
  int col;
  int topLine;
};

void PrintTo(const JumpCase& c, std::ostream* out) { *out << c.name; }

class QuickJumps : public ::testing::TestWithParam<JumpCase> {};

TEST_P(QuickJumps, LandOnLineRowAndView) {
  const JumpCase& c = GetParam();
  EditorHarness h(NumberedText(c.lines));
  Feed(h, c.keys);
  ASSERT_EQ(h.Run(), -1);
  EXPECT_EQ(h.EditSession().LineNo, c.lineNo) << h.Dump();
  EXPECT_EQ(h.EditSession().CursorRow, c.row);
  EXPECT_EQ(h.EditSession().CursorCol, c.col);
  EXPECT_EQ(h.CursorRow(), c.row + 1);
  EXPECT_EQ(h.CursorCol(), c.col);
  for (int r = 1; r <= 23; ++r) {
    const int line = c.topLine + r - 1;
    EXPECT_EQ(h.Row(r + 1).substr(0, 4), line <= c.lines ? Label(line) : "    ")
        << "text row " << r;
  }
  // The prefix indicator is gone again.
  EXPECT_EQ(h.Row(1).substr(0, 2), "  ");
  EXPECT_FALSE(h.EditSession().Text.ModifiedFlag);
}

INSTANTIATE_TEST_SUITE_P(
    Quick, QuickJumps,
    ::testing::Values(
        JumpCase{"TextEndOfShortText", 5, {CtrlQ, 'C'}, 5, 5, 5, 1},
        JumpCase{"TextEndOfLongText", 30, {CtrlQ, 'c'}, 30, 22, 5, 9},
        JumpCase{"TextEndByCtrlPgDn", 30, {Down, CtrlPgDn}, 30, 22, 5, 9},
        JumpCase{"TextEndFromLowerRow", 30, Join({Repeat(Down, 3), {CtrlQ, Ctrl('C')}}), 30, 22, 5,
                 9},
        JumpCase{"TextStart", 60, {PgDn, Down, CtrlD, CtrlQ, 'r'}, 1, 1, 1, 1},
        JumpCase{"TextStartByCtrlPgUp", 60, {PgDn, PgDn, CtrlPgUp}, 1, 1, 1, 1},
        JumpCase{"WindowBottom", 30, {CtrlQ, 'X'}, 22, 22, 1, 1},
        JumpCase{"WindowBottomByCtrlEnd", 60, {PgDn, CtrlEnd}, 44, 22, 1, 23},
        JumpCase{"WindowBottomStopsAtLastLine", 5, {Down, CtrlQ, 'x'}, 5, 5, 1, 1},
        JumpCase{"WindowTop", 60, Join({{PgDn}, Repeat(Down, 7), {CtrlQ, 'e'}}), 23, 1, 1, 23},
        JumpCase{"WindowTopByCtrlHome", 60, Join({Repeat(Down, 30), {CtrlHome}}), 10, 1, 1, 10},
        JumpCase{
            "WindowBottomThenTop", 60, {PgDn, CtrlQ, Ctrl('X'), CtrlQ, Ctrl('E')}, 23, 1, 1, 23},
        JumpCase{"LineEnd", 3, {CtrlQ, 'D'}, 1, 1, 5, 1},
        JumpCase{"LineStartByHome", 3, {End, Home}, 1, 1, 1, 1},
        JumpCase{"UnknownSecondKeyDoesNothing", 3, {CtrlQ, 'z', CtrlQ, Ctrl('B')}, 1, 1, 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Quick, TextEndAndStartMoveTheViewSideways) {
  EditorHarness h("first\r\n" + std::string(100, 'x'));
  h.Key(CtrlQ).Key('C');
  h.Pause();
  h.Key(CtrlQ).Key('R');
  std::vector<int> cursorCols;
  h.machine().Call([&] { cursorCols.push_back(h.CursorCol()); });
  ASSERT_EQ(h.Run(), -1);
  // Column 101 was shown in the last window column; the text start puts
  // the view back to column 1.
  ASSERT_EQ(cursorCols.size(), 1u);
  EXPECT_EQ(cursorCols[0], 80);
  EXPECT_EQ(h.EditSession().CursorCol, 1);
  EXPECT_EQ(h.CursorCol(), 1);
  EXPECT_EQ(h.Row(2).substr(0, 6), "first ");
}

// The line commands: text, keys, the line and the cursor column after.
struct LineCase {
  const char* name;
  Lines text;
  Keys keys;
  Lines expected;
  int col;
  bool modified;
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

class QuickLineCommands : public ::testing::TestWithParam<LineCase> {};

TEST_P(QuickLineCommands, ChangeTheLine) {
  const LineCase& c = GetParam();
  std::string file;
  for (std::size_t i = 0; i < c.text.size(); ++i) {
    if (i > 0) file += "\r\n";
    file += c.text[i];
  }
  // A text of one line has no CR LF to tell its format: it is opened as the
  // DOS text the others are.
  EditorHarness h(file, true, {.command = {.dos = true}});
  Feed(h, c.keys);
  ASSERT_EQ(h.Run(), -1);
  EXPECT_EQ(h.Lines(), c.expected);
  EXPECT_EQ(h.EditSession().CursorCol, c.col);
  EXPECT_EQ(h.EditSession().Text.ModifiedFlag, c.modified);
}

INSTANTIATE_TEST_SUITE_P(
    Quick, QuickLineCommands,
    ::testing::Values(
        // ^QD drops the trailing blanks and stands after the last character.
        LineCase{"LineEndDropsTrailingBlanks", {"abc   "}, {End}, {"abc"}, 4, false},
        LineCase{"LineEndOfEmptyLine",
                 {"", "x"},
                 Join({Repeat(CtrlD, 9), {CtrlQ, Ctrl('D')}}),
                 {"", "x"},
                 1,
                 false},
        LineCase{"LineEndOfFullLine",
                 {std::string(255, 'f')},
                 {CtrlQ, 'd'},
                 {std::string(255, 'f')},
                 256,
                 false},
        LineCase{"LineStart", {"abc def"}, {End, CtrlQ, 's'}, {"abc def"}, 1, false},
        // ^QY cuts the line at the cursor.
        LineCase{"CutAtColumn1EmptiesTheLine", {"abc", "def"}, {CtrlQ, 'Y'}, {"", "def"}, 1, true},
        LineCase{"CutInTheMiddle", {"abcdef"}, {CtrlD, CtrlD, CtrlQ, 'y'}, {"ab"}, 3, true},
        LineCase{"CutBeyondTheEndDoesNothing",
                 {"abc"},
                 Join({Repeat(CtrlD, 5), {CtrlQ, Ctrl('Y')}}),
                 {"abc"},
                 6,
                 false},
        LineCase{"CutAtTheEndDoesNothing", {"abc"}, {End, CtrlQ, 'Y'}, {"abc"}, 4, false},
        // ^QL brings back the line as it was stored; the cursor moves left
        // to the end of the restored text.
        LineCase{"RestoreAfterTyping", {"abc"}, {End, 'x', 'y', 'z', CtrlQ, 'L'}, {"abc"}, 4, true},
        LineCase{
            "RestoreKeepsCursorInsideText", {"abcdef"}, {'x', CtrlQ, 'l'}, {"abcdef"}, 2, true},
        LineCase{"RestoreToTheLastStoredText",
                 {"abc", "def"},
                 {'x', Down, Up, 'y', CtrlQ, Ctrl('L')},
                 {"xabc", "def"},
                 3,
                 true},
        // ^Q then a key without character code: nothing; its scan code (59,
        // the semicolon) is the next key the loop reads, and is typed.
        LineCase{"UntranslatedKeyAfterPrefix", {"abc"}, {CtrlQ, F1}, {";abc"}, 2, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Quick, PrefixIndicatorShowsWhileWaitingForTheSecondKey) {
  EditorHarness h("abc");
  h.Key(CtrlQ);
  ASSERT_EQ(h.Run(), -1);
  EXPECT_EQ(h.Row(1).substr(0, 2), "^Q");
}

TEST(Quick, EscAfterPrefixEndsTheLoop) {
  EditorHarness h("abc");
  h.Key(CtrlQ).Key(Esc);
  // The text is unchanged, so Esc ends the program without asking.
  EXPECT_EQ(h.Run(), 0);
  EXPECT_TRUE(h.Ended());
}

TEST(Quick, IndentToggle) {
  EditorHarness h("    abc");
  h.Key(CtrlQ).Key('I');
  h.Key(End).Key(Enter);
  ASSERT_EQ(h.Run(), -1);
  EXPECT_FALSE(h.EditSession().IndentMode);
  EXPECT_EQ(h.Row(1).substr(31, 6), "      ");
  EXPECT_EQ(h.EditSession().CursorCol, 1);
}

TEST(Quick, IndentToggleBackOn) {
  EditorHarness h("    abc");
  h.Key(CtrlQ).Key(Ctrl('I')).Key(CtrlQ).Key('i');
  h.Key(End).Key(Enter);
  ASSERT_EQ(h.Run(), -1);
  EXPECT_TRUE(h.EditSession().IndentMode);
  EXPECT_EQ(h.Row(1).substr(31, 6), "Indent");
  EXPECT_EQ(h.EditSession().CursorCol, 5);
}

TEST(Quick, FindAndReplaceRecordWhichRanLast) {
  {
    EditorHarness h("abc");
    h.Key(CtrlQ).Key('A').Key(Enter);
    ASSERT_EQ(h.Run(), -1);
    EXPECT_TRUE(h.EditSession().LastWasReplace);
  }
  {
    EditorHarness h("abc");
    h.Key(CtrlQ).Key('a').Key(Enter).Key(CtrlQ).Key(Ctrl('F')).Key(Enter);
    ASSERT_EQ(h.Run(), -1);
    EXPECT_FALSE(h.EditSession().LastWasReplace);
  }
}

// During a block pick the commands that change the text or search are off.
TEST(Quick, EditingCommandsOffWhileQuickEditNotAllowed) {
  EditorHarness h("abcdef");
  h.EditSession().QuickEditAllowed = false;
  h.EditSession().LastWasReplace = true;
  h.Key('x').Key(CtrlQ).Key('L');             // no restore
  h.Key(CtrlQ).Key('Y');                      // no cut
  h.Key(CtrlQ).Key('F').Key(CtrlQ).Key('a');  // no find, no replace
  h.Key(CtrlQ).Key('D');                      // moves still work
  ASSERT_EQ(h.Run(), -1);
  EXPECT_EQ(h.Lines(), (Lines{"xabcdef"}));
  EXPECT_TRUE(h.EditSession().LastWasReplace);
  EXPECT_EQ(h.EditSession().CursorCol, 8);
}

}  // namespace
