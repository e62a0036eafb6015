// Block marking and the ^K prefix through the whole editor: exactly the
// block's cells in the Block attribute in both forms (wide lines, sideways
// scrolling), ^KB ^KK ^KH ^KT ^KL ^KN, the keys that end the command loop,
// and the interactive picks with their prompts, ^U and ^Q; and the block
// model itself (BlockValid, CursorInBlock) on the EditState.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "casename.h"
#include "console/headless.h"
#include "console/keyboard.h"
#include "engine/blocks.h"
#include "engine/editstate.h"
#include "engine/render.h"
#include "harness.h"
#include "shell/shell.h"
#include "test_script.h"

namespace {

using pc::keys::Ctrl;
using pc::keys::Down;
using pc::keys::Enter;
using pc::keys::Esc;
using pc::keys::Right;
constexpr std::uint16_t CtrlK = Ctrl('K'), CtrlQ = Ctrl('Q'), CtrlU = Ctrl('U');
constexpr int TextRows = 23;  // screen rows 2 to 24

// The text rows, one character a cell: B in the Block attribute, . not.
Lines BlockCells(const EditorHarness& h) {
  Lines rows;
  for (int row = 2; row <= TextRows + 1; ++row) {
    std::string cells;
    for (int col = 1; col <= 80; ++col)
      cells.push_back(h.Attr(col, row) == h.EditSession().Colors.Block ? 'B' : '.');
    rows.push_back(cells);
  }
  return rows;
}

// What the block covers, from its definition: a stream block holds the
// positions from its begin up to, not including, its end; a column block
// the rectangle of its lines and of the columns from the begin column up to
// the end column.
Lines ExpectedCells(Pos b, Pos e, bool column, int leftOffset, std::int32_t textLines) {
  Lines rows;
  for (std::int32_t line = 1; line <= TextRows; ++line) {
    std::string cells;
    for (int w = 1; w <= 80; ++w) {
      const int c = w + leftOffset;
      bool in;
      if (line > textLines) {
        in = false;
      } else if (column) {
        in = b.line <= line && line <= e.line && b.col <= c && c < e.col;
      } else {
        const bool fromBegin = line > b.line || (line == b.line && c >= b.col);
        const bool beforeEnd = line < e.line || (line == e.line && c < e.col);
        in = fromBegin && beforeEnd;
      }
      cells.push_back(in ? 'B' : '.');
    }
    rows.push_back(cells);
  }
  return rows;
}

Lines WideText() {
  Lines text;
  for (int i = 0; i < 6; ++i) text.emplace_back(150, static_cast<char>('a' + i));
  return text;
}

struct HighlightCase {
  const char* name;
  Keys keys;
  bool column;
  Pos begin, end;
  int leftOffset;
};

void PrintTo(const HighlightCase& c, std::ostream* out) { *out << c.name; }

class Highlight : public ::testing::TestWithParam<HighlightCase> {};

TEST_P(Highlight, PaintsExactlyTheBlocksCells) {
  const HighlightCase& c = GetParam();
  const Lines text = WideText();
  EditorHarness h(FileOf(text));
  Feed(h, c.keys);
  ASSERT_EQ(h.Run(), -1);
  EXPECT_EQ(h.EditSession().ColumnMode, c.column);
  EXPECT_EQ(BlockCells(h), ExpectedCells(c.begin, c.end, c.column, c.leftOffset, 6)) << h.Dump();
}

const Keys MarkStream = Join({Go({2, 5}), {CtrlK, 'B'}, Go({4, 9}), {CtrlK, 'K'}});
// The end at column 100 scrolls the view 20 columns to the left.
const Keys MarkWide = Join({Go({2, 10}), {CtrlK, 'b'}, Go({4, 100}), {CtrlK, Ctrl('K')}});

INSTANTIATE_TEST_SUITE_P(
    Blocks, Highlight,
    ::testing::Values(
        HighlightCase{"Stream", MarkStream, false, {2, 5}, {4, 9}, 0},
        HighlightCase{"Column", Join({MarkStream, {CtrlK, 'N'}}), true, {2, 5}, {4, 9}, 0},
        HighlightCase{"ColumnBackToStream",
                      Join({MarkStream, {CtrlK, 'n', CtrlK, Ctrl('N')}}),
                      false,
                      {2, 5},
                      {4, 9},
                      0},
        HighlightCase{"StreamScrolledSideways", MarkWide, false, {2, 10}, {4, 100}, 20},
        HighlightCase{
            "ColumnScrolledSideways", Join({MarkWide, {CtrlK, 'N'}}), true, {2, 10}, {4, 100}, 20},
        // Marked while scrolled, looked at from column 1: the end lies right
        // of the window, so the rows run to the edge.
        HighlightCase{
            "EndRightOfWindow", Join({MarkWide, Go({5, 1})}), false, {2, 10}, {4, 100}, 0},
        HighlightCase{"ColumnEndRightOfWindow",
                      Join({MarkWide, {CtrlK, 'N'}, Go({5, 1})}),
                      true,
                      {2, 10},
                      {4, 100},
                      0},
        // A block wholly right of the window shows nothing.
        HighlightCase{"BlockRightOfWindow",
                      Join({Go({3, 85}), {CtrlK, 'B'}, Go({3, 95}), {CtrlK, 'K'}, Go({1, 1})}),
                      false,
                      {3, 85},
                      {3, 95},
                      0},
        // Scrolled so far that the block's begin is left of the window.
        HighlightCase{"BeginLeftOfWindow",
                      Join({Go({3, 20}), {CtrlK, 'B'}, Go({3, 110}), {CtrlK, 'K'}, Go({3, 130})}),
                      false,
                      {3, 20},
                      {3, 110},
                      50},
        HighlightCase{"MarkLine", Join({Go({3, 7}), {CtrlK, 'L'}}), false, {3, 1}, {4, 1}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BlockMarks, OneMarkShowsNothingAndHideForgets) {
  for (const Keys& keys :
       {Join({Go({2, 5}), {CtrlK, 'B'}, Go({3, 5})}), Join({MarkStream, {CtrlK, 'H'}}),
        Join({MarkStream, {CtrlK, Ctrl('H')}})}) {
    EditorHarness h(FileOf(WideText()));
    Feed(h, keys);
    ASSERT_EQ(h.Run(), -1);
    EXPECT_EQ(BlockCells(h), ExpectedCells({1, 1}, {1, 1}, false, 0, 6));
  }
  // After ^KH a block command asks for the block again.
  EditorHarness h(FileOf(WideText()));
  Feed(h, Join({MarkStream, {CtrlK, 'h', CtrlK, 'Y'}}));
  ASSERT_EQ(h.Run(), -1);
  EXPECT_EQ(h.Row(1).substr(0, 24), "  Blockanfang <RETURN>  ");
  EXPECT_EQ(h.Lines(), WideText());
}

TEST(BlockMarks, TypingAfterOneMarkDropsIt) {
  EditorHarness h(FileOf({"abcdefgh", "ijkl"}));
  // ^KB, then a typed character drops the single mark; ^KK alone then
  // makes no block, so ^KY asks for one.
  Feed(h, Join({Go({1, 3}), {CtrlK, 'B', 'x'}, Go({2, 3}), {CtrlK, 'K', CtrlK, 'Y'}}));
  ASSERT_EQ(h.Run(), -1);
  EXPECT_EQ(h.Row(1).substr(0, 22), "  Blockanfang <RETURN>");
}

// ^KT and ^KL mark; ^KY then shows what was marked.
struct MarkCase {
  const char* name;
  Lines text;
  Keys keys;
  Lines expected;
  Pos cursor;
};

void PrintTo(const MarkCase& c, std::ostream* out) { *out << c.name; }

class MarkAndDelete : public ::testing::TestWithParam<MarkCase> {};

TEST_P(MarkAndDelete, MarksWhatTheCommandSays) {
  const MarkCase& c = GetParam();
  EditorHarness h(FileOf(c.text));
  Feed(h, c.keys);
  ASSERT_EQ(h.Run(), -1);
  EXPECT_EQ(h.Lines(), c.expected);
  EXPECT_EQ(h.EditSession().LineNo, c.cursor.line);
  EXPECT_EQ(h.EditSession().CursorCol, c.cursor.col);
  // The block is gone, or there was none: either way no prompt is waiting.
  EXPECT_NE(h.Row(1).substr(0, 13), "  Blockanfang");
}

const Keys DeleteIt = {CtrlK, 'Y'};

INSTANTIATE_TEST_SUITE_P(
    Blocks, MarkAndDelete,
    ::testing::Values(MarkCase{"WordUnderCursor",
                               {"one two three"},
                               Join({Go({1, 6}), {CtrlK, 'T'}, DeleteIt}),
                               {"one  three"},
                               {1, 5}},
                      MarkCase{"WordAfterBlank",
                               {"one two three"},
                               Join({Go({1, 4}), {CtrlK, 't'}, DeleteIt}),
                               {"one  three"},
                               {1, 4}},
                      MarkCase{"WordAtLineStart",
                               {"one two"},
                               Join({Go({1, 1}), {CtrlK, Ctrl('T')}, DeleteIt}),
                               {" two"},
                               {1, 1}},
                      // On two blanks the block is empty: ^KY does nothing and, both
                      // marks being set, asks for nothing.
                      MarkCase{"TwoBlanksMarkNothing",
                               {"one  two"},
                               Join({Go({1, 4}), {CtrlK, 'T'}, DeleteIt}),
                               {"one  two"},
                               {1, 4}},
                      // Beyond the end of the line: the last word of the line (the blank
                      // left at the end goes when the line is stored).
                      MarkCase{"BeyondLineEndMarksLastWord",
                               {"one two"},
                               Join({Go({1, 12}), {CtrlK, 'T'}, DeleteIt}),
                               {"one"},
                               {1, 12}},
                      MarkCase{"JustAfterLastWord",
                               {"one two"},
                               Join({Go({1, 8}), {CtrlK, 'T'}, DeleteIt}),
                               {"one"},
                               {1, 5}},
                      MarkCase{"BeyondLineEndAfterPunctuation",
                               {"one two."},
                               Join({Go({1, 12}), {CtrlK, 'T'}, DeleteIt}),
                               {"one two."},
                               {1, 12}},
                      MarkCase{"LineWithItsEnd",
                               {"one", "two", "three"},
                               Join({Go({2, 3}), {CtrlK, 'L'}, DeleteIt}),
                               {"one", "three"},
                               {2, 1}},
                      // On the last line ^KL cannot go down: an empty block.
                      MarkCase{"LineOnLastLineMarksNothing",
                               {"one", "two"},
                               Join({Go({2, 2}), {CtrlK, 'L'}, DeleteIt}),
                               {"one", "two"},
                               {2, 1}},
                      MarkCase{"LineSwitchesColumnFormOff",
                               {"one", "two", "three"},
                               Join({{CtrlK, 'N'}, Go({1, 2}), {CtrlK, 'L'}, DeleteIt}),
                               {"two", "three"},
                               {1, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Keys after ^K that end the command loop.

TEST(BlockPrefix, EscEndsTheRunAndTheShellQuits) {
  for (std::uint16_t key : {Esc, std::uint16_t{'D'}}) {
    EditorHarness h("text");
    h.Key(CtrlK).Key(key);
    EXPECT_EQ(h.Run(), 0) << key;
    EXPECT_TRUE(h.Ended());
    EXPECT_EQ(LastDeliveredKey(), key & 0xFF);
  }
}

TEST(BlockPrefix, LessThanSavesLikeF2) {
  EditorHarness h("text");
  h.Text("new ").Key(CtrlK).Key('<');
  EXPECT_EQ(h.Run(), -1);
  EXPECT_EQ(h.FileBytes(), "new text");
  EXPECT_FALSE(h.EditSession().Text.ModifiedFlag);
}

TEST(BlockPrefix, OtherKeysEndTheRunAndForgetTheBlock) {
  for (std::uint16_t key :
       {std::uint16_t{'d'}, Ctrl('D'), std::uint16_t{'q'}, Ctrl('Q'), std::uint16_t{'x'}}) {
    EditorHarness h(FileOf(WideText()));
    Feed(h, Join({MarkStream, {CtrlK, key}}));
    EXPECT_EQ(h.Run(), -1);
    EXPECT_FALSE(h.Ended());
    EXPECT_EQ(BlockCells(h), ExpectedCells({1, 1}, {1, 1}, false, 0, 6)) << key;
    EXPECT_EQ(h.Row(1).substr(0, 2), "  ");
  }
}

TEST(BlockPrefix, KeyWithoutCharacterCodeLeavesItsScanCode) {
  // F1 after ^K ends the run with the exit key 0; its scan code (59, ";") is the
  // first key of the next run and is typed.
  EditorHarness h("text");
  h.Key(CtrlK).Key(pc::keys::F1);
  EXPECT_EQ(h.Run(), -1);
  EXPECT_EQ(h.Lines(), (Lines{";text"}));
}

TEST(BlockPrefix, IndicatorWhileWaiting) {
  EditorHarness h("text");
  h.Key(CtrlK);
  EXPECT_EQ(h.Run(), -1);
  EXPECT_EQ(h.Row(1).substr(0, 2), "^K");
  EXPECT_EQ(h.Attr(1, 1), h.EditSession().Colors.Status);
}

// ---------------------------------------------------------------------------
// Picking positions.

TEST(BlockPicks, PromptsThenDeletes) {
  EditorHarness h(FileOf({"0123456789", "abcdefghij"}));
  std::string first, second;
  Feed(h, Join({Go({1, 3}), {CtrlK, 'Y', PauseKey}}));
  h.machine().Call([&] { first = h.Row(1); });
  Feed(h, {Right, Right, Enter, Down, PauseKey});
  h.machine().Call([&] { second = h.Row(1); });
  Feed(h, {Enter});
  ASSERT_EQ(h.Run(), -1);
  EXPECT_EQ(first, "  Blockanfang <RETURN>" + std::string(58, ' '));
  EXPECT_EQ(second.substr(0, 22), "  Blockende <RETURN>  ");
  for (int col = 1; col <= 80; ++col) ASSERT_EQ(h.Attr(col, 1), h.EditSession().Colors.Status);
  // From (1,5) to (2,5): the block is gone and the cursor on its start.
  EXPECT_EQ(h.Lines(), (Lines{"0123efghij"}));
  EXPECT_EQ(h.EditSession().LineNo, 1);
  EXPECT_EQ(h.EditSession().CursorCol, 5);
  EXPECT_EQ(h.Row(1).substr(0, 7), "   Line");
}

TEST(BlockPicks, CopyAsksForTheTargetToo) {
  EditorHarness h(FileOf({"0123456789", "abcdefghij"}));
  std::string third;
  Feed(h, Join({Go({1, 1}), {CtrlK, 'C', Right, Enter, Right, Right, Enter, Down, PauseKey}}));
  h.machine().Call([&] { third = h.Row(1); });
  Feed(h, {Enter});
  ASSERT_EQ(h.Run(), -1);
  EXPECT_EQ(third.substr(0, 26), "  Neue Position <RETURN>  ");
  EXPECT_EQ(h.Lines(), (Lines{"0123456789", "abc12defghij"}));
  // The copy is the new block.
  EXPECT_EQ(BlockCells(h), ExpectedCells({2, 4}, {2, 6}, false, 0, 2));
}

TEST(BlockPicks, CtrlUCancelsAndEarlierPicksRemain) {
  EditorHarness h(FileOf({"0123456789", "abcdefghij"}));
  // The begin is picked, the end cancelled: nothing is deleted. Esc is
  // ignored while picking. ^KK then completes the block the pick began.
  Feed(h, Join({Go({1, 3}), {CtrlK, 'Y', Enter, Esc, Down, CtrlU}, {CtrlK, 'K'}}));
  ASSERT_EQ(h.Run(), -1);
  EXPECT_EQ(h.Lines(), (Lines{"0123456789", "abcdefghij"}));
  EXPECT_EQ(BlockCells(h), ExpectedCells({1, 3}, {2, 3}, false, 0, 2));
  EXPECT_EQ(h.Row(1).substr(0, 7), "   Line");
}

TEST(BlockPicks, QuickMovesWorkQuickEditsDoNot) {
  EditorHarness h(FileOf({"0123456789", "abcdefghij", "ABCDEFGHIJ"}));
  // ^Q C goes to the end of the text, ^Q S to the line start; ^Q Y (cut
  // the line) is refused while picking.
  Feed(h,
       Join({Go({1, 4}), {CtrlK, 'Y', Enter, CtrlQ, 'Y', CtrlQ, 'C', CtrlQ, 's', Right, Enter}}));
  ASSERT_EQ(h.Run(), -1);
  EXPECT_EQ(h.Lines(), (Lines{"012BCDEFGHIJ"}));
  EXPECT_TRUE(h.EditSession().QuickEditAllowed);
}

TEST(BlockPicks, QuickPrefixLeftWithEscDoesNotEndTheRun) {
  // The end mark completes the block and repaints the window, which clears
  // the Esc left by ^Q: the pass goes on.
  EditorHarness h(FileOf({"0123456789"}));
  Feed(h, Join({Go({1, 2}), {CtrlK, 'Y', Enter, CtrlQ, Esc, Right, Right, Enter}}));
  EXPECT_EQ(h.Run(), -1);
  EXPECT_FALSE(h.Ended());
  EXPECT_EQ(h.Lines(), (Lines{"03456789"}));
}

// ^Q Esc in a pick ends the editing pass once the block command is done,
// unless the window has been repainted since; the new pass starts without
// marks.
TEST(BlockPicks, QuickPrefixLeftWithEscThenCancelEndsThePass) {
  EditorHarness h(FileOf({"abc", "def", "ghi"}));
  Feed(h, {CtrlK, 'C', Enter, Right, Right, Enter, CtrlQ, Esc, CtrlU, CtrlK, 'W'});
  EXPECT_EQ(h.Run(), -1);
  EXPECT_FALSE(h.Ended());
  EXPECT_EQ(h.Lines(), (Lines{"abc", "def", "ghi"}));
  // The marks of the picks are gone: ^KW asks for the block again.
  EXPECT_EQ(h.Row(1).substr(0, 22), "  Blockanfang <RETURN>") << h.Dump();
}

TEST(BlockPicks, QuickPrefixLeftWithEscForgetsTheBeginPicked) {
  EditorHarness h(FileOf({"abcdef"}));
  Feed(h, {CtrlK, 'B', CtrlK, 'W', CtrlQ, Esc, Right, Enter, Right, CtrlU, CtrlK, 'K'});
  EXPECT_EQ(h.Run(), -1);
  EXPECT_FALSE(h.Ended());
  // Only the end mark is set: nothing is highlighted.
  EXPECT_EQ(BlockCells(h), ExpectedCells({1, 1}, {1, 1}, false, 0, 1)) << h.Dump();
  EXPECT_EQ(h.EditSession().CursorCol, 3);
}

TEST(BlockPicks, PickKeepsTheCursorInView) {
  // The pick keeps the cursor column in view as the loop does: a pick far
  // right scrolls the window.
  EditorHarness h(FileOf({std::string(150, 'w')}));
  Feed(h, {CtrlK, 'W'});
  for (int i = 0; i < 99; ++i) h.Key(Right);
  ASSERT_EQ(h.Run(), -1);
  EXPECT_EQ(h.EditSession().CursorCol, 100);
  EXPECT_EQ(h.CursorCol(), 80);
  EXPECT_EQ(h.Row(1).substr(0, 22), "  Blockanfang <RETURN>");
}

// ---------------------------------------------------------------------------
// The block model on the EditState.

struct ModelCase {
  bool column;
  Pos begin, end;
  bool valid;
  Pos cursor;
  bool inside;
};

void PrintTo(const ModelCase& c, std::ostream* out) {
  *out << (c.column ? "column " : "stream ") << c.begin << " to " << c.end << " cursor " << c.cursor;
}

class BlockModel : public ::testing::TestWithParam<ModelCase> {};

TEST_P(BlockModel, ValidityAndInside) {
  const ModelCase& c = GetParam();
  Session session;
  session.CursorCol = c.cursor.col;
  session.LineNo = c.cursor.line;
  EditState s{session};
  session.ColumnMode = c.column;
  s.BlockBegin = {nullptr, c.begin.col, c.begin.line, true};
  s.BlockEnd = {nullptr, c.end.col, c.end.line, true};
  EXPECT_EQ(BlockValid(s), c.valid);
  EXPECT_EQ(CursorInBlock(s), c.inside);
  s.BlockEnd.Set = false;
  EXPECT_FALSE(BlockValid(s));
}

INSTANTIATE_TEST_SUITE_P(Blocks, BlockModel,
                         ::testing::Values(
                             // Stream.
                             ModelCase{false, {2, 5}, {2, 9}, true, {2, 5}, true},
                             ModelCase{false, {2, 5}, {2, 9}, true, {2, 9}, false},
                             ModelCase{false, {2, 5}, {2, 9}, true, {2, 4}, false},
                             ModelCase{false, {2, 5}, {2, 5}, false, {2, 5}, false},
                             ModelCase{false, {2, 5}, {4, 2}, true, {3, 200}, true},
                             ModelCase{false, {2, 5}, {4, 2}, true, {2, 100}, true},
                             ModelCase{false, {2, 5}, {4, 2}, true, {4, 1}, true},
                             ModelCase{false, {2, 5}, {4, 2}, true, {4, 2}, false},
                             ModelCase{false, {2, 5}, {4, 2}, true, {1, 7}, false},
                             ModelCase{false, {4, 1}, {2, 5}, false, {3, 1}, false},
                             // Column: valid over several lines whatever the columns.
                             ModelCase{true, {10, 5}, {20, 5}, true, {15, 5}, false},
                             ModelCase{true, {10, 9}, {20, 5}, true, {15, 7}, false},
                             ModelCase{true, {2, 5}, {4, 9}, true, {3, 5}, true},
                             ModelCase{true, {2, 5}, {4, 9}, true, {3, 9}, false},
                             ModelCase{true, {2, 5}, {4, 9}, true, {3, 4}, false},
                             ModelCase{true, {2, 5}, {4, 9}, true, {4, 8}, true},
                             ModelCase{true, {2, 5}, {2, 5}, false, {2, 5}, false},
                             ModelCase{true, {20, 5}, {10, 9}, false, {15, 6}, false}),
                         ByPrintedCase{});

}  // namespace
