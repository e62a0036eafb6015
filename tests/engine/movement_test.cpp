// Cursor movement through the whole editor: line, page and scroll moves land
// on the right line, text row and top line of the view; word moves stop at
// the right columns, with the code page 437 letters counted as letters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "shell/shell.h"
#include "test_script.h"

namespace {

using namespace pc::keys;

constexpr std::uint16_t CtrlA = Ctrl('A'), CtrlF = Ctrl('F'), CtrlW = Ctrl('W'), CtrlZ = Ctrl('Z'),
                        CtrlD = Ctrl('D');

// Where the view must stand afterwards: the line, its text row, the line
// shown on the top text row (0: blank), and the text row from which on the
// rows are blank (0: none).
struct ViewCase {
  const char* name;
  int lines;
  Keys keys;
  int lineNo;
  int row;
  int topLine;
  int firstBlankRow = 0;
};

void PrintTo(const ViewCase& c, std::ostream* out) { *out << c.name; }

class PageAndScroll : public ::testing::TestWithParam<ViewCase> {};

TEST_P(PageAndScroll, LandsOnLineRowAndView) {
  const ViewCase& c = GetParam();
  EditorHarness h(NumberedText(c.lines));
  Feed(h, c.keys);
  ASSERT_EQ(h.Run(), -1);
  EXPECT_EQ(h.EditSession().LineNo, c.lineNo) << h.Dump();
  EXPECT_EQ(h.EditSession().CursorRow, c.row) << h.Dump();
  EXPECT_EQ(h.EditSession().CursorCol, 1);
  // Text row r is screen row r + 1 (the status row is on top).
  EXPECT_EQ(h.CursorRow(), c.row + 1);
  EXPECT_EQ(h.CursorCol(), 1);
  EXPECT_EQ(h.Row(2).substr(0, 4), Label(c.topLine)) << h.Dump();
  // Every text row shows the line that belongs to it, or a blank row
  // past the end of the text.
  for (int r = 1; r <= 23; ++r) {
    const int line = c.topLine + r - 1;
    const std::string expected = line <= c.lines ? Label(line) : "    ";
    EXPECT_EQ(h.Row(r + 1).substr(0, 4), expected) << "text row " << r << "\n" << h.Dump();
  }
  if (c.firstBlankRow != 0) {
    EXPECT_EQ(h.Row(c.firstBlankRow + 1), std::string(80, ' '));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Movement, PageAndScroll,
    ::testing::Values(
        // A one-line text: nothing moves.
        ViewCase{"OneLineNothingMoves", 1, {Up, Down, PgUp, PgDn, CtrlZ, CtrlW}, 1, 1, 1, 2},
        // Down from the lowest cursor row scrolls by one line; the row below
        // the cursor still shows the following line.
        ViewCase{"DownWithinWindow", 30, Repeat(Down, 21), 22, 22, 1},
        ViewCase{"DownFromLowestRowScrolls", 30, Repeat(Down, 22), 23, 22, 2},
        ViewCase{"DownTwiceFromLowestRow", 30, Repeat(Down, 23), 24, 22, 3},
        ViewCase{"UpFromTopRowScrolls", 30, Join({Repeat(Down, 23), Repeat(Up, 22)}), 2, 1, 2},
        ViewCase{"UpAtFirstLine", 30, {Up}, 1, 1, 1},
        // A page down goes forward 22 lines; reaching the last line puts it
        // on the top row.
        ViewCase{"PageDownFullStep", 30, {PgDn}, 23, 1, 23},
        ViewCase{"PageDownToLastLine", 30, {PgDn, PgDn}, 30, 1, 30, 2},
        ViewCase{"PageDownKeepsRow", 60, Join({Repeat(Down, 4), {PgDn}}), 27, 5, 23},
        ViewCase{"PageDownFullStepOntoLastLine", 23, {PgDn}, 23, 1, 23, 2},
        ViewCase{"PageDownOnLastLineOnlyRepaints", 5, Join({Repeat(Down, 4), {PgDn}}), 5, 5, 1, 6},
        // A page up goes back 21 lines, not before line 1.
        ViewCase{"PageUpFromLine50Row10", 60, Join({Repeat(Down, 49), Repeat(CtrlZ, 12), {PgUp}}),
                 29, 10, 20},
        ViewCase{"PageUpFromLine15Row10", 60, Join({Repeat(Down, 14), Repeat(CtrlZ, 5), {PgUp}}), 1,
                 1, 1},
        ViewCase{"PageUpFromLine22", 60, Join({Repeat(Down, 21), {PgUp}}), 1, 1, 1},
        // ^Z: the view moves towards the end; on row 1 the cursor moves with
        // it, lower down it keeps its line.
        ViewCase{"ScrollUpOnRow1MovesCursor", 30, {CtrlZ}, 2, 1, 2},
        ViewCase{"ScrollUpOnRow5KeepsLine", 30, Join({Repeat(Down, 4), {CtrlZ}}), 5, 4, 2},
        ViewCase{"ScrollUpOnLastLineDoesNothing", 5, Join({Repeat(Down, 4), {CtrlZ}}), 5, 5, 1, 6},
        // ^W: the view moves towards the start.
        ViewCase{"ScrollDownAtTextStart", 30, Join({Repeat(Down, 3), {CtrlW}}), 4, 4, 1},
        ViewCase{"ScrollDownKeepsLine", 30, {CtrlZ, CtrlZ, CtrlW}, 3, 2, 2},
        ViewCase{"ScrollDownOnLowestRowMovesCursor", 30,
                 Join({Repeat(Down, 21), {CtrlZ, Down, CtrlW}}), 22, 22, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Movement, VerticalMovesKeepTheColumnBeyondTheLineEnd) {
  EditorHarness h(std::string(60, 'a') + "\r\nshort line");
  Feed(h, Repeat(CtrlD, 39));
  h.Key(Down);
  ASSERT_EQ(h.Run(), -1);
  EXPECT_EQ(h.EditSession().LineNo, 2);
  EXPECT_EQ(h.EditSession().CursorCol, 40);
  EXPECT_EQ(h.CursorCol(), 40);
  EXPECT_EQ(h.Lines()[1], "short line");
}

TEST(Movement, LeavingALineDropsItsTrailingBlanksOnly) {
  EditorHarness h("abc   \r\ndef");
  h.Key(Down);
  ASSERT_EQ(h.Run(), -1);
  EXPECT_EQ(h.Lines(), (std::vector<std::string>{"abc", "def"}));
  EXPECT_FALSE(h.EditSession().Text.ModifiedFlag);
}

// Word moves: the text, the keys, the line and column where they end.
struct WordCase {
  const char* name;
  std::string text;
  Keys keys;
  int lineNo;
  int col;
};

void PrintTo(const WordCase& c, std::ostream* out) { *out << c.name; }

class WordMoves : public ::testing::TestWithParam<WordCase> {};

TEST_P(WordMoves, EndAtTheRightColumn) {
  const WordCase& c = GetParam();
  EditorHarness h(c.text);
  Feed(h, c.keys);
  ASSERT_EQ(h.Run(), -1);
  EXPECT_EQ(h.EditSession().LineNo, c.lineNo);
  EXPECT_EQ(h.EditSession().CursorCol, c.col);
  EXPECT_FALSE(h.EditSession().Text.ModifiedFlag);
}

INSTANTIATE_TEST_SUITE_P(
    Movement, WordMoves,
    ::testing::Values(
        WordCase{"RightToNextWord", "abc  def\r\nghi", {CtrlF}, 1, 6},
        WordCase{"RightPastLineEnd", "abc  def\r\nghi", {CtrlF, CtrlF}, 1, 9},
        WordCase{"RightToNextLineWord", "abc  def\r\nghi", {CtrlF, CtrlF, CtrlF}, 2, 1},
        WordCase{"RightToFirstWordOfNextLine", "abc  def\r\n  , ghi", {CtrlF, CtrlF, CtrlF}, 2, 5},
        WordCase{"RightOverEmptyLine", "abc\r\n\r\nx", {CtrlF, CtrlF}, 2, 1},
        WordCase{"RightAtEndOfLastLine", "abc  def", {CtrlF, CtrlF, CtrlF}, 1, 9},
        WordCase{"RightFromBeyondTheEnd", "ab\r\ncd", Join({Repeat(CtrlD, 9), {CtrlF}}), 2, 1},
        WordCase{"LeftFromWordStart", "abc  def", Join({Repeat(CtrlD, 5), {CtrlA}}), 1, 1},
        WordCase{"LeftFromInsideWord", "abc  def", Join({Repeat(CtrlD, 7), {CtrlA}}), 1, 6},
        WordCase{"LeftFromFarBeyondTheEnd", "abc  def", Join({Repeat(CtrlD, 30), {CtrlA}}), 1, 6},
        WordCase{"LeftToEndOfPreviousLine", "one\r\ntwo x\r\nthree", {Down, Down, CtrlA}, 2, 6},
        WordCase{"LeftOverSeparatorsOnly", "one\r\n  ,;", {Down, End, CtrlA}, 1, 4},
        WordCase{"LeftAtTextStart", "  abc", {CtrlA}, 1, 1},
        WordCase{"LeftOverSeparatorsAtTextStart", "  abc", {CtrlD, CtrlD, CtrlA}, 1, 1},
        // Letters of code page 437: ß (225) is part of "Straße".
        WordCase{"SharpSIsALetter",
                 "Stra\xe1"
                 "e ist",
                 {CtrlF},
                 1,
                 8},
        // é (130) and the underscore are separators.
        WordCase{"EAcuteIsASeparator", "caf\x82x", {CtrlF}, 1, 5},
        WordCase{"UnderscoreIsASeparator", "a_b", {CtrlF}, 1, 3},
        // A line of 255 characters: the cursor can stand at column 256.
        WordCase{"RightOverFullLine", std::string(255, 'w') + "\r\nx", {CtrlF}, 1, 256},
        WordCase{"LeftToEndOfFullLine", std::string(255, 'w') + "\r\nx", {Down, CtrlA}, 1, 256}),
    [](const auto& info) { return std::string(info.param.name); });

// The seven letters ü ä Ä ö Ö Ü ß (code page 437) belong to words, the
// other accented letters do not: "x?y z" is one word and a word when ? is a
// letter, three pieces otherwise. Typed here byte by byte, as the terminal
// delivers them after decoding UTF-8.
TEST(Movement, CodePageLettersBelongToWords) {
  struct Letter {
    std::uint8_t byte;
    bool isLetter;
  };
  const Letter letters[] = {{129, true},  {132, true},  {142, true},  {148, true},
                            {153, true},  {154, true},  {225, true},  {130, false},
                            {160, false}, {164, false}, {128, false}, {226, false}};
  for (const Letter& letter : letters) {
    EditorHarness h;
    h.Text(std::string("x") + static_cast<char>(letter.byte) + "y z");
    h.Key(Home).Key(CtrlF);
    ASSERT_EQ(h.Run(), -1);
    ASSERT_EQ(h.Lines().at(0), std::string("x") + static_cast<char>(letter.byte) + "y z");
    EXPECT_EQ(h.EditSession().CursorCol, letter.isLetter ? 5 : 3) << "byte " << int(letter.byte);
  }
}

// Beyond the end of the line a word move sees only the line, not what a
// cut removed from it.
TEST(Movement, WordLeftFromBeyondACutLineEnd) {
  EditorHarness h("abc defgh");
  Feed(h, Join({Repeat(CtrlD, 4), {Ctrl('Q'), 'Y'}, Repeat(CtrlD, 10), {CtrlA}}));
  ASSERT_EQ(h.Run(), -1);
  EXPECT_EQ(h.Lines().at(0), "abc");
  EXPECT_EQ(h.EditSession().CursorCol, 1);
}

TEST(Movement, WordRightOntoFullLineScrollsTheViewSideways) {
  EditorHarness h(std::string(255, 'w') + "\r\nx");
  h.Key(CtrlF);
  ASSERT_EQ(h.Run(), -1);
  EXPECT_EQ(h.EditSession().CursorCol, 256);
  // Column 256 is shown in the last window column.
  EXPECT_EQ(h.CursorCol(), 80);
  EXPECT_EQ(h.Row(2), std::string(79, 'w') + ' ');
}

}  // namespace
