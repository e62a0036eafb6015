// Terminals without an alternate screen (vt100, the Linux console): at the
// end velm blanks its screen and leaves the cursor on the bottom row, so
// that neither the editor's text nor a dialog stays under the shell.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "e2e/pty_harness.h"
#include "e2e/velm_fixture.h"

namespace e2e {
namespace {


struct EndCase {
  const char* name;
  const char* term;
  bool bySignal;
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class PlainTerminalTest : public VelmTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(PlainTerminalTest, EndBlanksTheScreenAndLeavesTheCursorAtTheBottom) {
  SpawnOptions o = OnNotes(TwoLines);
  o.env = {{"TERM", GetParam().term}};
  PtySession velm(o);
  ASSERT_NO_FATAL_FAILURE(WaitForStart(velm));
  ASSERT_FALSE(velm.AltScreen());
  if (GetParam().bySignal) {
    ::kill(velm.Pid(), SIGTERM);
  } else {
    // A change, Esc, the Warning box, and NO: the box was the last screen.
    velm.Send("x\x1b");
    ASSERT_TRUE(velm.WaitUntil([&] {
      return velm.RowText(8).find("File not saved. Do it now?") != std::string::npos;
    })) << velm.Dump();
    velm.Send("n");
  }
  const auto status = velm.WaitForExit();
  ASSERT_TRUE(status) << velm.Dump();
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(velm.RowText(row).find_first_not_of(' '), std::string::npos)
        << "row " << row << " still shows velm\n"
        << velm.Dump();
  }
  EXPECT_EQ(velm.Cursor().row, 24) << velm.Dump();
  EXPECT_EQ(velm.Cursor().col, 0) << velm.Dump();
  EXPECT_EQ(dir.Read("notes.txt"), "first line\r\nsecond line");
}

INSTANTIATE_TEST_SUITE_P(Terminals, PlainTerminalTest,
                         ::testing::Values(EndCase{"Vt100Quit", "vt100", false},
                                           EndCase{"LinuxQuit", "linux", false},
                                           EndCase{"Vt100Signal", "vt100", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
