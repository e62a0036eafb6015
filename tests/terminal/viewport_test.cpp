// The part of the screen a terminal smaller than the smallest text mode
// shows: it holds the cursor and stays put while the cursor stays in it,
// keeps the status row when there is room, and is laid out cell for cell.
#include "console/terminal/viewport.h"

#include <gtest/gtest.h>

#include <vector>

namespace vt {
namespace {

constexpr pc::ScreenSize Smallest{MinScreenRows, MinScreenColumns};

pc::CursorState At(int row, int col) {
  return {.row = static_cast<std::uint8_t>(row), .col = static_cast<std::uint8_t>(col)};
}

TEST(ViewportTest, NarrowTerminalFollowsTheCursorSideways) {
  // 60 columns over 80: the left part while the cursor is in it.
  ScreenView v = PlaceView({20, 80}, 20, 60, At(5, 59), {});
  EXPECT_EQ(v, (ScreenView{20, 60, 0, 0, 0}));
  // Column 61 (0-based 60) is past it: the view centres on the cursor,
  // as far as the screen goes.
  v = PlaceView({20, 80}, 20, 60, At(5, 60), v);
  EXPECT_EQ(v.left, 20);
  int row = 0, column = 0;
  ASSERT_TRUE(TerminalCell(v, 5, 60, row, column));
  EXPECT_EQ(column, 40);
  // Back left within the view: it stays; out of it: it follows.
  EXPECT_EQ(PlaceView({20, 80}, 20, 60, At(5, 25), v).left, 20);
  EXPECT_EQ(PlaceView({20, 80}, 20, 60, At(5, 3), v).left, 0);
}

TEST(ViewportTest, ShortTerminalKeepsTheStatusRowAndFollowsTheCursor) {
  // 8 rows over 13: row 0 stays, 7 rows follow the cursor.
  ScreenView v = PlaceView(Smallest, 8, 80, At(3, 0), {});
  EXPECT_EQ(v.pinnedRows, 1);
  EXPECT_EQ(v.top, 1);
  v = PlaceView(Smallest, 8, 80, At(11, 0), v);
  int row = 0, column = 0;
  ASSERT_TRUE(TerminalCell(v, 11, 0, row, column));
  EXPECT_LT(row, 8);
  ASSERT_TRUE(TerminalCell(v, 0, 0, row, column));
  EXPECT_EQ(row, 0);
  // The help line, in the bottom row, can be brought into view.
  v = PlaceView(Smallest, 8, 80, At(12, 0), v);
  EXPECT_TRUE(TerminalCell(v, 12, 0, row, column));
  EXPECT_EQ(row, 7);
  // A prompt on the status row leaves the rest where it was.
  EXPECT_EQ(PlaceView(Smallest, 8, 80, At(0, 10), v).top, v.top);
}

TEST(ViewportTest, OneRowTerminalShowsTheCursorsRow) {
  const ScreenView v = PlaceView(Smallest, 1, 30, At(9, 70), {});
  int row = 0, column = 0;
  ASSERT_TRUE(TerminalCell(v, 9, 70, row, column));
  EXPECT_EQ(row, 0);
  EXPECT_FALSE(TerminalCell(v, 0, 70, row, column));
}

TEST(ViewportTest, ComposedCellsAreThoseOfTheScreen) {
  const pc::ScreenSize screen{13, 80};
  std::vector<std::uint8_t> memory(13 * 80 * 2);
  for (int r = 0; r < 13; ++r) {
    for (int c = 0; c < 80; ++c) {
      memory[static_cast<std::size_t>(r * 80 + c) * 2] = static_cast<std::uint8_t>(r);
      memory[static_cast<std::size_t>(r * 80 + c) * 2 + 1] = static_cast<std::uint8_t>(c);
    }
  }
  const ScreenView v{4, 10, 1, 7, 33};
  std::vector<std::uint8_t> cells;
  ComposeView(v, memory, screen, cells);
  ASSERT_EQ(cells.size(), 4u * 10 * 2);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 10; ++c) {
      int tr = 0, tc = 0;
      const int pcRow = r == 0 ? 0 : 7 + r - 1;
      ASSERT_TRUE(TerminalCell(v, pcRow, 33 + c, tr, tc));
      EXPECT_EQ(tr, r);
      EXPECT_EQ(tc, c);
      EXPECT_EQ(cells[static_cast<std::size_t>(r * 10 + c) * 2], pcRow);
      EXPECT_EQ(cells[static_cast<std::size_t>(r * 10 + c) * 2 + 1], 33 + c);
    }
  }
}

}  // namespace
}  // namespace vt
