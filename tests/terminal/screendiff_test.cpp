// The step from the presented screen to display memory: changed cells only,
// clipped to the part the terminal shows; the text mode for its size.
#include "console/terminal/screendiff.h"
#include "console/terminal/viewport.h"

#include <gtest/gtest.h>

#include <vector>

namespace vt {
namespace {

// A cell is two bytes, the character first and its attribute second, hence the step of 2.
std::vector<std::uint8_t> Blank(int rows) {
  std::vector<std::uint8_t> m(static_cast<std::size_t>(rows) * pc::StandardRowBytes);
  for (std::size_t i = 0; i < m.size(); i += 2) {
    m[i] = ' ';
    m[i + 1] = 0x07;
  }
  return m;
}

// Changes both bytes of one cell: column 10 starts 20 bytes into its row. The position is not
// checked, so it must lie inside the screen.
void Put(std::vector<std::uint8_t>& m, int row, int column, std::uint8_t ch, std::uint8_t attr) {
  const std::size_t at =
      static_cast<std::size_t>(row) * pc::StandardRowBytes + static_cast<std::size_t>(column) * 2;
  m[at] = ch;
  m[at + 1] = attr;
}

TEST(ScreenDiffTest, TextModeHasTheTerminalsSize) {
  struct Case {
    int lines, columns;
    pc::ScreenSize mode;
  };
  // Rows are kept within 13 to 255 and columns within 80 to 255. A terminal of 20 by 60 gets a
  // mode of 20 by 80, wider than it can show, and 300 by 400 is cut to 255 by 255.
  for (const Case c : {Case{1, 80, {13, 80}}, Case{12, 80, {13, 80}}, Case{13, 80, {13, 80}},
                       Case{20, 60, {20, 80}}, Case{24, 80, {24, 80}}, Case{25, 80, {25, 80}},
                       Case{42, 80, {42, 80}}, Case{43, 80, {43, 80}}, Case{50, 80, {50, 80}},
                       Case{40, 120, {40, 120}}, Case{60, 200, {60, 200}},
                       Case{300, 400, {255, 255}}}) {
    EXPECT_EQ(ScreenSizeForTerminal(c.lines, c.columns), c.mode) << c.lines << "x" << c.columns;
  }
}

TEST(ScreenDiffTest, ViewOfAScreenThatFitsIsAllOfItTopLeft) {
  struct Case {
    pc::ScreenSize screen;
    int lines, columns;
    ScreenView want;
  };
  for (const Case c : {Case{{25, 80}, 25, 80, {25, 80, 0, 0, 0}},
                       Case{{25, 80}, 40, 132, {25, 80, 0, 0, 0}},
                       Case{{43, 80}, 45, 80, {43, 80, 0, 0, 0}},
                       Case{{255, 255}, 300, 400, {255, 255, 0, 0, 0}}}) {
    // The cursor stands far from the corner on purpose: while the whole screen fits, it must not
    // move the view.
    const pc::CursorState cursor{.row = 20, .col = 70};
    EXPECT_EQ(PlaceView(c.screen, c.lines, c.columns, cursor, {}), c.want)
        << c.lines << "x" << c.columns;
  }
}

TEST(ScreenDiffTest, FirstFrameSendsEveryVisibleCell) {
  const auto m = Blank(25);
  // A null frame means that nothing is known about what the terminal shows, so even blank cells
  // are sent.
  const FrameUpdate u = DiffFrames(nullptr, m, {}, {25, 80});
  ASSERT_EQ(u.runs.size(), 25u);
  EXPECT_TRUE(u.cursorChanged);
  // A run is a row, its first column and the column after its last. Runs do not cross rows, so 25
  // full rows make 25 runs.
  EXPECT_EQ(u.runs.front(), (ChangedRun{0, 0, 80}));
  EXPECT_EQ(u.runs.back(), (ChangedRun{24, 0, 80}));
}

TEST(ScreenDiffTest, UnchangedFrameSendsNothing) {
  const Frame shown{Blank(25), {}};
  const FrameUpdate u = DiffFrames(&shown, shown.memory, shown.cursor, {25, 80});
  EXPECT_TRUE(u.runs.empty());
  EXPECT_FALSE(u.cursorChanged);
}

TEST(ScreenDiffTest, OnlyRunsOfChangedCellsInOrder) {
  Frame shown{Blank(25), {}};
  auto now = shown.memory;
  Put(now, 3, 10, 'x', 0x07);   // character changed
  Put(now, 3, 11, 'y', 0x07);   // ... and the next one: one run
  Put(now, 3, 13, 'z', 0x07);   // one unchanged cell apart: a run of its own
  Put(now, 0, 79, ' ', 0x1B);   // attribute changed
  Put(now, 24, 0, 0xC4, 0x30);  // both
  const FrameUpdate u = DiffFrames(&shown, now, shown.cursor, {25, 80});
  // The order is by row and then column, not the order of the changes above: row 0 was changed
  // after row 3 but comes first. Columns 10 and 11 form the run 10 to 12, with the end left out.
  const std::vector<ChangedRun> want{{0, 79, 80}, {3, 10, 12}, {3, 13, 14}, {24, 0, 1}};
  EXPECT_EQ(u.runs, want);
  EXPECT_FALSE(u.cursorChanged);
}

TEST(ScreenDiffTest, CellsOutsideTheViewportAreNotSent) {
  Frame shown{Blank(25), {}};
  auto now = shown.memory;
  Put(now, 19, 59, 'a', 0x07);  // the last visible cell
  Put(now, 19, 60, 'b', 0x07);  // right of it
  Put(now, 20, 0, 'c', 0x07);   // below it
  // The viewport is smaller than the screen here, so columns from 60 and rows from 20 on are
  // skipped though their bytes differ.
  const FrameUpdate u = DiffFrames(&shown, now, shown.cursor, {20, 60});
  EXPECT_EQ(u.runs, (std::vector<ChangedRun>{{19, 59, 60}}));
  // A first frame is clipped in the same way: 20 runs of 60 cells and not 25 of 80.
  const FrameUpdate first = DiffFrames(nullptr, now, {}, {20, 60});
  ASSERT_EQ(first.runs.size(), 20u);
  EXPECT_EQ(first.runs.back(), (ChangedRun{19, 0, 60}));
}

TEST(ScreenDiffTest, CursorMovesAndShapeChangesAreSeen) {
  const Frame shown{Blank(25), {.row = 1, .col = 0, .startLine = 6, .endLine = 7}};
  const pc::CursorState moved{.row = 1, .col = 1, .startLine = 6, .endLine = 7};
  // The position is that of the shown cursor and only the scan lines differ, so a comparison of
  // row and column alone would miss this change.
  const pc::CursorState hidden{.row = 1, .col = 0, .startLine = 15, .endLine = 0};
  EXPECT_TRUE(DiffFrames(&shown, shown.memory, moved, {25, 80}).cursorChanged);
  EXPECT_TRUE(DiffFrames(&shown, shown.memory, hidden, {25, 80}).cursorChanged);
}

TEST(ScreenDiffTest, ChangedScreenSizeSendsEverything) {
  const Frame shown{Blank(25), {}};
  const auto tall = Blank(50);
  // The first 25 rows are equal in both, yet all 50 are expected: after a change of size the old
  // frame is no basis for a comparison.
  EXPECT_EQ(DiffFrames(&shown, tall, {}, {50, 80}).runs.size(), 50u);
}

}  // namespace
}  // namespace vt
