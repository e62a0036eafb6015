// Leaving velm gives the terminal back as it was, however it ends: Esc,
// F10, a signal from outside, a crash, the terminal going away. While it
// runs the terminal is in raw mode on the alternate screen.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "e2e/pty_harness.h"
#include "e2e/velm_fixture.h"

namespace e2e {
namespace {

constexpr std::string_view ShellText = "user@host:~$ velm notes.txt";

class ExitTest : public VelmTest {
 protected:
  SpawnOptions Options() const {
    // With the mouse, so that every mode velm can switch on is on.
    SpawnOptions o = OnNotes(TwoLines, {"-m"});
    o.before = std::string(ShellText) + "\r\n";
    return o;
  }
  // The cursor has the terminal's default style (a block in libvterm,
  // which also shows the reset to the default, DECSCUSR 0, as a block): an
  // underline or a bar left behind by velm shows here. libvterm does not
  // tell a blinking block from a steady one.
  static void ExpectDefaultCursorStyle(const PtySession& velm) {
    EXPECT_EQ(velm.CursorShape(), VTERM_PROP_CURSORSHAPE_BLOCK) << velm.Dump();
  }
  // Waits until velm's screen is up.
  static void Start(PtySession& velm) { WaitForStart(velm); }
  void ExpectShellScreenBack(const PtySession& velm) {
    EXPECT_EQ(TerminalDifferences(velm), "") << velm.Dump();
    ExpectDefaultCursorStyle(velm);
    EXPECT_TRUE(velm.RowText(1).starts_with(ShellText)) << velm.Dump();
    EXPECT_EQ(dir.Read("notes.txt"), "first line\r\nsecond line");
  }
};

TEST_F(ExitTest, RunsInRawModeOnTheAlternateScreen) {
  PtySession velm(Options());
  Start(velm);
  EXPECT_TRUE(velm.AltScreen());
  const struct termios t = velm.Modes();
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u)
      << "canonical, echo or signal keys still on";
  EXPECT_EQ(t.c_iflag & (IXON | ICRNL | ISTRIP), 0u)
      << "flow control, CR translation or stripping still on";
  EXPECT_EQ(velm.MouseMode(), VTERM_PROP_MOUSE_MOVE) << "motion reporting is on while velm runs";
}

struct QuitKey {
  const char* name;
  std::string bytes;
};

void PrintTo(const QuitKey& c, std::ostream* out) { *out << c.name; }

class QuitKeyTest : public ExitTest, public ::testing::WithParamInterface<QuitKey> {};

TEST_P(QuitKeyTest, EndsWithZeroAndGivesTheTerminalBack) {
  PtySession velm(Options());
  Start(velm);
  velm.Send(GetParam().bytes);
  const auto status = velm.WaitForExit();
  ASSERT_TRUE(status) << GetParam().name << " did not end velm\n" << velm.Dump();
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0);
  ExpectShellScreenBack(velm);
}

