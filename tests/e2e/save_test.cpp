// F2 in a real terminal writes the file; the keys arrive as xterm sends
// them. A key after F2 whose effect shows on the screen tells the test
// that the save before it has finished (keys are taken in order).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/pty_harness.h"
#include "e2e/velm_fixture.h"

namespace e2e {
namespace {

constexpr std::string_view F2 = "\x1bOQ";
constexpr std::string_view Right = "\x1b[C";

class SaveTest : public VelmTest {
 protected:
  // No fixture: no file, velm makes it.
  SpawnOptions Options(std::string_view fixture, bool dos = false) const {
    if (!fixture.empty()) dir.Write("notes.txt", fixture);
    std::vector<std::string> args{Notes()};
    if (dos) args.insert(args.begin(), "--dos");
    return InXterm(std::move(args));
  }
  // F2, then Right; true once the cursor stands in column `column` (1-based).
  static bool SaveAndWait(PtySession& velm, int column) {
    velm.Send(F2);
    velm.Send(Right);
    return velm.WaitUntil([&] { return velm.Cursor().col == column - 1; });
  }
};

TEST_F(SaveTest, F2WritesTheFileInTheLineFormat) {
  PtySession velm(Options("alpha\r\nbeta\rgamma\r\n"));
  ASSERT_TRUE(velm.WaitForRow(25, HelpLine)) << velm.Dump();
  ASSERT_TRUE(SaveAndWait(velm, 2)) << velm.Dump();
  // A lone CR ends a line and comes back as CR LF; nothing after the last.
  EXPECT_EQ(dir.Read("notes.txt"), "alpha\r\nbeta\r\ngamma\r\n");
  velm.Send("\x1b");
  const auto status = velm.WaitForExit();
  ASSERT_TRUE(status) << velm.Dump();
  EXPECT_EQ(status->code, 0);
}

TEST_F(SaveTest, F2CreatesAMissingFile) {
  PtySession velm(Options(""));
  ASSERT_TRUE(velm.WaitForRow(25, HelpLine)) << velm.Dump();
  ASSERT_FALSE(dir.Read("notes.txt"));
  velm.Send(F2);
  velm.Send("x");
  ASSERT_TRUE(velm.WaitForRow(2, "x")) << velm.Dump();
  EXPECT_EQ(dir.Read("notes.txt"), "");
}

TEST_F(SaveTest, TypedTextIncludingUmlautsIsSavedInCodePage437) {
  PtySession velm(Options("line\r\n"));
  ASSERT_TRUE(velm.WaitForRow(2, "line")) << velm.Dump();
  // ä ö ü Ä Ö Ü ß as a UTF-8 terminal sends them.
  velm.Send("\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x84\xc3\x96\xc3\x9c\xc3\x9f ");
  ASSERT_TRUE(velm.WaitForRow(2, "äöüÄÖÜß line")) << velm.Dump();
  ASSERT_TRUE(SaveAndWait(velm, 10)) << velm.Dump();
  EXPECT_EQ(dir.Read("notes.txt"), "\x84\x94\x81\x8e\x99\x9a\xe1 line\r\n");
}

TEST_F(SaveTest, LiteralControlCharacterIsSaved) {
  // ^P then a key inserts it as a literal character.
  PtySession velm(Options("x"));
  ASSERT_TRUE(velm.WaitForRow(2, "x")) << velm.Dump();
  velm.Send("\x10\x01");  // ^P ^A: character 1
  ASSERT_TRUE(velm.WaitUntil([&] { return velm.Char(2, 2) == U'x'; })) << velm.Dump();
  ASSERT_TRUE(SaveAndWait(velm, 3)) << velm.Dump();
  EXPECT_EQ(dir.Read("notes.txt"), "\x01x");
}

TEST_F(SaveTest, BoxDrawingCharactersRoundTrip) {
  PtySession velm(Options("x", true));
  ASSERT_TRUE(velm.WaitForRow(2, "x")) << velm.Dump();
  velm.Send("\xe2\x94\x8c\xe2\x94\x80\xe2\x95\x97\xe2\x96\x91");  // ┌─╗░
  ASSERT_TRUE(velm.WaitForRow(2, "┌─╗░x")) << velm.Dump();
  ASSERT_TRUE(SaveAndWait(velm, 6)) << velm.Dump();
  EXPECT_EQ(dir.Read("notes.txt"), "\xda\xc4\xbb\xb0x");
}

TEST_F(SaveTest, QuitDialogIsDrawnWithItsFrameAndColours) {
  PtySession velm(Options("x"));
  ASSERT_TRUE(velm.WaitForRow(2, "x")) << velm.Dump();
  velm.Send("y\x1b");  // a change, then Esc: the unsaved-changes prompt
  // The whole window, down to its bottom-right corner, and the hidden cursor.
  ASSERT_TRUE(velm.WaitUntil([&] {
    return velm.RowText(6).find(" Warning ") != std::string::npos && velm.Char(70, 12) != 0 &&
           !velm.CursorVisible();
  })) << velm.Dump();
  EXPECT_EQ(static_cast<std::uint32_t>(velm.Char(10, 6)), static_cast<std::uint32_t>(U'┌'))
      << velm.Dump();
  EXPECT_EQ(static_cast<std::uint32_t>(velm.Char(70, 12)), static_cast<std::uint32_t>(U'┘'))
      << velm.Dump();
  EXPECT_EQ(static_cast<std::uint32_t>(velm.Char(10, 9)), static_cast<std::uint32_t>(U'│'))
      << velm.Dump();
  EXPECT_TRUE(CloseTo(velm.Foreground(10, 6), PcRgb(15)));
  EXPECT_TRUE(CloseTo(velm.Background(10, 6), PcRgb(4)));
  EXPECT_FALSE(velm.CursorVisible()) << "the menu hides the cursor";
  velm.Send("n");  // NO: end without saving
  const auto status = velm.WaitForExit();
  ASSERT_TRUE(status) << velm.Dump();
  EXPECT_EQ(status->code, 0);
  EXPECT_EQ(dir.Read("notes.txt"), "x");
  EXPECT_EQ(TerminalDifferences(velm), "");
}

}  // namespace
}  // namespace e2e
