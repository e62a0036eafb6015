// Keys as an xterm sends them reach the editor as PC keys: the signal and
// flow-control keys are ordinary keys in raw mode, ESC followed at once by
// a key is Alt, cursor keys work in both of xterm's modes.
#include <gtest/gtest.h>

#include <string>

#include "e2e/pty_harness.h"
#include "e2e/velm_fixture.h"

namespace e2e {
namespace {

class KeysTest : public VelmTest {
 protected:
  SpawnOptions Options() const { return OnNotes(TwoLines); }
  static void Start(PtySession& velm) { WaitForStart(velm); }
  // Sends `bytes` and waits until the cursor is in `column` (1-based).
  static bool KeysMoveTo(PtySession& velm, std::string_view bytes, int column) {
    velm.Send(bytes);
    return velm.WaitUntil([&] { return velm.Cursor().col == column - 1; });
  }
  static void ExpectCleanExit(PtySession& velm) {
    velm.Send("\x1b");
    const auto status = velm.WaitForExit();
    ASSERT_TRUE(status) << velm.Dump();
    EXPECT_TRUE(status->exited) << "killed by signal " << status->signal;
    EXPECT_EQ(status->code, 0);
  }
};

struct MoveCase {
  const char* name;
  std::string bytes;
  int column;  // where the cursor ends, starting in column 1
};

void PrintTo(const MoveCase& c, std::ostream* out) { *out << c.name; }

class CursorKeyTest : public KeysTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(CursorKeyTest, MovesTheCursor) {
  PtySession velm(Options());
  Start(velm);
  EXPECT_TRUE(KeysMoveTo(velm, GetParam().bytes, GetParam().column)) << GetParam().name << "\n"
                                                                     << velm.Dump();
}

INSTANTIATE_TEST_SUITE_P(
    Keys, CursorKeyTest,
    ::testing::Values(MoveCase{"Right", "\x1b[C", 2}, MoveCase{"RightApplicationMode", "\x1bOC", 2},
                      MoveCase{"RightRightLeft", "\x1b[C\x1b[C\x1b[D", 2},
                      MoveCase{"CtrlD", "\x04\x04\x04", 4}, MoveCase{"CtrlS", "\x04\x04\x13", 2},
                      MoveCase{"End", "\x1b[F", 11}, MoveCase{"EndVt220", "\x1b[4~", 11},
                      MoveCase{"EndThenHome", "\x1b[F\x1b[H", 1}, MoveCase{"Tab", "\t", 8},
                      MoveCase{"CtrlRight", "\x1b[1;5C", 7}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeysTest, SignalAndFlowControlKeysAreKeys) {
  PtySession velm(Options());
  Start(velm);
  // Ctrl-C, Ctrl-\ and Ctrl-Z would interrupt, quit and stop a program in
  // cooked mode; Ctrl-S would stop the output.
  velm.Send("\x03\x1c\x1a\x13\x11");
  velm.Send("s");  // ^Q s: start of the line
  ASSERT_TRUE(KeysMoveTo(velm, "\x1b[C", 2)) << velm.Dump();
  ExpectCleanExit(velm);
}

TEST_F(KeysTest, EscFollowedAtOnceByAKeyIsAltNotEsc) {
  PtySession velm(Options());
  Start(velm);
  velm.Send("\x1bx");  // Alt+X: an untranslated key, which only repaints
  ASSERT_TRUE(KeysMoveTo(velm, "\x1b[C", 2)) << velm.Dump();
  ExpectCleanExit(velm);
}

TEST_F(KeysTest, FunctionKeysWithoutMeaningOnlyRepaint) {
  PtySession velm(Options());
  Start(velm);
  velm.Send("\x1bOP\x1b[15~\x1b[24~\x1b[1;5P");  // F1, F5, F12, Ctrl+F1
  ASSERT_TRUE(KeysMoveTo(velm, "\x1b[C", 2)) << velm.Dump();
  ExpectCleanExit(velm);
}

TEST_F(KeysTest, EnterAndBackspaceBothForms) {
  PtySession velm(Options());
  Start(velm);
  velm.Send("ab\x7f\x08");  // typed, then rubbed out with DEL and BS
  velm.Send("c\r");
  EXPECT_TRUE(velm.WaitUntil([&] {
    return velm.RowText(2).starts_with("c ") && velm.RowText(3).starts_with("first line");
  })) << velm.Dump();
}

TEST_F(KeysTest, RefusedEditRingsTheTerminalBell) {
  // Two lines too long to be joined: Del at the end of the first refuses.
  dir.Write("long.txt", std::string(200, 'a') + "\r\n" + std::string(200, 'b'));
  SpawnOptions o = Options();
  o.args = {dir.File("long.txt")};
  PtySession velm(o);
  ASSERT_TRUE(velm.WaitForRow(3, "bbbb")) << velm.Dump();
  EXPECT_EQ(velm.Bells(), 0);
  velm.Send("\x1b[F\x1b[3~");  // End, Del
  EXPECT_TRUE(velm.WaitUntil([&] { return velm.Bells() == 1; })) << velm.Dump();
}

TEST_F(KeysTest, MouseMotionMovesTheCursor) {
  SpawnOptions o = Options();
  o.args.insert(o.args.begin(), "-m");
  PtySession velm(o);
  Start(velm);
  ASSERT_EQ(velm.MouseMode(), VTERM_PROP_MOUSE_MOVE);
  // Four columns to the right: 32 mickeys, past the threshold of 25.
  velm.Send("\x1b[<35;10;5M\x1b[<35;14;5M");
  ASSERT_TRUE(velm.WaitUntil([&] { return velm.Cursor().col == 1; })) << velm.Dump();
  // Two rows down: 32 mickeys.
  velm.Send("\x1b[<35;14;7M");
  ASSERT_TRUE(velm.WaitUntil([&] { return velm.Cursor().row == 2; })) << velm.Dump();
}

TEST_F(KeysTest, MouseRightClickIsEsc) {
  SpawnOptions o = Options();
  o.args.insert(o.args.begin(), "-m");
  PtySession velm(o);
  Start(velm);
  // A click as a hand makes it: the button is held for a moment (the mouse
  // module looks at the buttons again after two timer ticks).
  velm.Send("\x1b[<2;10;5M");
  velm.Idle(300ms);
  velm.Send("\x1b[<2;10;5m");
  const auto status = velm.WaitForExit();
  ASSERT_TRUE(status) << velm.Dump();
  EXPECT_EQ(status->code, 0);
  EXPECT_EQ(TerminalDifferences(velm), "");
}

}  // namespace
}  // namespace e2e
