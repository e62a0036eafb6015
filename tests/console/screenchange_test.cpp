// The machine switching to a new display size at a wait for input: display
// memory keeps the cells both sizes have, the console window shrinks into
// the new screen, the program's handler runs, pop-up windows come off and
// go back on around a new layout, and the snapshot of the screen comes
// back into a screen of another size.
#include <gtest/gtest.h>

#include <vector>

#include "console/console.h"
#include "console/headless.h"
#include "console/platform.h"
#include "console/snapshot.h"
#include "console/windows.h"

namespace {

constexpr FrameSet SingleFrame{0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xC4, 0xB3, 0xB3};

int resizes = 0;
void CountResize() { ++resizes; }

class ScreenChangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machine_ = &pc::StartHeadless({});
    ConsoleAttr = 0x07;
    InitConsole();
    InitWindows();
    resizes = 0;
  }
  void TearDown() override {
    CloseAllWindows();
    pc::StopMachine();
  }
  // Every cell tells its row and column.
  static void FillCoordinates() {
    const int columns = pc::ScreenColumns();
    auto screen = pc::ScreenMemory();
    for (std::size_t i = 0; i < screen.size(); i += 2) {
      const auto cell = static_cast<int>(i / 2);
      screen[i] = static_cast<std::uint8_t>(cell / columns);
      screen[i + 1] = static_cast<std::uint8_t>(cell % columns);
    }
  }
  void Resize(int rows, int columns) {
    machine_->Resize(rows, columns);
    pc::FollowDisplaySize();
  }
  pc::HeadlessBackend* machine_ = nullptr;
};

TEST_F(ScreenChangeTest, CellsBothSizesHaveStayAndNewOnesAreBlank) {
  SetScreenResizeHandler(&CountResize);
  FillCoordinates();
  Resize(30, 100);
  EXPECT_EQ(resizes, 1);
  ASSERT_EQ(pc::ScreenMemory().size(), 30u * 100 * 2);
  for (int row = 1; row <= 30; ++row) {
    for (int col = 1; col <= 100; ++col) {
      if (row <= 25 && col <= 80) {
        ASSERT_EQ(pc::ScreenChar(col, row), row - 1) << col << "," << row;
        ASSERT_EQ(pc::ScreenAttr(col, row), col - 1) << col << "," << row;
      } else {
        ASSERT_EQ(pc::ScreenChar(col, row), ' ') << col << "," << row;
        ASSERT_EQ(pc::ScreenAttr(col, row), 0x07) << col << "," << row;
      }
    }
  }
  // The same size again is no change.
  Resize(30, 100);
  EXPECT_EQ(resizes, 1);
}

TEST_F(ScreenChangeTest, ConsoleWindowAndCursorShrinkIntoTheScreen) {
  SetTextWindow(1, 1, 80, 24);
  MoveCursor(70, 20);
  Resize(13, 80);
  const TextWindow w = CurrentTextWindow();
  EXPECT_EQ(w.bottom, 13);
  EXPECT_EQ(w.right, 80);
  EXPECT_EQ(ConsoleY(), 13);
  EXPECT_EQ(ConsoleX(), 70);
  // Output at the bottom stays inside the screen: the window scrolls.
  ConsoleWrite("\r\nlast");
  EXPECT_EQ(pc::ScreenChar(1, 13), 'l');
}

TEST_F(ScreenChangeTest, WindowsComeOffAndGoBackOverANewLayout) {
  FillCoordinates();
  OpenWindow(10, 6, 70, 12, 0x4F, 0x4F, SingleFrame, " Warning ");
  MoveCursor(5, 2);
  ConsoleWrite("inside");
  Resize(40, 132);
  TakeWindowsOff();
  // What the window covered is back.
  EXPECT_EQ(pc::ScreenChar(10, 6), 5);
  EXPECT_EQ(pc::ScreenAttr(40, 9), 39);
  // A new layout under it.
  auto screen = pc::ScreenMemory();
  for (std::size_t i = 0; i < screen.size(); i += 2) {
    screen[i] = '.';
    screen[i + 1] = 0x1B;
  }
  EXPECT_TRUE(PutWindowsBack());
  EXPECT_EQ(pc::ScreenChar(10, 6), 0xDA);
  EXPECT_EQ(pc::ScreenChar(15, 8), 'i');
  // The console is the window's inside again, its cursor after the text.
  EXPECT_EQ(CurrentTextWindow().left, 11);
  EXPECT_EQ(ConsoleX(), 11);
  EXPECT_EQ(ConsoleY(), 2);
  CloseWindow();
  EXPECT_EQ(pc::ScreenChar(10, 6), '.');
  EXPECT_EQ(pc::ScreenChar(40, 9), '.');
  // Without a window there is nothing to put back.
  TakeWindowsOff();
  EXPECT_FALSE(PutWindowsBack());
}

TEST_F(ScreenChangeTest, SnapshotComesBackIntoAScreenOfAnotherSize) {
  FillCoordinates();
  SaveScreen();
  Resize(30, 120);
  auto screen = pc::ScreenMemory();
  std::fill(screen.begin(), screen.end(), 0);
  RestoreScreen();
  EXPECT_EQ(pc::ScreenChar(80, 25), 24);
  EXPECT_EQ(pc::ScreenAttr(80, 25), 79);
  EXPECT_EQ(pc::ScreenChar(81, 25), 0);  // the snapshot has no such cell
  Resize(20, 80);
  SaveScreen();
  Resize(25, 80);
  RestoreScreen();
  EXPECT_EQ(pc::ScreenChar(1, 20), 19);
  // Rows the screen did not have when it was saved are left alone.
  EXPECT_EQ(pc::ScreenChar(1, 21), ' ');
  EXPECT_EQ(pc::ScreenAttr(1, 21), 0x07);
}

}  // namespace
