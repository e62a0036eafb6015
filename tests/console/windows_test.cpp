// Pop-up windows on the headless machine: frames, titles, clamping, the
// console window inside, and giving back exactly what a window covered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/headless.h"
#include "console/platform.h"
#include "console/windows.h"

namespace {

// Order of the codes: top left, top right, bottom left and bottom right corner, then the two
// horizontal edges and the two vertical ones. WarningPromptGeometry checks where each lands.
constexpr FrameSet SingleFrame{0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xC4, 0xB3, 0xB3};

// Both corners belong to the rectangle and columns and rows count from 1, so the width is right -
// left + 1. The comparison and the stream operator let EXPECT_EQ compare whole rectangles and
// print them.
struct Rect {
  int left, top, right, bottom;
  friend bool operator==(const Rect&, const Rect&) = default;
};

std::ostream& operator<<(std::ostream& os, const Rect& r) {
  return os << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
}

// The area console output goes to: for a framed window the inside without the frame, for an
// unframed one the whole window.
Rect Current() {
  const TextWindow w = CurrentTextWindow();
  return {w.left, w.top, w.right, w.bottom};
}

std::vector<std::uint8_t> Picture() {
  const auto screen = pc::ScreenMemory();
  return {screen.begin(), screen.end()};
}

// SetUp starts the default display; a test that needs another one stops the machine and calls
// Start again. TearDown closes the windows before it stops the machine, because closing writes the
// covered cells back to display memory.
class WindowsTest : public ::testing::Test {
 protected:
  void SetUp() override { Start({}); }
  void TearDown() override {
    CloseAllWindows();
    pc::StopMachine();
  }

  // The pattern comes last, so it is the picture every window opened by a test covers.
  void Start(pc::HeadlessBackend::Options options) {
    pc::StartHeadless(options);
    ConsoleAttr = 0x07;
    InitConsole();
    InitWindows();
    FillPattern();
  }

  // Every cell different from its neighbours, so a misplaced copy shows.
  static void FillPattern() {
    auto screen = pc::ScreenMemory();
    for (std::size_t i = 0; i < screen.size(); i += 2) {
      const std::size_t cell = i / 2;
      screen[i] = static_cast<std::uint8_t>('A' + cell % 26);
      // Cell 80, the first of row 2, gets 'C' (80 % 26 = 2) and attribute 1 + 3 * 16 + 0 = 0x31.
      // The low digit of the attribute stays within 1 to 5, so the window attributes ending in E
      // or F never occur in the pattern.
      screen[i + 1] = static_cast<std::uint8_t>(1 + cell % 7 * 16 + cell % 5);
    }
  }

