// The screen in terminals of the sizes people have: the layout fills the
// terminal, a terminal too small for the smallest screen shows the part at
// the cursor, and a storm of resizes while typing loses nothing and ends
// on the screen a headless run at the final size shows.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "console/headless.h"
#include "e2e/pty_harness.h"
#include "e2e/velm_fixture.h"
#include "engine/harness.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

class ScreenSizeTest : public VelmTest {
 protected:
  SpawnOptions Options(int rows, int columns, const std::string& text = NumberedLines(80)) const {
    SpawnOptions o = OnNotes(text);
    o.rows = rows;
    o.columns = columns;
    o.env = {{"TERM", "xterm-256color"}, {"LANG", std::nullopt}, {"LC_ALL", std::nullopt}};
    return o;
  }
  static void ExpectCleanExit(PtySession& velm) {
    velm.Send("\x1b");
    const auto status = velm.WaitForExit();
    ASSERT_TRUE(status) << velm.Dump();
    EXPECT_TRUE(status->exited) << "killed by signal " << status->signal;
    EXPECT_EQ(status->code, 0);
  }
};

TEST_F(ScreenSizeTest, At80x24TheHelpLineIsInRow24) {
  PtySession velm(Options(24, 80));
  ASSERT_TRUE(velm.WaitForRow(24, HelpLine)) << velm.Dump();
  EXPECT_EQ(velm.RowText(23), "line 22" + std::string(73, ' ')) << velm.Dump();
  // The page moves of a 23-row window: 21 lines down.
  velm.Send("\x1b[6~");
  EXPECT_TRUE(velm.WaitForRow(1, "   Line 22 ")) << velm.Dump();
  ExpectCleanExit(velm);
}

TEST_F(ScreenSizeTest, At132x43TheScreenIsAsWideAsTheTerminal) {
  std::string wide(120, 'w');
  PtySession velm(Options(43, 132, wide + "x\r\n" + NumberedLines(60)));
  ASSERT_TRUE(velm.WaitForRow(43, HelpLine)) << velm.Dump();
  EXPECT_TRUE(velm.RowText(2).starts_with(wide + "x ")) << velm.Dump();
  EXPECT_EQ(velm.RowText(42), "line 40" + std::string(125, ' ')) << velm.Dump();
  // The status row and the help line in their colours to the last column.
  const auto same = [](Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; };
  EXPECT_TRUE(same(velm.Background(132, 1), velm.Background(1, 1))) << velm.Dump();
  EXPECT_TRUE(same(velm.Background(132, 43), velm.Background(1, 43))) << velm.Dump();
  EXPECT_FALSE(same(velm.Background(132, 43), velm.Background(132, 10))) << velm.Dump();
  ExpectCleanExit(velm);
}

TEST_F(ScreenSizeTest, At60x20WhatIsTypedPastColumn60IsShown) {
  PtySession velm(Options(20, 60, std::string(64, 'a') + "\r\nsecond"));
  ASSERT_TRUE(velm.WaitForRow(20, HelpLine.substr(0, 20))) << velm.Dump();
  velm.Send("\x1b[F");  // End: column 65
  velm.Send("XYZ");
  ASSERT_TRUE(velm.WaitUntil([&] { return velm.RowText(2).find("aaXYZ") != std::string::npos; }))
      << velm.Dump();
  // The cursor stands after the typed text, in view.
  const VTermPos cursor = velm.Cursor();
  EXPECT_EQ(cursor.row, 1);
  EXPECT_EQ(velm.RowText(2).find("aaXYZ") + 5, static_cast<std::size_t>(cursor.col))
      << velm.Dump();
  // Home brings the left part back.
  velm.Send("\x1b[H");
  EXPECT_TRUE(velm.WaitUntil([&] { return velm.Cursor().col == 0; })) << velm.Dump();
  EXPECT_EQ(velm.RowText(3), "second" + std::string(54, ' '));
  // The quit dialog fits: NO ends the program.
  velm.Send("\x1b");
  ASSERT_TRUE(velm.WaitForRow(8, "         \u2502                  File not saved.")) << velm.Dump();
  velm.Send("\x1b[C\r");
  const auto status = velm.WaitForExit();
  ASSERT_TRUE(status) << velm.Dump();
  EXPECT_EQ(status->code, 0);
}

TEST_F(ScreenSizeTest, ShortTerminalKeepsTheStatusRowAndShowsTheCursorsLine) {
  PtySession velm(Options(6, 80));
  ASSERT_TRUE(velm.WaitForRow(2, "line 1")) << velm.Dump();
  for (int i = 0; i < 9; ++i) velm.Send("\x1b[B");
  ASSERT_TRUE(velm.WaitForRow(1, "   Line 10 ")) << velm.Dump();
  const VTermPos cursor = velm.Cursor();
  EXPECT_EQ(velm.RowText(cursor.row + 1).substr(0, 8), "line 10 ") << velm.Dump();
  ExpectCleanExit(velm);
}

