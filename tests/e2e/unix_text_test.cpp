// Unix and UTF-8 texts in a real terminal: the notice at start, the question
// before the first save of a text that loading changed, and the bell for a
// character the text cannot hold.
#include <gtest/gtest.h>

#include <string>

#include "e2e/pty_harness.h"
#include "e2e/velm_fixture.h"

namespace e2e {
namespace {

constexpr std::string_view F2 = "\x1bOQ";

class UnixTextTest : public VelmTest {
 protected:
  SpawnOptions Options(std::string_view fixture) const { return OnNotes(fixture); }
  // Looks for `text` within single rows, so a text broken over two rows is not found. A caller
  // need not know where on the screen a box is drawn.
  static bool OnScreen(PtySession& velm, std::string_view text) {
    for (int row = 1; row <= 25; ++row) {
      if (velm.RowText(row).find(text) != std::string::npos) return true;
    }
    return false;
  }
};

TEST_F(UnixTextTest, LongLinesAreNamedAndTheFirstSaveAsks) {
  // The first line has 300 characters, 45 more than the 255 a line can have, so loading has to
  // split it.
  const std::string file = std::string(300, 'x') + "\nend\n";
  PtySession velm(Options(file));
  ASSERT_TRUE(velm.WaitForRow(25, HelpLine)) << velm.Dump();
  ASSERT_TRUE(velm.WaitUntil([&] { return velm.RowText(1).find("1 long line split") != std::string::npos; }))
      << velm.Dump();
  velm.Send(F2);
  ASSERT_TRUE(velm.WaitUntil([&] { return OnScreen(velm, "Loading changed this file"); }))
      << velm.Dump();
  velm.Send("n");  // NO: nothing written
  // The question must be gone before the file is read. Otherwise the comparison could pass simply
  // because velm had not dealt with the answer yet.
  ASSERT_TRUE(velm.WaitUntil([&] { return !OnScreen(velm, "Loading changed this file"); }))
      << velm.Dump();
  EXPECT_EQ(dir.Read("notes.txt"), file);
  // A NO settles nothing for later, so the second F2 has to ask again.
  velm.Send(F2);
  ASSERT_TRUE(velm.WaitUntil([&] { return OnScreen(velm, "Loading changed this file"); }))
      << velm.Dump();
  velm.Send("y");  // YES: the lines as they are now
  // 300 = 255 + 45: the split made at loading becomes a real line break in the file, with LF as in
  // the rest of it.
  const std::string split = std::string(255, 'x') + "\n" + std::string(45, 'x') + "\nend\n";
  ASSERT_TRUE(velm.WaitUntil([&] { return dir.Read("notes.txt") == split; })) << velm.Dump();
  velm.Send("\x1b");
  const auto status = velm.WaitForExit();
  ASSERT_TRUE(status) << velm.Dump();
  EXPECT_EQ(status->code, 0);
}

TEST_F(UnixTextTest, CharacterTheTextCannotHoldRingsTheBell) {
  // The literal is cut in two because 'e' is a hex digit and would otherwise be read as part of
  // the \x9f escape.
  PtySession velm(Options("Gr\xc3\xbc\xc3\x9f" "e\n"));
  ASSERT_TRUE(velm.WaitForRow(2, "Grüße")) << velm.Dump();
  const int bells = velm.Bells();
  velm.Send("\xe2\x82\xac" "a\xc3\xa4");  // € refused, a and ä typed
  ASSERT_TRUE(velm.WaitForRow(2, "aäGrüße")) << velm.Dump();
  // The refused character was sent first, so once the two behind it are on the screen its bell has
  // been counted as well.
  EXPECT_EQ(velm.Bells(), bells + 1);
  velm.Send(F2);
  // This save goes through without an answer to any question, and the umlauts go back as UTF-8.
  ASSERT_TRUE(velm.WaitUntil([&] { return dir.Read("notes.txt") == "a\xc3\xa4Gr\xc3\xbc\xc3\x9f" "e\n"; }))
      << velm.Dump();
}

TEST_F(UnixTextTest, Utf8BeyondTheCodePageIsNamedAndTakesNoUmlaut) {
  PtySession velm(Options("5 \xe2\x82\xac\n"));
  ASSERT_TRUE(velm.WaitForRow(25, HelpLine)) << velm.Dump();
  ASSERT_TRUE(velm.WaitUntil([&] { return velm.RowText(1).find("UTF-8 beyond code page 437") != std::string::npos; }))
      << velm.Dump();
  const int bells = velm.Bells();
  velm.Send("\xc3\xa4" "b");
  // The "b" serves as a marker: sent after the umlaut and now directly before the "5", it shows
  // that the umlaut was handled and left nothing behind.
  ASSERT_TRUE(velm.WaitUntil([&] { return velm.RowText(2).starts_with("b5"); })) << velm.Dump();
  EXPECT_EQ(velm.Bells(), bells + 1);
}

}  // namespace
}  // namespace e2e