  // Columns count from 1 and both ends are included: Span(6, 36, 44) takes nine characters from
  // index 35.
  static std::string Span(int row, int from, int to) {
    return pc::ScreenRowText(row).substr(static_cast<std::size_t>(from - 1),
                                         static_cast<std::size_t>(to - from + 1));
  }
};

TEST_F(WindowsTest, WarningPromptGeometry) {
  const auto before = Picture();
  OpenWindow(10, 6, 70, 12, 0x4F, 0x4F, SingleFrame, " Warning ");

  EXPECT_EQ(pc::ScreenChar(10, 6), 0xDA);
  EXPECT_EQ(pc::ScreenChar(70, 6), 0xBF);
  EXPECT_EQ(pc::ScreenChar(10, 12), 0xC0);
  EXPECT_EQ(pc::ScreenChar(70, 12), 0xD9);
  // The nine characters are centred with the rounding downwards: 10 + (60 - 9) / 2 = 35, and the
  // title starts one column later, at 36.
  EXPECT_EQ(Span(6, 36, 44), " Warning ");
  for (int x = 11; x <= 69; ++x) {
    if (x < 36 || x > 44) {
      EXPECT_EQ(pc::ScreenChar(x, 6), 0xC4) << "top edge at column " << x;
    }
    EXPECT_EQ(pc::ScreenChar(x, 12), 0xC4) << "bottom edge at column " << x;
  }
  for (int y = 7; y <= 11; ++y) {
    EXPECT_EQ(pc::ScreenChar(10, y), 0xB3);
    EXPECT_EQ(pc::ScreenChar(70, y), 0xB3);
    EXPECT_EQ(Span(y, 11, 69), std::string(59, ' '));
  }
  for (int y = 6; y <= 12; ++y) {
    for (int x = 10; x <= 70; ++x) EXPECT_EQ(pc::ScreenAttr(x, y), 0x4F) << x << "," << y;
  }
  // Nothing outside the rectangle is touched.
  const auto after = Picture();
  for (int y = 1; y <= 25; ++y) {
    for (int x = 1; x <= 80; ++x) {
      if (x >= 10 && x <= 70 && y >= 6 && y <= 12) continue;
      // A row is 80 cells of two bytes, so cell 10,6 is at 5 * 160 + 9 * 2 = 818, with its
      // attribute in the byte after it.
      const std::size_t i = static_cast<std::size_t>((y - 1) * 160 + (x - 1) * 2);
      ASSERT_EQ(after[i], before[i]) << x << "," << y;
      ASSERT_EQ(after[i + 1], before[i + 1]) << x << "," << y;
    }
  }
  EXPECT_EQ(Current(), (Rect{11, 7, 69, 11}));
  EXPECT_EQ(ConsoleAttr, 0x4F);
  EXPECT_EQ(ConsoleX(), 1);
  EXPECT_EQ(ConsoleY(), 1);

  // Console output lands inside the frame.
  MoveCursor(19, 2);
  // The cursor counts from the inside of the window: 19,2 is screen column 11 + 18 = 29 and row 7
  // + 1 = 8. The 26 characters end at column 54.
  ConsoleWrite("File not saved. Do it now?");
  EXPECT_EQ(Span(8, 29, 54), "File not saved. Do it now?");
}

// Cursor and attribute are set to values that neither Start nor the window uses, so they can only
// come from what OpenWindow recorded.
TEST_F(WindowsTest, ClosingGivesBackScreenCursorAndAttribute) {
  ConsoleAttr = 0x1E;
  MoveCursor(5, 3);
  const auto before = Picture();
  OpenWindow(10, 6, 70, 12, 0x4F, 0x4F, SingleFrame, " Warning ");
  ConsoleWrite("scribble");
  CloseWindow();
  EXPECT_EQ(Picture(), before);
  EXPECT_EQ(Current(), (Rect{1, 1, 80, 25}));
  EXPECT_EQ(ConsoleX(), 5);
  EXPECT_EQ(ConsoleY(), 3);
  EXPECT_EQ(ConsoleAttr, 0x1E);
}

// An extra close must leave picture, window, cursor and attribute alone.
TEST_F(WindowsTest, CloseWithoutWindowChangesNothing) {
  ConsoleAttr = 0x2A;
  MoveCursor(7, 9);
  const auto before = Picture();
  CloseWindow();
  EXPECT_EQ(Picture(), before);
  EXPECT_EQ(Current(), (Rect{1, 1, 80, 25}));
  EXPECT_EQ(ConsoleX(), 7);
  EXPECT_EQ(ConsoleY(), 9);
  EXPECT_EQ(ConsoleAttr, 0x2A);
}

struct ClampCase {
  const char* name;
  // The corners as passed to OpenWindow; they may be inverted or lie off the screen.
  Rect asked;
  bool framed;
  Rect window;  // frame included
};

void PrintTo(const ClampCase& c, std::ostream* os) { *os << c.name; }

class WindowClampTest : public WindowsTest, public ::testing::WithParamInterface<ClampCase> {};

TEST_P(WindowClampTest, ClampsAndRestores) {
  const ClampCase& c = GetParam();
  const auto before = Picture();
  // A frame attribute of 0 asks for a window without a frame. Text and frame attributes differ, so
  // a mix-up of the two shows.
  OpenWindow(c.asked.left, c.asked.top, c.asked.right, c.asked.bottom, 0x1F, c.framed ? 0x1E : 0,
             DoubleFrame, "T");
  const Rect& w = c.window;
  if (c.framed) {
    EXPECT_EQ(Current(), (Rect{w.left + 1, w.top + 1, w.right - 1, w.bottom - 1}));
    EXPECT_EQ(pc::ScreenChar(w.left, w.top), 0xC9);
    EXPECT_EQ(pc::ScreenChar(w.right, w.top), 0xBB);
    EXPECT_EQ(pc::ScreenChar(w.left, w.bottom), 0xC8);
    EXPECT_EQ(pc::ScreenChar(w.right, w.bottom), 0xBC);
    EXPECT_EQ(pc::ScreenAttr(w.right, w.bottom), 0x1E);
  } else {
    EXPECT_EQ(Current(), w);
  }
  // The whole inside is blank in the text attribute.
  const Rect in = Current();
  for (int y = in.top; y <= in.bottom; ++y) {
    for (int x = in.left; x <= in.right; ++x) {
      EXPECT_EQ(pc::ScreenChar(x, y), ' ');
      EXPECT_EQ(pc::ScreenAttr(x, y), 0x1F);
    }
  }
  // Cells just outside the clamped rectangle keep the pattern.
  if (w.right < 80) {
    // Column w.right + 1 has the zero-based index w.right, hence w.right * 2, and the 1 picks the
    // attribute. At column 80 there is no cell to the right, so the check is skipped.
    EXPECT_EQ(pc::ScreenAttr(w.right + 1, w.top), before[(w.top - 1) * 160 + w.right * 2 + 1]);
  }
  if (w.bottom < 25) {
    EXPECT_EQ(pc::ScreenChar(w.left, w.bottom + 1), before[w.bottom * 160 + (w.left - 1) * 2]);
  }
  CloseWindow();
  EXPECT_EQ(Picture(), before);
}

// A frame needs at least three by three cells. An inverted request at 10,10 grows right and down
// to 12,12; at the bottom right corner there is no room, so 79,24 moves back to 78,23. Without a
// frame one cell is enough, and corners off the screen are pulled to the nearest cell.
INSTANTIATE_TEST_SUITE_P(
    Rectangles, WindowClampTest,
    ::testing::Values(ClampCase{"WholeScreenFromHuge", {0, 0, 200, 200}, true, {1, 1, 80, 25}},
                      ClampCase{"FramedAtBottomRight", {79, 24, 80, 25}, true, {78, 23, 80, 25}},
                      ClampCase{"FramedInvertedGrowsToThreeByThree", {10, 10, 5, 5}, true, {10, 10, 12, 12}},
                      ClampCase{"PlainInvertedOneCell", {10, 10, 5, 5}, false, {10, 10, 10, 10}},
                      ClampCase{"PlainZeroes", {0, 0, 0, 0}, false, {1, 1, 1, 1}},
                      ClampCase{"PlainOffScreen", {81, 26, 90, 30}, false, {80, 25, 80, 25}},
                      ClampCase{"FramedTooWide", {5, 5, 100, 8}, true, {5, 5, 80, 8}},
                      ClampCase{"FramedInRange", {20, 3, 60, 20}, true, {20, 3, 60, 20}}),
    [](const auto& info) { return std::string(info.param.name); });

// Columns 31 to 39 leave nine cells for 17 characters. A title that does not fit is not cut: the
// whole inner edge fills with asterisks.
TEST_F(WindowsTest, LongTitleBecomesAsterisks) {
  OpenWindow(30, 5, 40, 8, 0x1F, 0x1E, DoubleFrame, "A very long title");
  EXPECT_EQ(Span(5, 31, 39), std::string(9, '*'));
  EXPECT_EQ(pc::ScreenChar(30, 5), 0xC9);
  EXPECT_EQ(pc::ScreenChar(40, 5), 0xBB);
}

TEST_F(WindowsTest, TitleOfInnerWidthFits) {
  OpenWindow(30, 5, 40, 8, 0x1F, 0x1E, DoubleFrame, "123456789");
  // The literal is in pieces because a hex escape takes in every hex digit after it:
  // "\xC9123456789" would be read as one oversized character.
  EXPECT_EQ(Span(5, 30, 40), "\xC9" "123456789" "\xBB");
}

TEST_F(WindowsTest, ColourCodesInTitle) {
  // 0Eh: yellow on black; 14h (20): black on red. They take no column.
  OpenWindow(10, 6, 70, 12, 0x4F, 0x4F, SingleFrame, "\x0EYel\x14Red");
  // Six visible characters: s = 10 + (60 - 6) / 2 = 37.
  EXPECT_EQ(Span(6, 37, 44), "\xC4YelRed\xC4");
  for (int x = 38; x <= 40; ++x) EXPECT_EQ(pc::ScreenAttr(x, 6), 0x0E);
  // Code 20 gives 0x40, background 4 with foreground 0. The colour holds until the title ends; the
  // edge cells at 37 and 44 keep the frame attribute.
  for (int x = 41; x <= 43; ++x) EXPECT_EQ(pc::ScreenAttr(x, 6), 0x40);
  EXPECT_EQ(pc::ScreenAttr(37, 6), 0x4F);
  EXPECT_EQ(pc::ScreenAttr(44, 6), 0x4F);
}

// With frame attribute 0 the console window is the full rectangle, and row 5, where the title
// would go, is blank like the rest.
TEST_F(WindowsTest, WindowWithoutFrameKeepsNoTitle) {
  OpenWindow(5, 5, 20, 10, 0x1F, 0, DoubleFrame, "Title");
  EXPECT_EQ(Current(), (Rect{5, 5, 20, 10}));
  for (int y = 5; y <= 10; ++y) EXPECT_EQ(Span(y, 5, 20), std::string(16, ' '));
  EXPECT_EQ(pc::ScreenAttr(5, 5), 0x1F);
}

TEST_F(WindowsTest, SelectWindowBringsLowerWindowForwardAndCloseRestacks) {
  const auto base = Picture();
  OpenWindow(5, 5, 30, 15, 0x1F, 0x1E, DoubleFrame, "One");
  ConsoleWrite("first");
  const auto one = Picture();
  OpenWindow(20, 10, 50, 20, 0x2F, 0x2E, SingleFrame, "Two");
  ConsoleWrite("second");
  // Moves the cursor of window 2 away from where window 1 left its own, so the check after
  // SelectWindow shows that each window keeps its own position.
  MoveCursor(3, 4);
  const auto two = Picture();

  SelectWindow(1);
  // Window 1 is drawn over window 2 as it looked; the rest of window 2 stays.
  const auto selected = Picture();
  for (int y = 1; y <= 25; ++y) {
    for (int x = 1; x <= 80; ++x) {
      const std::size_t i = static_cast<std::size_t>((y - 1) * 160 + (x - 1) * 2);
      const bool inOne = x >= 5 && x <= 30 && y >= 5 && y <= 15;
      const auto& expected = inOne ? one : two;
      ASSERT_EQ(selected[i], expected[i]) << x << "," << y;
      ASSERT_EQ(selected[i + 1], expected[i + 1]) << x << "," << y;
    }
  }
  EXPECT_EQ(Current(), (Rect{6, 6, 29, 14}));
  EXPECT_EQ(ConsoleX(), 6);  // after "first"
  EXPECT_EQ(ConsoleY(), 1);
  EXPECT_EQ(ConsoleAttr, 0x1F);

  // Closing first returns to the normal stacking, then removes window 2.
  CloseWindow();
  // CloseWindow removes the window opened last, not the selected one: window 2 goes although
  // window 1 was in front.
  EXPECT_EQ(Picture(), one);
  EXPECT_EQ(Current(), (Rect{6, 6, 29, 14}));
  CloseWindow();
  EXPECT_EQ(Picture(), base);
}

TEST_F(WindowsTest, SelectWindowZeroShowsBaseAndTopComesBack) {
  const auto base = Picture();
  OpenWindow(5, 5, 30, 15, 0x1F, 0x1E, DoubleFrame, "One");
  OpenWindow(20, 10, 50, 20, 0x2F, 0x2E, SingleFrame, "Two");
  OpenWindow(25, 2, 60, 12, 0x3F, 0, DoubleFrame, "");
  ConsoleWrite("third");
  const auto three = Picture();

  // Number 0 stands for the screen below all windows. They are hidden, not closed, so selecting 3
  // brings back the whole stack with its contents.
  SelectWindow(0);
  EXPECT_EQ(Picture(), base);
  EXPECT_EQ(Current(), (Rect{1, 1, 80, 25}));
  SelectWindow(3);
  EXPECT_EQ(Picture(), three);
  EXPECT_EQ(Current(), (Rect{25, 2, 60, 12}));
  EXPECT_EQ(ConsoleX(), 6);

  // Out of range: nothing changes.
  SelectWindow(4);
  EXPECT_EQ(Picture(), three);
}

// Selections do not pile up: after 2 and then 1 were in front, selecting the top window gives
// exactly the picture from before the first selection.
TEST_F(WindowsTest, MiddleWindowForwardThenBackToNormal) {
  OpenWindow(5, 5, 30, 15, 0x1F, 0x1E, DoubleFrame, "One");
  OpenWindow(20, 8, 50, 20, 0x2F, 0x2E, SingleFrame, "Two");
  const auto two = Picture();
  OpenWindow(25, 2, 60, 12, 0x3F, 0x3E, DoubleFrame, "Three");
  const auto three = Picture();

  SelectWindow(2);
  // Window 2 whole, over window 3.
  const auto selected = Picture();
  for (int y = 8; y <= 20; ++y) {
    for (int x = 20; x <= 50; ++x) {
      const std::size_t i = static_cast<std::size_t>((y - 1) * 160 + (x - 1) * 2);
      ASSERT_EQ(selected[i], two[i]) << x << "," << y;
    }
  }
  SelectWindow(1);
  SelectWindow(3);
  EXPECT_EQ(Picture(), three);
}

// Window 1 is in front when everything closes, so the covered cells must be put back in stacking
// order and not in the order seen. TearDown calls CloseAllWindows once more, so a second call has
// to be harmless.
TEST_F(WindowsTest, CloseAllWindowsRestoresEverything) {
  const auto base = Picture();
  OpenWindow(5, 5, 30, 15, 0x1F, 0x1E, DoubleFrame, "One");
  OpenWindow(20, 10, 50, 20, 0x2F, 0x2E, SingleFrame, "Two");
  SelectWindow(1);
  CloseAllWindows();
  EXPECT_EQ(Picture(), base);
  // The module is finished: another open does nothing until it is started.
  OpenWindow(5, 5, 30, 15, 0x1F, 0x1E, DoubleFrame, "One");
  EXPECT_EQ(Picture(), base);
}

// Start already leaves 0x07 behind, so another value is set first to show that InitWindows itself
// changes it.
TEST_F(WindowsTest, InitWindowsSetsLightGreyOnBlack) {
  ConsoleAttr = 0x5A;
  InitWindows();
  EXPECT_EQ(ConsoleAttr, 0x07);
}

// SetUp has started a colour machine, so that one is stopped before Start sets up console and
// windows again for the new display.
TEST_F(WindowsTest, MonochromeDisplayUsesItsOwnMemory) {
  pc::StopMachine();
  Start({.rows = 25, .monochrome = true, .mouse = false});
  const auto base = Picture();
  OpenWindow(10, 6, 70, 12, 0x70, 0x70, SingleFrame, " Warning ");
  EXPECT_EQ(Span(6, 36, 44), " Warning ");
  EXPECT_EQ(pc::ScreenChar(10, 6), 0xDA);
  CloseWindow();
  EXPECT_EQ(Picture(), base);
}

// Row 45 exists on this display, yet the bottom edge is clamped to row 25. The picture covers all
// 50 rows, so the last check also shows that the rows below stay untouched.
TEST_F(WindowsTest, TallScreenWindowsStayInTheFirst25Rows) {
  pc::StopMachine();
  Start({.rows = 50, .monochrome = false, .mouse = false});
  const auto base = Picture();
  OpenWindow(1, 20, 80, 45, 0x1F, 0x1E, DoubleFrame, "");
  EXPECT_EQ(pc::ScreenChar(1, 25), 0xC8);
  EXPECT_EQ(Current(), (Rect{2, 21, 79, 24}));
  CloseWindow();
  EXPECT_EQ(Picture(), base);
}

}  // namespace
