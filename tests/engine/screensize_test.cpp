// Screens of other sizes than 80 x 25: the layout at each size (status
// row, text rows, help line in the bottom row), the page moves and the
// sideways scrolling that follow the window, the quit dialog on the
// smallest screen, and a change of size while the editor waits in each of
// its states.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "console/headless.h"
#include "console/platform.h"
#include "engine/linelist.h"
#include "harness.h"
#include "shell/shell.h"

namespace {

using namespace pc::keys;

const std::string HelpLine = std::string("F2: SAVE  F10, ESC: QUIT   ") + Banner;
const std::string StatusStart = "   Line 1    Col 1   Insert    Indent";
constexpr std::uint8_t TextAttr = 0x1B, StatusAttr = 0x30, HelpAttr = 0x30, BlockAttr = 0x71;

std::string PadTo(std::string text, int width) {
  text.resize(static_cast<std::size_t>(width), ' ');
  return text;
}

// The start of the status row with line number `n`.
std::string LineLabel(int n) { return "   Line " + PadTo(std::to_string(n), 5); }

// "line 1" to "line n", CR LF between them.
std::string NumberedLines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) {
    if (i > 1) text += "\r\n";
    text += "line " + std::to_string(i);
  }
  return text;
}

// The whole screen laid out for `rows` x `columns` with line `top` of a
// numbered text on the first text row.
void ExpectEditorScreen(EditorHarness& h, int rows, int columns, int top = 1) {
  ASSERT_EQ(pc::ScreenRows(), rows);
  ASSERT_EQ(pc::ScreenColumns(), columns);
  const std::string dump = h.Dump();
  for (int col = 1; col <= columns; ++col) {
    ASSERT_EQ(h.Attr(col, 1), StatusAttr) << "status column " << col << "\n" << dump;
    ASSERT_EQ(h.Attr(col, rows), HelpAttr) << "help column " << col << "\n" << dump;
  }
  EXPECT_EQ(h.Row(rows), PadTo(HelpLine, columns)) << dump;
  for (int row = 2; row < rows; ++row) {
    ASSERT_EQ(h.Row(row), PadTo("line " + std::to_string(top + row - 2), columns))
        << "row " << row << "\n" << dump;
    for (int col = 1; col <= columns; ++col) ASSERT_EQ(h.Attr(col, row), TextAttr);
  }
}

struct SizeCase {
  const char* name;
  int rows, columns;
};

void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.name; }

class LayoutTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(LayoutTest, StatusRowTextRowsAndHelpLineFillTheScreen) {
  const SizeCase c = GetParam();
  EditorHarness h(NumberedLines(300), true, {.rows = c.rows, .columns = c.columns});
  ASSERT_EQ(h.Run(), -1);
  EXPECT_EQ(h.Row(1), PadTo(StatusStart, c.columns));
  ExpectEditorScreen(h, c.rows, c.columns);
  EXPECT_EQ(h.CursorCol(), 1);
  EXPECT_EQ(h.CursorRow(), 2);
}

INSTANTIATE_TEST_SUITE_P(Sizes, LayoutTest,
                         ::testing::Values(SizeCase{"Smallest13x80", 13, 80},
                                           SizeCase{"Rows24", 24, 80}, SizeCase{"Rows25", 25, 80},
                                           SizeCase{"Rows30x100", 30, 100},
                                           SizeCase{"Rows43x132", 43, 132},
                                           SizeCase{"Rows50x200", 50, 200},
                                           SizeCase{"Rows60x255", 60, 255},
                                           SizeCase{"Rows20x80", 20, 80}),
                         [](const auto& info) { return std::string(info.param.name); });

// The page moves are the window height less 2 and less 1, as 21 and 22 on
// the 25-row screen; ^Q X goes to the lowest cursor row.
struct PageCase {
  const char* name;
  int rows;
  std::int32_t pageDown, pageUpBack;  // lines moved
};

void PrintTo(const PageCase& c, std::ostream* out) { *out << c.name; }

class PageMoveTest : public ::testing::TestWithParam<PageCase> {};

