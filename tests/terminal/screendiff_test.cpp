// The step from the presented screen to display memory: changed cells only,
// clipped to the part the terminal shows; the text mode for its size.
#include "console/terminal/screendiff.h"

#include <gtest/gtest.h>

#include <vector>

namespace vt {
namespace {

std::vector<std::uint8_t> Blank(int rows) {
  std::vector<std::uint8_t> m(static_cast<std::size_t>(rows) * pc::BytesPerRow);
  for (std::size_t i = 0; i < m.size(); i += 2) {
    m[i] = ' ';
    m[i + 1] = 0x07;
  }
  return m;
}

void Put(std::vector<std::uint8_t>& m, int row, int column, std::uint8_t ch, std::uint8_t attr) {
  const std::size_t at =
      static_cast<std::size_t>(row) * pc::BytesPerRow + static_cast<std::size_t>(column) * 2;
  m[at] = ch;
  m[at + 1] = attr;
}

TEST(ScreenDiffTest, PcRowsForTerminalSize) {
  struct Case {
    int lines, rows;
  };
  for (const Case c : {Case{1, 25}, Case{24, 25}, Case{25, 25}, Case{42, 25}, Case{43, 43},
                       Case{49, 43}, Case{50, 50}, Case{200, 50}}) {
    EXPECT_EQ(PcRowsForTerminal(c.lines), c.rows) << c.lines << " lines";
  }
}

TEST(ScreenDiffTest, ViewportIsClippedToTerminalAndScreen) {
  struct Case {
    int pcRows, lines, columns;
    Viewport want;
  };
  for (const Case c :
       {Case{25, 25, 80, {25, 80}}, Case{25, 20, 60, {20, 60}}, Case{25, 40, 132, {25, 80}},
        Case{43, 45, 80, {43, 80}}, Case{50, 0, 0, {0, 0}}}) {
    const Viewport v = ViewportFor(c.pcRows, c.lines, c.columns);
    EXPECT_EQ(v.rows, c.want.rows) << c.lines << "x" << c.columns;
    EXPECT_EQ(v.columns, c.want.columns) << c.lines << "x" << c.columns;
  }
}

TEST(ScreenDiffTest, FirstFrameSendsEveryVisibleCell) {
  const auto m = Blank(25);
  const FrameUpdate u = DiffFrames(nullptr, m, {}, {25, 80});
  ASSERT_EQ(u.runs.size(), 25u);
  EXPECT_TRUE(u.cursorChanged);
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
  const FrameUpdate u = DiffFrames(&shown, now, shown.cursor, {20, 60});
  EXPECT_EQ(u.runs, (std::vector<ChangedRun>{{19, 59, 60}}));
  const FrameUpdate first = DiffFrames(nullptr, now, {}, {20, 60});
  ASSERT_EQ(first.runs.size(), 20u);
  EXPECT_EQ(first.runs.back(), (ChangedRun{19, 0, 60}));
}

TEST(ScreenDiffTest, CursorMovesAndShapeChangesAreSeen) {
  const Frame shown{Blank(25), {.row = 1, .col = 0, .startLine = 6, .endLine = 7}};
  const pc::CursorState moved{.row = 1, .col = 1, .startLine = 6, .endLine = 7};
  const pc::CursorState hidden{.row = 1, .col = 0, .startLine = 15, .endLine = 0};
  EXPECT_TRUE(DiffFrames(&shown, shown.memory, moved, {25, 80}).cursorChanged);
  EXPECT_TRUE(DiffFrames(&shown, shown.memory, hidden, {25, 80}).cursorChanged);
}

TEST(ScreenDiffTest, ChangedScreenSizeSendsEverything) {
  const Frame shown{Blank(25), {}};
  const auto tall = Blank(50);
  EXPECT_EQ(DiffFrames(&shown, tall, {}, {50, 80}).runs.size(), 50u);
}

}  // namespace
}  // namespace vt
