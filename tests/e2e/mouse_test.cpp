// The mouse in a real terminal: velm switches xterm's SGR motion reporting
// on, turns the reports into keys (left Enter, right Esc, middle F1, motion
// as cursor keys, word moves with the right button held) and switches the
// reporting off again before it ends. Clicks are sent as a terminal sends a
// quick click: press and release in one go.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/pty_harness.h"
#include "e2e/velm_fixture.h"

namespace e2e {
namespace {

constexpr std::string_view FileText = "first line\r\nsecond line";
constexpr std::string_view MouseOn[] = {"\x1b[?1003h", "\x1b[?1006h"};
constexpr std::string_view MouseOff[] = {"\x1b[?1003l", "\x1b[?1006l"};

// SGR reports: button code, 1-based cell, 'M' for press and motion, 'm'
// for release.
std::string Report(int code, int column, int row, bool release = false) {
  return "\x1b[<" + std::to_string(code) + ";" + std::to_string(column) + ";" +
         std::to_string(row) + (release ? "m" : "M");
}
constexpr int Left = 0, Middle = 1, Right = 2, MotionOnly = 35, MotionRightHeld = 34;

std::string Click(int button) { return Report(button, 40, 10) + Report(button, 40, 10, true); }

int Toward(int from, int by, int step) {
  return from + (by < 0 ? -1 : 1) * std::min(step, std::abs(by));
}

// Motion from (column, row) by one cell a report, as a mouse moved slowly
// sends it: the first report only says where the pointer is.
std::string Moves(int code, int column, int row, int dColumns, int dRows) {
  std::string out = Report(code, column, row);
  const int steps = std::max(std::abs(dColumns), std::abs(dRows));
  for (int i = 1; i <= steps; ++i) {
    out += Report(code, Toward(column, dColumns, i), Toward(row, dRows, i));
  }
  return out;
}

class MouseTest : public VelmTest {
 protected:
  SpawnOptions Options() const { return OnNotes(FileText, {"-m"}); }
  static void Start(PtySession& velm) {
    ASSERT_NO_FATAL_FAILURE(WaitForStart(velm));
    ASSERT_EQ(velm.MouseMode(), VTERM_PROP_MOUSE_MOVE) << velm.Dump();
  }
  // 1-based column and row of the cursor: now, and once velm got there.
  static bool IsAt(const PtySession& velm, int column, int row) {
    return velm.Cursor().col == column - 1 && velm.Cursor().row == row - 1;
  }
  static bool CursorAt(PtySession& velm, int column, int row) {
    return velm.WaitUntil([&] { return IsAt(velm, column, row); });
  }
  static std::string Where(const PtySession& velm) {
    return "cursor at column " + std::to_string(velm.Cursor().col + 1) + ", row " +
           std::to_string(velm.Cursor().row + 1) + "\n" + velm.Dump();
  }
  static void ExpectCleanExit(PtySession& velm) {
    const auto status = velm.WaitForExit();
    ASSERT_TRUE(status) << velm.Dump();
    EXPECT_TRUE(status->exited) << "killed by signal " << status->signal;
    EXPECT_EQ(status->code, 0);
    EXPECT_EQ(TerminalDifferences(velm), "");
  }
};

TEST_F(MouseTest, SgrMotionReportingOnWhileRunningAndOffBeforeTheEnd) {
  PtySession velm(Options());
  Start(velm);
  std::size_t on = 0;
  for (std::string_view mode : MouseOn) {
    const std::size_t at = velm.Output().find(mode);
    ASSERT_NE(at, std::string::npos) << "never sent " << mode.substr(1);
    on = std::max(on, at);
  }
  velm.Send(Click(Right));  // Esc on an unchanged text ends velm
  ExpectCleanExit(velm);
  for (std::string_view mode : MouseOff) {
    const std::size_t off = velm.Output().rfind(mode);
    ASSERT_NE(off, std::string::npos) << "never sent " << mode.substr(1);
    EXPECT_GT(off, on) << mode.substr(1) << " came before reporting was switched on";
    for (std::string_view again : MouseOn) {
      EXPECT_EQ(velm.Output().find(again, off), std::string::npos)
          << "reporting switched on again at the end";
    }
  }
}

TEST_F(MouseTest, QuickRightClickIsEscAndEndsAnUnchangedText) {
  PtySession velm(Options());
  Start(velm);
  velm.Send(Click(Right));
  ExpectCleanExit(velm);
  EXPECT_EQ(dir.Read("notes.txt"), std::string(FileText));
}

struct ClickCase {
  const char* name;
  std::string bytes;              // sent with the cursor in column 6 of "first line"
  std::vector<std::string> rows;  // text rows 2 on, trailing blanks cut
};

void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.name; }

class MouseClickTest : public MouseTest, public ::testing::WithParamInterface<ClickCase> {};

std::string Trimmed(std::string row) {
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

TEST_P(MouseClickTest, LeftClickSplitsTheLineAsEnter) {
  PtySession velm(Options());
  Start(velm);
  velm.Send("\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C");
  ASSERT_TRUE(CursorAt(velm, 6, 2)) << Where(velm);
  velm.Send(GetParam().bytes);
  const std::vector<std::string>& want = GetParam().rows;
  const bool shown = velm.WaitUntil([&] {
    for (std::size_t i = 0; i < want.size(); ++i) {
      if (Trimmed(velm.RowText(static_cast<int>(i) + 2)) != want[i]) return false;
    }
    return true;
  });
  EXPECT_TRUE(shown) << GetParam().name << "\n" << velm.Dump();
  // Nothing more comes of the clicks (no late second Enter).
  velm.Idle(400ms);
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(Trimmed(velm.RowText(static_cast<int>(i) + 2)), want[i]) << "row " << i + 2;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Clicks, MouseClickTest,
    ::testing::Values(
        ClickCase{"QuickClick", Click(Left), {"first", " line", "second line", ""}},
        ClickCase{
            "DoubleClick", Click(Left) + Click(Left), {"first", "", " line", "second line", ""}},
        ClickCase{"HeldWhileMoving",
                  Report(Left, 40, 10) + Report(32, 41, 10) + Report(Left, 41, 10, true),
                  {"first", " line", "second line", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MouseTest, MiddleClickIsF1WhichOnlyRepaints) {
  PtySession velm(Options());
  Start(velm);
  const Rgb plain = velm.Background(1, 2);
  // A block over "first": its marks are what a run of the loop forgets.
  velm.Send(
      "\x0b"
      "b\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C\x0b"
      "k");
  ASSERT_TRUE(velm.WaitUntil([&] { return !CloseTo(velm.Background(1, 2), plain); }))
      << velm.Dump();
  velm.Send(Click(Middle));
  EXPECT_TRUE(velm.WaitUntil([&] { return CloseTo(velm.Background(1, 2), plain); }))
      << "the block is still shown: F1 did not end the run\n"
      << velm.Dump();
  EXPECT_TRUE(CursorAt(velm, 6, 2)) << Where(velm);
  EXPECT_TRUE(velm.RowText(2).starts_with("first line")) << velm.Dump();
  velm.Send("\x1b[C");  // still editing
  EXPECT_TRUE(CursorAt(velm, 7, 2)) << Where(velm);
  velm.Send("\x1b");
  ExpectCleanExit(velm);
}

struct MotionCase {
  const char* name;
  std::string keys;         // sent first
  int fromColumn, fromRow;  // cursor before the motion
  std::string motion;
  int toColumn, toRow;
};

void PrintTo(const MotionCase& c, std::ostream* os) { *os << c.name; }

class MouseMotionTest : public MouseTest, public ::testing::WithParamInterface<MotionCase> {};

TEST_P(MouseMotionTest, MovesTheCursor) {
  const MotionCase& c = GetParam();
  PtySession velm(Options());
  Start(velm);
  velm.Send(c.keys);
  ASSERT_TRUE(CursorAt(velm, c.fromColumn, c.fromRow)) << Where(velm);
  velm.Send(c.motion);
  EXPECT_TRUE(CursorAt(velm, c.toColumn, c.toRow)) << c.name << ": " << Where(velm);
  velm.Idle(200ms);  // and no more than that
  EXPECT_TRUE(IsAt(velm, c.toColumn, c.toRow)) << c.name << ": " << Where(velm);
}

// 8 mickeys a column and 16 a row against a threshold of 25: four columns
// or two rows make a key; motion beyond it goes with the key.
INSTANTIATE_TEST_SUITE_P(
    Motion, MouseMotionTest,
    ::testing::Values(
        MotionCase{"FourColumnsRight", "", 1, 2, Moves(MotionOnly, 10, 5, 4, 0), 2, 2},
        MotionCase{"ThreeColumnsAreNotEnough", "", 1, 2, Moves(MotionOnly, 10, 5, 3, 0), 1, 2},
        MotionCase{"ThreeThenOneMore", "", 1, 2,
                   Moves(MotionOnly, 10, 5, 3, 0) + Report(MotionOnly, 14, 5), 2, 2},
        MotionCase{"FourColumnsLeft", "\x1b[F", 11, 2, Moves(MotionOnly, 20, 5, -4, 0), 10, 2},
        MotionCase{"TwoRowsDown", "", 1, 2, Moves(MotionOnly, 10, 5, 0, 2), 1, 3},
        MotionCase{"OneRowIsNotEnough", "", 1, 2, Moves(MotionOnly, 10, 5, 0, 1), 1, 2},
        MotionCase{"TwoRowsUp", "\x1b[B", 1, 3, Moves(MotionOnly, 10, 5, 0, -2), 1, 2},
        MotionCase{"OneJumpOfManyColumnsIsOneKey", "", 1, 2,
                   Report(MotionOnly, 10, 5) + Report(MotionOnly, 30, 5), 2, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MouseTest, MotionKeysAddUpOverSeveralMoves) {
  PtySession velm(Options());
  Start(velm);
  // Three times four columns, each move seen on its own: three Rights.
  for (int i = 0; i < 3; ++i) {
    velm.Send(Moves(MotionOnly, 10 + 4 * i, 5, 4, 0));
    ASSERT_TRUE(CursorAt(velm, 2 + i, 2)) << "move " << i + 1 << ": " << Where(velm);
  }
  // Two rows down, twice.
  velm.Send(Moves(MotionOnly, 22, 5, 0, 2));
  ASSERT_TRUE(CursorAt(velm, 4, 3)) << Where(velm);
  velm.Send(Moves(MotionOnly, 22, 7, 0, -2));
  ASSERT_TRUE(CursorAt(velm, 4, 2)) << Where(velm);
}

TEST_F(MouseTest, RightButtonHeldGivesWordMovesAndNoVerticalMoves) {
  PtySession velm(Options());
  Start(velm);
  // The press gives Esc; taken literally after ^P it does not end velm,
  // and the button stays held for the moves.
  velm.Send("\x10");
  ASSERT_TRUE(velm.WaitForRow(1, "^P")) << velm.Dump();
  velm.Send(Report(Right, 10, 5));
  ASSERT_TRUE(CursorAt(velm, 2, 2)) << "the Esc was not inserted: " << Where(velm);
  velm.Send(Moves(MotionRightHeld, 10, 5, 4, 0));
  EXPECT_TRUE(CursorAt(velm, 8, 2)) << "Ctrl+Right to \"line\": " << Where(velm);
  velm.Send(Moves(MotionRightHeld, 14, 5, 0, 2));
  velm.Idle(200ms);
  EXPECT_TRUE(IsAt(velm, 8, 2)) << "vertical motion with the right button held: " << Where(velm);
  velm.Send(Moves(MotionRightHeld, 14, 7, -4, 0));
  EXPECT_TRUE(CursorAt(velm, 2, 2)) << "Ctrl+Left to \"first\": " << Where(velm);
  velm.Send(Report(Right, 10, 7, true));
  // After the release, motion gives plain arrows again.
  velm.Idle(300ms);
  velm.Send(Moves(MotionOnly, 10, 7, 4, 0));
  EXPECT_TRUE(CursorAt(velm, 3, 2)) << Where(velm);

  // The text has the Esc now: leaving asks, and n leaves it unsaved.
  velm.Send("\x1b");
  ASSERT_TRUE(velm.WaitUntil([&] {
    return velm.Dump().find("File not saved") != std::string::npos;
  })) << velm.Dump();
  velm.Send("n");
  ExpectCleanExit(velm);
  EXPECT_EQ(dir.Read("notes.txt"), std::string(FileText));
}

}  // namespace
}  // namespace e2e
