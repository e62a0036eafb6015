// The screen snapshot and the cursor shape: what the editor finds at start
// comes back at the end, on colour, monochrome and tall displays.
#include <gtest/gtest.h>

#include <vector>

#include "console/console.h"
#include "console/headless.h"
#include "console/platform.h"
#include "console/snapshot.h"

namespace {

// A test picks its display by calling Start first; there is no SetUp. TearDown restores the screen
// while the machine still runs, so a leftover snapshot cannot reach the next test.
class SnapshotTest : public ::testing::Test {
 protected:
  void TearDown() override {
    RestoreScreen();  // drops a snapshot a test left behind
    pc::StopMachine();
  }

  // The pattern goes in last, so the test starts from known bytes whatever InitConsole left on the
  // display.
  void Start(pc::HeadlessBackend::Options options) {
    pc::StartHeadless(options);
    InitConsole();
    Fill(pc::ScreenMemory(), 0);
  }

  // Seed 0 gives 1, 8, 15 and seed 99 gives 100, 107, 114, each modulo 256. The seeds used here
  // lie less than 256 apart, so two fills differ in every byte and a single unrestored byte shows.
  static void Fill(std::span<std::uint8_t> memory, int seed) {
    for (std::size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<std::uint8_t>(i * 7 + seed + 1);
  }
  // A copy, since the span looks into live display memory and would change along with it.
  static std::vector<std::uint8_t> Picture() {
    const auto screen = pc::ScreenMemory();
    return {screen.begin(), screen.end()};
  }
  // Everything the editor does to the display between start and end.
  static void Scribble() {
    Fill(pc::ScreenMemory(), 99);
    pc::VideoSetCursorPosition(20, 70);
    pc::VideoSetCursorShape(6, 7);
  }
};

struct DisplayCase {
  const char* name;
  int rows;
  bool monochrome;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in a failure instead of
// the raw bytes of the struct.
void PrintTo(const DisplayCase& c, std::ostream* os) { *os << c.name; }

class SnapshotDisplayTest : public SnapshotTest, public ::testing::WithParamInterface<DisplayCase> {};

// Position 4,9 and shape 0-13 differ from the 20,70 and 6-7 that Scribble sets, so neither can
// pass without being restored.
TEST_P(SnapshotDisplayTest, ScreenCursorAndShapeComeBack) {
  Start({.rows = GetParam().rows, .monochrome = GetParam().monochrome, .mouse = false});
  pc::VideoSetCursorPosition(4, 9);
  pc::VideoSetCursorShape(0, 13);
  const auto before = Picture();
  SaveScreen();
  SaveCursorShape();
  Scribble();
  RestoreScreen();
  RestoreCursorShape();
  EXPECT_EQ(Picture(), before);  // every row, also past row 25
  const pc::CursorState c = pc::VideoGetCursor();
  EXPECT_EQ(c.row, 4);
  EXPECT_EQ(c.col, 9);
  EXPECT_EQ(c.startLine, 0);
  EXPECT_EQ(c.endLine, 13);
}

// At 160 bytes a row, 43 rows take 6880 bytes and 50 rows take 8000, so the tall cases fail if
// only the first 4000 bytes are kept.
INSTANTIATE_TEST_SUITE_P(Displays, SnapshotDisplayTest,
                         ::testing::Values(DisplayCase{"Colour25", 25, false},
                                           DisplayCase{"Monochrome25", 25, true},
                                           DisplayCase{"Colour43", 43, false},
                                           DisplayCase{"Colour50", 50, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SnapshotTest, MonochromeSnapshotComesFromItsOwnMemory) {
  Start({.rows = 25, .monochrome = true, .mouse = false});
  // Mode 7 is monochrome text. The test stops here otherwise, as the screen and the colour memory
  // must be separate for the checks below to mean anything.
  ASSERT_EQ(pc::VideoModeByte(), 7);
  auto colour = pc::VideoMemory(pc::ColourSegment);
  Fill(colour, 50);
  const std::vector<std::uint8_t> colourBefore(colour.begin(), colour.end());
  const auto before = Picture();
  SaveScreen();
  Scribble();
  // Changed after the snapshot was taken: a restore that also wrote the colour memory back would
  // return the seed 50 bytes.
  Fill(colour, 77);
  RestoreScreen();
  EXPECT_EQ(Picture(), before);
  // Memory that the monochrome display does not show is none of its business.
  EXPECT_NE(std::vector<std::uint8_t>(colour.begin(), colour.end()), colourBefore);
}

TEST_F(SnapshotTest, ShortScreenSnapshotLeavesRowsPast25Alone) {
  Start({.rows = 50, .monochrome = false, .mouse = false});
  TallScreen = false;  // the snapshot covers 4000 bytes on a 25-row display
  const auto before = Picture();
  SaveScreen();
  Scribble();
  const auto scribbled = Picture();
  RestoreScreen();
  const auto after = Picture();
  // 4000 is 25 rows of 80 cells at two bytes each, so byte 4000 is the first of row 26. From there
  // on the scribble must survive.
  EXPECT_TRUE(std::equal(after.begin(), after.begin() + 4000, before.begin()));
  EXPECT_TRUE(std::equal(after.begin() + 4000, after.end(), scribbled.begin() + 4000));
}

TEST_F(SnapshotTest, CursorShapeIsTheOneReadBySaveCursorShape) {
  Start({});
  pc::VideoSetCursorShape(6, 7);
  SaveScreen();
  pc::VideoSetCursorShape(0, 7);  // the shape when SaveCursorShape runs
  SaveCursorShape();
  // A third shape, equal to neither earlier one, so the result tells which call recorded it: 6-7
  // would mean SaveScreen, 0-7 means SaveCursorShape.
  pc::VideoSetCursorShape(15, 0);
  RestoreCursorShape();
  EXPECT_EQ(pc::VideoGetCursor().startLine, 0);
  EXPECT_EQ(pc::VideoGetCursor().endLine, 7);
}

TEST_F(SnapshotTest, RestoreWithoutSnapshotTouchesNothing) {
  Start({});
  pc::VideoSetCursorPosition(3, 3);
  const auto before = Picture();
  RestoreScreen();
  EXPECT_EQ(Picture(), before);
  EXPECT_EQ(pc::VideoGetCursor().row, 3);
  // A snapshot is given back once only.
  SaveScreen();
  // Uses up the snapshot, so the next RestoreScreen must leave the scribble as it is.
  RestoreScreen();
  Scribble();
  const auto scribbled = Picture();
  RestoreScreen();
  EXPECT_EQ(Picture(), scribbled);
}

struct ShapeCase {
  const char* name;
  bool monochrome;
  std::uint8_t start, end;
};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class CursorShapeTest : public SnapshotTest, public ::testing::WithParamInterface<ShapeCase> {};

// ShowCursor goes back to the shape InitCursorShape found, not to the one in force just before
// HideCursor.
TEST_P(CursorShapeTest, HideShowsStartShapeAgain) {
  const ShapeCase& c = GetParam();
  Start({.rows = 25, .monochrome = c.monochrome, .mouse = false});
  pc::VideoSetCursorShape(c.start, c.end);
  InitCursorShape();
  // 0xFF is in no case, so a GetCursorShape that failed to set its arguments would be noticed.
  std::uint8_t start = 0xFF, end = 0xFF;
  GetCursorShape(start, end);
  EXPECT_EQ(start, c.start);
  EXPECT_EQ(end, c.end);

  pc::VideoSetCursorShape(6, 7);  // whatever the editor set meanwhile
  HideCursor();
  GetCursorShape(start, end);
  // A start line below the end line, 15 to 0, leaves no lines to draw; this pair is how HideCursor
  // hides the cursor.
  EXPECT_EQ(start, 15);
  EXPECT_EQ(end, 0);
  ShowCursor();
  GetCursorShape(start, end);
  EXPECT_EQ(start, c.start);
  EXPECT_EQ(end, c.end);
}

INSTANTIATE_TEST_SUITE_P(Shapes, CursorShapeTest,
                         ::testing::Values(ShapeCase{"ColourUnderline", false, 6, 7},
                                           ShapeCase{"ColourBlock", false, 0, 7},
                                           ShapeCase{"ColourHidden", false, 0x20, 0},
                                           ShapeCase{"MonochromeUnderline", true, 11, 12},
                                           ShapeCase{"MonochromeBlock", true, 0, 13}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