// After resizes (to a terminal smaller than the smallest screen too) the
// editor waits in poll again: no CPU time, nothing sent.
TEST_F(ScreenSizeTest, IdleAfterResizesUsesNoCpu) {
  PtySession velm(Options(25, 80));
  ASSERT_TRUE(velm.WaitForRow(25, HelpLine)) << velm.Dump();
  velm.Send("\x11" "F");  // ^Q F: waiting in the search prompt
  velm.Resize(40, 120);
  velm.Resize(10, 50);
  ASSERT_TRUE(velm.WaitForRow(1, "Suchen: ")) << velm.Dump();
  velm.Idle(200ms);
  const long ticksBefore = CpuTicks(velm.Pid());
  const std::size_t bytesBefore = velm.BytesReceived();
  velm.Idle(2s);
  EXPECT_LE(CpuTicks(velm.Pid()) - ticksBefore, 3);
  EXPECT_EQ(velm.BytesReceived(), bytesBefore) << "output while idle";
}

// A key of the storm: its PC key word and what xterm sends. None of them
// depends on the window's size.
struct StormKey {
  std::uint16_t word;
  std::string bytes;
};

std::vector<StormKey> StormKeys(std::mt19937& random, int count) {
  using namespace pc::keys;
  const std::vector<StormKey> moves = {{Up, "\x1b[A"},   {Down, "\x1b[B"},      {Left, "\x1b[D"},
                                       {Right, "\x1b[C"}, {Home, "\x1b[H"},     {End, "\x1b[F"},
                                       {Enter, "\r"},     {Backspace, "\x7f"}};
  std::vector<StormKey> keys;
  for (int i = 0; i < count; ++i) {
    if (random() % 10 < 6) {
      const char letter = static_cast<char>('a' + random() % 26);
      keys.push_back({static_cast<std::uint8_t>(letter), std::string(1, letter)});
    } else {
      keys.push_back(moves[random() % moves.size()]);
    }
  }
  return keys;
}

TEST_F(ScreenSizeTest, StormOfResizesWhileTypingLosesNothing) {
  constexpr int Keys = 2000, Resizes = 200;
  std::mt19937 random(2026);
  const std::vector<StormKey> keys = StormKeys(random, Keys);
  const std::string text = NumberedLines(80);

  PtySession velm(Options(25, 80, text));
  ASSERT_TRUE(velm.WaitForRow(25, HelpLine)) << velm.Dump();
  std::uniform_int_distribution<int> anyRows(4, 70), anyColumns(30, 260);
  std::uniform_int_distribution<int> fullRows(13, 70), fullColumns(80, 255);
  int rows = 25, columns = 80;
  for (int r = 0; r < Resizes; ++r) {
    for (int k = r * Keys / Resizes; k < (r + 1) * Keys / Resizes; ++k) {
      velm.Send(keys[static_cast<std::size_t>(k)].bytes);
    }
    // The last size shows the whole screen, to be compared cell for cell.
    const bool last = r == Resizes - 1;
    rows = last ? fullRows(random) : anyRows(random);
    columns = last ? fullColumns(random) : anyColumns(random);
    velm.Resize(rows, columns);
    velm.Idle(2ms);  // velm reads, paints and takes resizes meanwhile
  }
  velm.Send("\x11R");  // ^Q R: the start of the text, a view that no size history changes

  EditorHarness headless(text, true, {.rows = rows, .columns = columns});
  for (const StormKey& key : keys) headless.Key(key.word);
  headless.Key(pc::keys::Ctrl('Q')).Key('R').Pause();
  std::vector<std::string> want;
  int wantCol = 0, wantRow = 0;
  headless.machine().Call([&] {
    for (int row = 1; row <= rows; ++row) want.push_back(headless.Row(row));
    wantCol = headless.CursorCol();
    wantRow = headless.CursorRow();
  });
  headless.Key(pc::keys::F2).Pause();
  ASSERT_EQ(headless.Run(), -1);
  const std::string saved = headless.FileBytes();
  ASSERT_EQ(static_cast<int>(want.size()), rows);

  const auto showsWant = [&] {
    for (int row = 1; row <= rows; ++row) {
      if (velm.RowText(row) != want[static_cast<std::size_t>(row - 1)]) return false;
    }
    return velm.Cursor().col == wantCol - 1 && velm.Cursor().row == wantRow - 1;
  };
  EXPECT_TRUE(velm.WaitUntil(showsWant, 20s)) << "want " << rows << "x" << columns << "\n"
                                              << velm.Dump();
  // F2: the file holds exactly the text the keys made.
  velm.Send("\x1bOQ");
  EXPECT_TRUE(velm.WaitUntil([&] { return dir.Read("notes.txt") == saved; }, 20s))
      << velm.Dump();
  ExpectCleanExit(velm);
}

}  // namespace
}  // namespace e2e