TEST_P(PageMoveTest, PageStepsFollowTheWindowHeight) {
  const PageCase c = GetParam();
  EditorHarness h(NumberedLines(300), true, {.rows = c.rows});
  // Down to line 100, page down, then page up: the cursor keeps its row.
  for (int i = 1; i < 100; ++i) h.Key(Down);
  h.Key(PgDn).Pause();
  h.machine().Call([&] {
    EXPECT_EQ(h.Row(1).substr(0, 13), LineLabel(100 + c.pageDown));
  });
  h.Key(PgUp).Pause();
  h.machine().Call([&] {
    EXPECT_EQ(h.Row(1).substr(0, 13), LineLabel(100 + c.pageDown - c.pageUpBack));
  });
  // ^Q X: the lowest row the cursor may take, one above the window's last.
  h.Key(Ctrl('Q')).Key('X').Pause();
  h.machine().Call([&] { EXPECT_EQ(h.CursorRow(), c.rows - 2) << h.Dump(); });
  ASSERT_EQ(h.Run(), -1);
}

INSTANTIATE_TEST_SUITE_P(Heights, PageMoveTest,
                         ::testing::Values(PageCase{"Rows24", 24, 21, 20},
                                           PageCase{"Rows25", 25, 22, 21},
                                           PageCase{"Rows30", 30, 27, 26},
                                           PageCase{"Rows43", 43, 40, 39},
                                           PageCase{"Rows60", 60, 57, 56}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScreenSize, SidewaysScrollingUsesTheWindowWidth) {
  std::string longLine;
  for (int i = 0; i < 150; ++i) longLine += static_cast<char>('a' + i % 26);
  EditorHarness h(longLine + "\r\nshort", true, {.rows = 25, .columns = 100});
  // Column 100 is the last one the window shows: no scrolling yet.
  for (int i = 1; i < 100; ++i) h.Key(Right);
  h.Pause();
  h.machine().Call([&] {
    EXPECT_EQ(h.Row(2), longLine.substr(0, 100));
    EXPECT_EQ(h.CursorCol(), 100);
  });
  // One further: the window moves by one column.
  h.Key(Right).Pause();
  h.machine().Call([&] {
    EXPECT_EQ(h.Row(2), longLine.substr(1, 100));
    EXPECT_EQ(h.CursorCol(), 100);
  });
  // The end of the line, column 151: columns 52 to 151.
  h.Key(End).Pause();
  h.machine().Call([&] {
    EXPECT_EQ(h.Row(2), PadTo(longLine.substr(51), 100));
    EXPECT_EQ(h.CursorCol(), 100);
  });
  h.Key(Home).Pause();
  h.machine().Call([&] {
    EXPECT_EQ(h.Row(2), longLine.substr(0, 100));
    EXPECT_EQ(h.CursorCol(), 1);
  });
  ASSERT_EQ(h.Run(), -1);
}

TEST(ScreenResize, SidewaysTheWindowFollowsItsNewWidth) {
  std::string longLine;
  for (int i = 0; i < 150; ++i) longLine += static_cast<char>('a' + i % 26);
  EditorHarness h(longLine, true, {.rows = 25});
  // At the end of the line, column 151: columns 72 to 151 are shown.
  h.Key(End).Pause();
  h.machine().Call([&] {
    EXPECT_EQ(h.Row(2), PadTo(longLine.substr(71), 80));
    h.machine().Resize(25, 100);
  });
  h.Pause();
  h.machine().Call([&] {
    // Wider: the window gives back columns at the left; the cursor stays
    // in the last column.
    EXPECT_EQ(h.Row(2), PadTo(longLine.substr(51), 100)) << h.Dump();
    EXPECT_EQ(h.CursorCol(), 100);
    h.machine().Resize(25, 200);
  });
  h.Pause();
  h.machine().Call([&] {
    // Wide enough for the whole line: it is shown from its start.
    EXPECT_EQ(h.Row(2), PadTo(longLine, 200)) << h.Dump();
    EXPECT_EQ(h.CursorCol(), 151);
    h.machine().Resize(25, 90);
  });
  h.Pause();
  h.machine().Call([&] {
    // Narrower again: the cursor in the last column.
    EXPECT_EQ(h.Row(2), PadTo(longLine.substr(61), 90)) << h.Dump();
    EXPECT_EQ(h.CursorCol(), 90);
  });
  ASSERT_EQ(h.Run(), -1);
}

// A run cut short by an exception (here the script running out) leaves
// no resize handler behind: a later change of size lays nothing out for
// a session whose program has ended.
TEST(ScreenResize, AfterARunCutShortNothingFollowsTheSize) {
  EditorHarness h("text", true, {.rows = 25});
  h.Key('x');
  ASSERT_EQ(h.Run(), -1);
  ASSERT_EQ(h.Row(25).substr(0, HelpLine.size()), HelpLine);
  h.machine().Resize(30, 80);
  pc::FollowDisplaySize();
  EXPECT_NE(h.Row(30).substr(0, HelpLine.size()), HelpLine) << h.Dump();
}

// The quit dialog's question, its frame corner and the help line below it.
void ExpectQuitDialog(EditorHarness& h, int helpRow) {
  EXPECT_EQ(h.Char(10, 6), 0xDA) << h.Dump();
  EXPECT_EQ(h.Char(70, 12), 0xD9) << h.Dump();
  EXPECT_EQ(h.Row(8).substr(28, 26), "File not saved. Do it now?") << h.Dump();
  EXPECT_EQ(h.Row(helpRow).substr(0, HelpLine.size()), HelpLine) << h.Dump();
}

TEST(ScreenSize, QuitDialogFitsTheSmallestScreen) {
  EditorHarness h(NumberedLines(30), true, {.rows = 13});
  h.Text("x").Key(Esc).Pause();
  h.machine().Call([&] { ExpectQuitDialog(h, 13); });
  ASSERT_EQ(h.Run(), -1);
}

// --- A change of size in each state -----------------------------------------

TEST(ScreenResize, WhileEditingTheCursorsLineStaysInTheWindow) {
  EditorHarness h(NumberedLines(100), true, {.rows = 50});
  for (int i = 1; i < 40; ++i) h.Key(Down);
  h.Pause();
  h.machine().Call([&] { h.machine().Resize(25, 80); });
  h.Pause();
  h.machine().Call([&] {
    // Line 40 on the lowest cursor row, 22: line 19 on the top row.
    ExpectEditorScreen(h, 25, 80, 19);
    EXPECT_EQ(h.Row(1).substr(0, 13), LineLabel(40));
    EXPECT_EQ(h.CursorRow(), 23);
    h.machine().Resize(40, 132);
  });
  h.Pause();
  h.machine().Call([&] {
    ExpectEditorScreen(h, 40, 132, 19);
    EXPECT_EQ(h.CursorRow(), 23);
  });
  // The page moves of the new height: 37 lines down.
  h.Key(PgDn).Pause();
  h.machine().Call([&] { EXPECT_EQ(h.Row(1).substr(0, 13), LineLabel(77)); });
  ASSERT_EQ(h.Run(), -1);
  EXPECT_FALSE(h.EditSession().Text.ModifiedFlag);
}

// With a mouse driver the key reads wait in the mouse emulation's loop:
// the new size is taken up there too.
TEST(ScreenResize, WithTheMouseTheWaitTakesTheNewSizeUp) {
  EditorHarness h(NumberedLines(100), true, {.rows = 25, .mouse = true});
  h.machine().Mouse(0, 0, 40);  // a Down key from the mouse
  h.Pause();
  h.machine().Call([&] { h.machine().Resize(40, 100); });
  h.Pause();
  h.machine().Call([&] {
    ExpectEditorScreen(h, 40, 100);
    EXPECT_EQ(h.CursorRow(), 3) << h.Dump();
  });
  ASSERT_EQ(h.Run(), -1);
}

TEST(ScreenResize, TypedTextMarksAndModifiedFlagAreKept) {
  EditorHarness h(NumberedLines(10), true, {.rows = 25});
  // A block from line 2 to line 4, then typing on line 6 (not yet stored).
  h.Key(Down).Key(Ctrl('K')).Key('B').Key(Down).Key(Down).Key(Ctrl('K')).Key('K');
  h.Key(Down).Key(Down).Key(End).Text(" typed").Pause();
  h.machine().Call([&] { h.machine().Resize(30, 120); });
  h.Pause();
  h.machine().Call([&] {
    const std::string dump = h.Dump();
    EXPECT_EQ(h.Row(7), PadTo("line 6 typed", 120)) << dump;
    EXPECT_EQ(h.Attr(1, 3), BlockAttr) << dump;     // line 2
    EXPECT_EQ(h.Attr(6, 4), BlockAttr) << dump;     // line 3
    EXPECT_EQ(h.Attr(1, 5), TextAttr) << dump;      // line 4: the block ends at its start
    EXPECT_EQ(h.Attr(100, 3), BlockAttr) << dump;   // to the new right edge
    EXPECT_EQ(h.CursorCol(), 13);
    EXPECT_EQ(h.CursorRow(), 7);
    h.machine().Resize(13, 80);
  });
  h.Text("!").Pause();
  h.machine().Call([&] { EXPECT_EQ(h.Row(7), PadTo("line 6 typed!", 80)) << h.Dump(); });
  ASSERT_EQ(h.Run(), -1);
  EXPECT_TRUE(h.EditSession().Text.ModifiedFlag);
  EXPECT_EQ(h.Lines()[5], "line 6 typed!");
}

TEST(ScreenResize, InAPromptTheAnswerGoesOn) {
  EditorHarness h(NumberedLines(40), true, {.rows = 25});
  h.Key(Ctrl('Q')).Key('F').Text("line 3").Pause();
  h.machine().Call([&] { h.machine().Resize(43, 100); });
  h.Pause();
  h.machine().Call([&] {
    EXPECT_EQ(h.Row(1), PadTo("Suchen: line 3", 100)) << h.Dump();
    for (int col = 1; col <= 100; ++col) ASSERT_EQ(h.Attr(col, 1), StatusAttr) << col;
    EXPECT_EQ(h.Row(43), PadTo(HelpLine, 100));
    EXPECT_EQ(h.Row(41), PadTo("line 40", 100));
    EXPECT_EQ(h.Row(42), std::string(100, ' '));
    EXPECT_EQ(h.CursorCol(), 15);
    EXPECT_EQ(h.CursorRow(), 1);
  });
  h.Text("3").Key(Enter).Key(Enter).Pause();
  h.machine().Call([&] {
    EXPECT_EQ(h.Row(1).substr(0, 13), LineLabel(33)) << h.Dump();
    EXPECT_EQ(h.CursorCol(), 8);
  });
  ASSERT_EQ(h.Run(), -1);
}

TEST(ScreenResize, InABlockPickThePromptStaysAndTheCursorFollowsTheText) {
  EditorHarness h(NumberedLines(40), true, {.rows = 43});
  for (int i = 1; i < 35; ++i) h.Key(Down);
  h.Key(Ctrl('K')).Key('Y').Pause();
  h.machine().Call([&] { h.machine().Resize(25, 80); });
  h.Pause();
  h.machine().Call([&] {
    EXPECT_EQ(h.Row(1).substr(0, 22), "  Blockanfang <RETURN>") << h.Dump();
    EXPECT_EQ(h.Row(25), PadTo(HelpLine, 80));
    // Line 35 on the lowest cursor row.
    EXPECT_EQ(h.Row(23), PadTo("line 35", 80)) << h.Dump();
    EXPECT_EQ(h.CursorRow(), 23);
    EXPECT_EQ(h.CursorCol(), 1);
  });
  // Begin at line 35, end at line 37: lines 35 and 36 go.
  h.Key(Enter).Key(Down).Key(Down).Key(Enter).Pause();
  ASSERT_EQ(h.Run(), -1);
  const std::vector<std::string> lines = h.Lines();
  ASSERT_EQ(lines.size(), 38u);
  EXPECT_EQ(lines[34], "line 37");
}

TEST(ScreenResize, InAReplaceConfirmationTheQuestionStays) {
  EditorHarness h("one x\r\ntwo x\r\nthree", true, {.rows = 25});
  h.Key(Ctrl('Q')).Key('A').Text("x").Key(Enter).Text("yy").Key(Enter).Key(Enter).Pause();
  h.machine().Call([&] {
    EXPECT_EQ(h.Row(1).substr(0, 16), "Ersetzen (J/N)? ") << h.Dump();
    h.machine().Resize(30, 90);
  });
  h.Pause();
  h.machine().Call([&] {
    EXPECT_EQ(h.Row(1), PadTo("Ersetzen (J/N)? ", 90)) << h.Dump();
    EXPECT_EQ(h.Row(2), PadTo("one x", 90));
    EXPECT_EQ(h.Row(30), PadTo(HelpLine, 90));
  });
  h.Text("J").Pause();
  ASSERT_EQ(h.Run(), -1);
  EXPECT_EQ(h.Lines(), (std::vector<std::string>{"one yy", "two x", "three"}));
}

TEST(ScreenResize, InTheQuitDialogItStaysOverTheNewScreen) {
  EditorHarness h(NumberedLines(60), true, {.rows = 25});
  h.Text("x").Key(Esc).Pause();
  h.machine().Call([&] { h.machine().Resize(50, 132); });
  h.Pause();
  h.machine().Call([&] {
    ExpectQuitDialog(h, 50);
    // The text under and around the dialog, at the new size.
    EXPECT_EQ(h.Row(2), PadTo("xline 1", 132));
    EXPECT_EQ(h.Row(30), PadTo("line 29", 132));
    EXPECT_EQ(h.Row(9).substr(80), std::string(52, ' '));
    h.machine().Resize(13, 80);
  });
  h.Pause();
  h.machine().Call([&] { ExpectQuitDialog(h, 13); });
  // CANCEL: back to the text, laid out for the smallest screen.
  h.Key(Right).Key(Right).Key(Enter).Pause();
  h.machine().Call([&] {
    EXPECT_EQ(h.Row(13), PadTo(HelpLine, 80)) << h.Dump();
    EXPECT_EQ(h.Row(12), PadTo("line 11", 80)) << h.Dump();
    EXPECT_EQ(h.Row(6), PadTo("line 5", 80)) << h.Dump();
  });
  ASSERT_EQ(h.Run(), -1);
  EXPECT_TRUE(h.EditSession().Text.ModifiedFlag);
}

// Random keys that do not depend on the window's size, with random changes
// of size among them: the text is what the keys made, and once the cursor
// is back at the start the screen is the one a run at the final size shows.
TEST(ScreenResize, StormOfResizesEndsAsARunAtTheFinalSize) {
  std::mt19937 random(15);
  const std::vector<std::uint16_t> moves = {Up, Down, Left, Right, Home, End, Enter, Backspace};
  std::vector<std::uint16_t> keys;
  for (int i = 0; i < 2000; ++i) {
    const auto pick = random() % 10;
    keys.push_back(pick < 6 ? static_cast<std::uint16_t>('a' + random() % 26)
                            : moves[random() % moves.size()]);
  }
  const std::string file = NumberedLines(80);
  std::uniform_int_distribution<int> rows(13, 70), columns(80, 255);
  int finalRows = 25, finalColumns = 80;
  std::string stormScreen;
  std::vector<std::string> stormText;
  {
    EditorHarness stormy(file, true, {.rows = 25});
    for (std::size_t i = 0; i < keys.size(); ++i) {
      stormy.Key(keys[i]);
      if (i % 10 == 0) {
        finalRows = rows(random);
        finalColumns = columns(random);
        stormy.Pause();
        stormy.machine().Call(
            [&, r = finalRows, c = finalColumns] { stormy.machine().Resize(r, c); });
      }
    }
    stormy.Key(Ctrl('Q')).Key('R').Pause();
    stormy.machine().Call([&] { stormScreen = stormy.Dump(); });
    ASSERT_EQ(stormy.Run(), -1);
    stormText = stormy.Lines();
  }
  EditorHarness calm(file, true, {.rows = finalRows, .columns = finalColumns});
  for (std::uint16_t key : keys) calm.Key(key);
  calm.Key(Ctrl('Q')).Key('R').Pause();
  std::string calmScreen;
  calm.machine().Call([&] { calmScreen = calm.Dump(); });
  ASSERT_EQ(calm.Run(), -1);
  EXPECT_EQ(stormText, calm.Lines());
  EXPECT_EQ(stormScreen, calmScreen);
}

}  // namespace