INSTANTIATE_TEST_SUITE_P(Keys, QuitKeyTest,
                         ::testing::Values(QuitKey{"Esc", "\x1b"}, QuitKey{"F10", "\x1b[21~"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SignalCase {
  int signal;
  const char* name;
};

void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.name; }

class TerminationSignalTest : public ExitTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(TerminationSignalTest, ExitsWith128PlusSignalAndRestores) {
  PtySession velm(Options());
  Start(velm);
  ASSERT_EQ(::kill(velm.Pid(), GetParam().signal), 0);
  const auto status = velm.WaitForExit();
  ASSERT_TRUE(status) << velm.Dump();
  EXPECT_TRUE(status->exited) << "died of signal " << status->signal;
  EXPECT_EQ(status->code, 128 + GetParam().signal);
  ExpectShellScreenBack(velm);
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationSignalTest,
                         ::testing::Values(SignalCase{SIGTERM, "SIGTERM"},
                                           SignalCase{SIGHUP, "SIGHUP"},
                                           SignalCase{SIGQUIT, "SIGQUIT"},
                                           SignalCase{SIGINT, "SIGINT"}),
                         [](const auto& info) { return std::string(info.param.name); });

class CrashSignalTest : public ExitTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(CrashSignalTest, RestoresTheTerminalAndDiesOfTheSignal) {
  PtySession velm(Options());
  Start(velm);
  ASSERT_EQ(::kill(velm.Pid(), GetParam().signal), 0);
  const auto status = velm.WaitForExit();
  ASSERT_TRUE(status) << velm.Dump();
  EXPECT_FALSE(status->exited);
  EXPECT_EQ(status->signal, GetParam().signal);
  ExpectShellScreenBack(velm);
}

INSTANTIATE_TEST_SUITE_P(Signals, CrashSignalTest,
                         ::testing::Values(SignalCase{SIGSEGV, "SIGSEGV"},
                                           SignalCase{SIGBUS, "SIGBUS"},
                                           SignalCase{SIGFPE, "SIGFPE"},
                                           SignalCase{SIGABRT, "SIGABRT"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExitTest, SignalDuringAnEscapeSequenceStillRestores) {
  PtySession velm(Options());
  Start(velm);
  velm.Send("\x1b[1;");  // a key sequence cut short
  ASSERT_EQ(::kill(velm.Pid(), SIGTERM), 0);
  const auto status = velm.WaitForExit();
  ASSERT_TRUE(status) << velm.Dump();
  EXPECT_EQ(status->code, 128 + SIGTERM);
  ExpectShellScreenBack(velm);
}

TEST_F(ExitTest, TerminationWithTheCursorHiddenShowsItAgain) {
  PtySession velm(Options());
  Start(velm);
  velm.Send("y\x1b");  // a change and Esc: the quit prompt hides the cursor
  ASSERT_TRUE(velm.WaitUntil([&] { return !velm.CursorVisible(); })) << velm.Dump();
  ASSERT_EQ(::kill(velm.Pid(), SIGTERM), 0);
  const auto status = velm.WaitForExit();
  ASSERT_TRUE(status) << velm.Dump();
  EXPECT_EQ(status->code, 128 + SIGTERM);
  EXPECT_EQ(TerminalDifferences(velm), "") << velm.Dump();
  ExpectDefaultCursorStyle(velm);
}

TEST_F(ExitTest, AltKeyIsNotSwitchedToEightBitMeta) {
  PtySession velm(Options());
  Start(velm);
  velm.Send("\x1b");
  ASSERT_TRUE(velm.WaitForExit());
  EXPECT_EQ(velm.Output().find("\x1b[?1034h"), std::string::npos);
}

TEST_F(ExitTest, TerminalHangUpEndsVelm) {
  PtySession velm(Options());
  Start(velm);
  velm.HangUp();
  const auto status = velm.WaitForExit();
  ASSERT_TRUE(status) << "velm kept running without a terminal";
  // The kernel's SIGHUP or the terminal's end of file, whichever velm
  // sees first: both end it as a hang-up.
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 128 + SIGHUP);
  EXPECT_EQ(dir.Read("notes.txt"), "first line\r\nsecond line");
}

TEST_F(ExitTest, StopFromOutsideGivesTheTerminalBackUntilContinued) {
  SpawnOptions o = Options();
  o.jobControl = true;
  PtySession velm(o);
  Start(velm);
  ASSERT_EQ(::kill(velm.Pid(), SIGTSTP), 0);
  ASSERT_TRUE(velm.WaitForStop()) << velm.Dump();
  EXPECT_EQ(TerminalDifferences(velm), "") << "while stopped\n" << velm.Dump();
  ASSERT_EQ(::kill(velm.Pid(), SIGCONT), 0);
  // Back on the alternate screen, redrawn, with mouse reporting.
  EXPECT_TRUE(velm.WaitUntil([&] {
    return velm.AltScreen() && velm.RowText(25).starts_with(HelpLine) &&
           velm.RowText(2).starts_with("first line") && velm.MouseMode() == VTERM_PROP_MOUSE_MOVE;
  })) << velm.Dump();
  velm.Send("\x1b");
  const auto status = velm.WaitForExit();
  ASSERT_TRUE(status) << velm.Dump();
  EXPECT_EQ(status->code, 0);
  ExpectShellScreenBack(velm);
}

TEST_F(ExitTest, TerminalTypesVelmCannotDriveAreAClearError) {
  struct Case {
    const char* term;
    const char* message;
  };
  for (const Case c : {
           Case{"no-such-terminal", "unknown terminal type \"no-such-terminal\""},
           Case{"dumb", "terminal type \"dumb\" cannot address the cursor"},
       }) {
    SpawnOptions o = Options();
    o.env = {{"TERM", c.term}};
    o.captureStderr = true;
    PtySession velm(o);
    const auto status = velm.WaitForExit();
    ASSERT_TRUE(status) << c.term;
    EXPECT_EQ(status->code, 1) << c.term;
    EXPECT_EQ(velm.Stderr(), std::string("velm: cannot open terminal: ") + c.message + "\n");
    ExpectShellScreenBack(velm);
  }
}

}  // namespace
}  // namespace e2e
