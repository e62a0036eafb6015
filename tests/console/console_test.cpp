// The console: window rules, cursor, output with wrap, scroll, control
// characters and field widths.
#include <gtest/gtest.h>

#include "casename.h"
#include "machine_fixture.h"

namespace {

using pc::ScreenAttr;
using pc::ScreenChar;
using pc::ScreenRowText;

// ScreenRowText is compared as a whole row of 80 columns, so the expected text is filled with
// blanks to that length.
std::string Pad(std::string s) {
  s.resize(80, ' ');
  return s;
}

// The video functions count columns and rows from 0, the console from 1.
int HardwareCol() { return pc::VideoGetCursor().col + 1; }
int HardwareRow() { return pc::VideoGetCursor().row + 1; }

TEST_F(MachineTest, InitConsoleTakesAttributeUnderTheCursorWithoutBlink) {
  // Each cell is a character byte followed by its attribute byte. Row 4, column 9, counted from 0,
  // is cell 329, and the + 1 picks the attribute. Clearing the blink bit 0x80 turns 0x9E into
  // 0x1E.
  pc::ScreenMemory()[(4 * 80 + 9) * 2 + 1] = 0x9E;
  pc::VideoSetCursorPosition(4, 9);
  InitConsole();
  EXPECT_EQ(ConsoleAttr, 0x1E);
  EXPECT_EQ(ConsoleX(), 10);
  EXPECT_EQ(ConsoleY(), 5);
  EXPECT_FALSE(TallScreen);
}

TEST_F(MachineTest, TallScreenFollowsTheRowCount) {
  Start({.rows = 43});
  EXPECT_TRUE(TallScreen);
  EXPECT_EQ(WindowHeight(), 43);
  // The second start shows that the flag is also cleared again, not only set.
  Start({.rows = 25});
  EXPECT_FALSE(TallScreen);
}

struct WindowCase {
  int left, top, right, bottom;
  bool accepted;
};

// This text also becomes the test name through ByPrintedCase: "from (1,1) to (80,25)" turns into
// From1_1To80_25.
void PrintTo(const WindowCase& c, std::ostream* out) {
  *out << "from (" << c.left << "," << c.top << ") to (" << c.right << "," << c.bottom << ")";
}

class SetTextWindowRules : public MachineTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(SetTextWindowRules, AcceptsOnlyWindowsOnTheScreen) {
  const WindowCase& c = GetParam();
  // A known window and cursor to start from: an accepted window sends the cursor to (1,1), a
  // refused one must leave both as they are here.
  SetTextWindow(5, 5, 10, 10);
  MoveCursor(3, 3);
  SetTextWindow(c.left, c.top, c.right, c.bottom);
  const TextWindow w = CurrentTextWindow();
  if (c.accepted) {
    EXPECT_EQ(w.left, c.left);
    EXPECT_EQ(w.top, c.top);
    EXPECT_EQ(w.right, c.right);
    EXPECT_EQ(w.bottom, c.bottom);
    EXPECT_EQ(ConsoleX(), 1);
    EXPECT_EQ(ConsoleY(), 1);
  } else {
    EXPECT_EQ(w.left, 5);
    EXPECT_EQ(w.bottom, 10);
    EXPECT_EQ(ConsoleX(), 3);
    EXPECT_EQ(ConsoleY(), 3);
  }
}

// A window of a single cell is allowed. The refused ones each break one rule: a limit of the 80 by
// 25 screen passed by one, or a right or bottom edge that lies before the left or top.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetTextWindowRules,
    ::testing::Values(WindowCase{1, 1, 80, 25, true}, WindowCase{3, 3, 3, 3, true},
                      WindowCase{0, 1, 80, 25, false}, WindowCase{1, 0, 80, 25, false},
                      WindowCase{1, 1, 81, 25, false}, WindowCase{1, 1, 80, 26, false},
                      WindowCase{10, 1, 9, 25, false}, WindowCase{1, 10, 80, 9, false}),
    ByPrintedCase{});

TEST_F(MachineTest, MoveCursorOutsideTheWindowIsIgnoredAndHardwareCursorFollows) {
  SetTextWindow(11, 6, 30, 10);
  MoveCursor(4, 2);
  EXPECT_EQ(HardwareCol(), 14);
  EXPECT_EQ(HardwareRow(), 7);
  // The window is 20 columns by 5 rows, so each of these three calls is just one step outside it.
  MoveCursor(21, 1);
  MoveCursor(1, 6);
  MoveCursor(0, 1);
  EXPECT_EQ(ConsoleX(), 4);
  EXPECT_EQ(ConsoleY(), 2);
}

TEST_F(MachineTest, WriteUsesConsoleAttrAndAdvances) {
  ConsoleAttr = 0x4F;
  MoveCursor(1, 1);
  ConsoleWrite("abc");
  EXPECT_EQ(ScreenRowText(1).substr(0, 4), "abc ");
  EXPECT_EQ(ScreenAttr(3, 1), 0x4F);
  EXPECT_EQ(ScreenAttr(4, 1), 0x07);
  EXPECT_EQ(ConsoleX(), 4);
  EXPECT_EQ(HardwareCol(), 4);
}

TEST_F(MachineTest, MinWidthPadsWithBlanksBeforeTheText) {
  MoveCursor(1, 1);
  ConsoleWriteNumber(42, 5);
  ConsoleWrite("|");
  // The width is only a minimum: 42 in a width of 5 gets three blanks, while the seven letters
  // here are written in full.
  ConsoleWrite("toolong", 3);
  ConsoleWriteChar('x', 2);
  ConsoleWriteNumber(-7);
  EXPECT_EQ(ScreenRowText(1), Pad("   42|toolong x-7"));
}

