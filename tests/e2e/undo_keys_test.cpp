// ^U and ^^ as a terminal sends them (Ctrl-U is byte 21, Ctrl-6 byte 30):
// typing taken back and done again, and a text taken back to the loaded
// one ends without the quit question.
#include <gtest/gtest.h>

#include "e2e/pty_harness.h"
#include "e2e/velm_fixture.h"

namespace e2e {
namespace {

constexpr std::string_view Undo = "\x15";
constexpr std::string_view Redo = "\x1e";

class UndoKeysTest : public VelmTest {};

TEST_F(UndoKeysTest, CtrlUTakesBackAndCtrlCaretDoesAgain) {
  dir.Write("notes.txt", "alpha\r\n");
  PtySession velm(InXterm({Notes()}));
  ASSERT_TRUE(velm.WaitForRow(2, "alpha")) << velm.Dump();
  velm.Send("xy");
  ASSERT_TRUE(velm.WaitForRow(2, "xyalpha")) << velm.Dump();
  velm.Send(Undo);
  ASSERT_TRUE(velm.WaitForRow(2, "alpha")) << velm.Dump();
  EXPECT_EQ(velm.Cursor().col, 0);
  velm.Send(Redo);
  ASSERT_TRUE(velm.WaitForRow(2, "xyalpha")) << velm.Dump();
  EXPECT_EQ(velm.Cursor().col, 2);
  velm.Send(Undo);
  ASSERT_TRUE(velm.WaitForRow(2, "alpha")) << velm.Dump();
  // Back at the loaded text: Esc ends at once, and the file is as it was.
  velm.Send("\x1b");
  const auto status = velm.WaitForExit();
  ASSERT_TRUE(status) << velm.Dump();
  EXPECT_EQ(status->code, 0);
  EXPECT_EQ(dir.Read("notes.txt"), "alpha\r\n");
}

}  // namespace
}  // namespace e2e