TEST_F(MachineTest, OutputWrapsAtTheRightEdgeOfTheWindow) {
  SetTextWindow(11, 3, 15, 6);
  // Five characters fill the first row and three go to the next, which leaves the cursor on column
  // 4 of row 2.
  ConsoleWrite("abcdefgh");
  EXPECT_EQ(ScreenRowText(3).substr(10, 6), "abcde ");
  EXPECT_EQ(ScreenRowText(4).substr(10, 6), "fgh   ");
  EXPECT_EQ(ConsoleX(), 4);
  EXPECT_EQ(ConsoleY(), 2);
  EXPECT_EQ(ScreenChar(16, 3), ' ');  // nothing written past the window
}

TEST_F(MachineTest, OutputBelowTheBottomScrollsOnlyTheWindow) {
  // Marks screen column 1, just left of the window, so that a scroll touching more than the window
  // would show.
  for (int row = 1; row <= 25; ++row) pc::ScreenMemory()[(row - 1) * 160] = '#';
  SetTextWindow(2, 2, 6, 4);
  ConsoleAttr = 0x17;
  // The window holds three rows of five. The 17 characters need a fourth row, so it scrolls once
  // and the row of ones is lost.
  ConsoleWrite("11111222223333344");
  EXPECT_EQ(ScreenRowText(2).substr(0, 7), "#22222 ");
  EXPECT_EQ(ScreenRowText(3).substr(0, 7), "#33333 ");
  EXPECT_EQ(ScreenRowText(4).substr(0, 7), "#44    ");
  EXPECT_EQ(ScreenRowText(1).substr(0, 7), "#      ");
  EXPECT_EQ(ScreenRowText(5).substr(0, 7), "#      ");
  EXPECT_EQ(ScreenAttr(6, 4), 0x17);  // the new row is blank in ConsoleAttr
  EXPECT_EQ(ConsoleX(), 3);
  EXPECT_EQ(ConsoleY(), 3);
}

TEST_F(MachineTest, ControlCharacters) {
  SetTextWindow(1, 1, 10, 3);
  MoveCursor(1, 3);
  // X replaces the b and leaves the cursor on column 3. Two of the three backspaces reach column
  // 1, the third stays there, and Y replaces the a.
  ConsoleWrite("ab\bX\b\b\b\bY");
  EXPECT_EQ(ScreenRowText(3).substr(0, 3), "YX ");
  ConsoleWrite("\r\n");  // at the bottom row: scrolls
  EXPECT_EQ(ScreenRowText(2).substr(0, 3), "YX ");
  EXPECT_EQ(ConsoleX(), 1);
  EXPECT_EQ(ConsoleY(), 3);
  MoveCursor(5, 1);
  ConsoleWrite("\n");  // line feed keeps the column
  EXPECT_EQ(ConsoleX(), 5);
  EXPECT_EQ(ConsoleY(), 2);
  ConsoleWrite("\r");
  EXPECT_EQ(ConsoleX(), 1);
  const int bells = machine().bellCount;
  ConsoleWrite("\a");
  EXPECT_EQ(machine().bellCount, bells + 1);
  EXPECT_EQ(ScreenChar(1, 2), 'Y');  // the bell writes nothing
}

TEST_F(MachineTest, ClearTextWindowAndClearToLineEnd) {
  // Fills the attribute bytes as well as the characters, so the check for 0x70 cannot pass by
  // chance.
  for (auto& b : pc::ScreenMemory()) b = 'x';
  SetTextWindow(3, 2, 8, 3);
  ConsoleAttr = 0x70;
  MoveCursor(4, 2);
  // Window column 4 is screen column 6, so only columns 6 to 8 of screen row 3 are cleared, up to
  // the window's edge and not the screen's.
  ClearToLineEnd();
  EXPECT_EQ(ScreenRowText(3).substr(0, 10), "xxxxx   xx");
  EXPECT_EQ(ScreenAttr(6, 3), 0x70);
  EXPECT_EQ(ConsoleX(), 4);
  EXPECT_EQ(ConsoleY(), 2);
  ClearTextWindow();
  EXPECT_EQ(ScreenRowText(1).substr(0, 10), "xxxxxxxxxx");
  EXPECT_EQ(ScreenRowText(2).substr(0, 10), "xx      xx");
  EXPECT_EQ(ScreenRowText(3).substr(0, 10), "xx      xx");
  EXPECT_EQ(ScreenRowText(4).substr(0, 10), "xxxxxxxxxx");
  EXPECT_EQ(ConsoleX(), 1);
  EXPECT_EQ(ConsoleY(), 1);
}

TEST_F(MachineTest, ReadKeyCodeSplitsKeysWithoutCharacterCode) {
  machine().Key(pc::keys::F1);
  machine().Key('a');
  EXPECT_TRUE(KeyWaiting());
  // A key without a character code arrives as 0 and then its scan code, 59 for F1. KeyWaiting
  // stays true between the two, and a caller that gets 0 must read once more, or it takes the 59
  // for a character.
  EXPECT_EQ(ReadKeyCode(), 0);
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(ReadKeyCode(), 59);
  EXPECT_EQ(ReadKeyCode(), 'a');
  EXPECT_FALSE(KeyWaiting());
}

}  // namespace
