// What velm switches on in the terminal (the window title, bracketed
// paste, mouse reports only with -m), and that every way out switches it
// all off again.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "e2e/pty_harness.h"
#include "e2e/velm_fixture.h"

namespace e2e {
namespace {

constexpr std::string_view PasteOn = "\x1b[?2004h";

bool Sent(const PtySession& velm, std::string_view bytes) {
  return velm.Output().find(bytes) != std::string::npos;
}

class TerminalModesTest : public VelmTest {
 protected:
  SpawnOptions Options(std::vector<std::string> args, const char* term = "xterm-256color") const {
    dir.Write("notes.txt", TwoLines);
    SpawnOptions o = InXterm(std::move(args));
    o.workDir = dir.Path();
    o.env = {{"TERM", term}};
    return o;
  }
  static void Start(PtySession& velm) { WaitForStart(velm); }
  void Quit(PtySession& velm) {
    velm.Send("\x1b");
    const auto status = velm.WaitForExit();
    ASSERT_TRUE(status) << velm.Dump();
    EXPECT_EQ(status->code, 0);
    EXPECT_EQ(TerminalDifferences(velm), "") << velm.Dump();
    EXPECT_EQ(dir.Read("notes.txt"), "first line\r\nsecond line");
  }
};

TEST_F(TerminalModesTest, WithoutMouseOptionNoMouseModeIsSent) {
  PtySession velm(Options({"notes.txt"}));
  Start(velm);
  EXPECT_EQ(velm.MouseMode(), VTERM_PROP_MOUSE_NONE);
  for (const char* mode : {"\x1b[?9h", "\x1b[?1000", "\x1b[?1002", "\x1b[?1003", "\x1b[?1005",
                           "\x1b[?1006", "\x1b[?1015"}) {
    EXPECT_FALSE(Sent(velm, mode)) << "mouse mode " << mode + 1 << " sent";
  }
  // A report a terminal sends anyway is no key: no Enter splits the line.
  velm.Send("\x1b[<0;5;3M\x1b[<0;5;3m\x1b[C");  // a click, then Right
  ASSERT_TRUE(velm.WaitUntil([&] { return velm.Cursor().col == 1; })) << velm.Dump();
  EXPECT_TRUE(velm.RowText(2).starts_with("first line")) << velm.Dump();
  EXPECT_TRUE(velm.RowText(3).starts_with("second line")) << velm.Dump();
  Quit(velm);
}

TEST_F(TerminalModesTest, WithMouseOptionMotionReportingIsOn) {
  PtySession velm(Options({"-m", "notes.txt"}));
  Start(velm);
  EXPECT_EQ(velm.MouseMode(), VTERM_PROP_MOUSE_MOVE);
  Quit(velm);
  EXPECT_EQ(velm.MouseMode(), VTERM_PROP_MOUSE_NONE);
}

TEST_F(TerminalModesTest, BracketedPasteAndTitleWhileRunning) {
  PtySession velm(Options({"notes.txt"}));
  Start(velm);
  EXPECT_TRUE(Sent(velm, PasteOn));
  // The terminal's own title is pushed before velm's is set.
  EXPECT_TRUE(Sent(velm, "\x1b[22;0t\x1b]2;velm notes.txt\a")) << velm.Output();
  Quit(velm);
  EXPECT_TRUE(velm.Output().ends_with("\x1b[23;0t") ||
              velm.Output().find("\x1b[23;0t") > velm.Output().rfind("velm notes.txt"));
}

TEST_F(TerminalModesTest, FileNameCannotSmuggleControlsIntoTheTitle) {
  const std::string name = "a\x1b]0;evil\a\x9b" "b.txt";
  dir.Write(name, "first line\r\nsecond line");
  PtySession velm(Options({name}));
  Start(velm);
  EXPECT_TRUE(Sent(velm, "\x1b]2;velm a?]0;evil??b.txt\a")) << velm.Output();
  EXPECT_FALSE(Sent(velm, "\x1b]0;evil"));
  Quit(velm);
}

TEST_F(TerminalModesTest, TerminalWithoutTheseModesIsSentNone) {
  PtySession velm(Options({"-m", "notes.txt"}, "vt100"));
  ASSERT_TRUE(velm.WaitForRow(25, HelpLine)) << velm.Dump();
  EXPECT_FALSE(Sent(velm, PasteOn));
  EXPECT_FALSE(Sent(velm, "\x1b]2;"));
  EXPECT_FALSE(Sent(velm, "\x1b[22;0t"));
  velm.Send("\x1b");
  ASSERT_TRUE(velm.WaitForExit());
  EXPECT_EQ(TerminalDifferences(velm), "") << velm.Dump();
}

std::size_t Count(std::string_view output, std::string_view bytes) {
  std::size_t count = 0;
  for (auto at = output.find(bytes); at != std::string_view::npos;
       at = output.find(bytes, at + bytes.size())) {
    ++count;
  }
  return count;
}

// A stop that velm cannot catch (SIGSTOP) and one it hands on (SIGTSTP):
// after the continue velm takes the terminal over again, and every title it
// pushed on the terminal's title stack is popped by the end, or the
// terminal would keep "velm notes.txt" as its title.
TEST_F(TerminalModesTest, StopAndContinueKeepTheTitleStackBalanced) {
  for (const int stop : {SIGSTOP, SIGTSTP}) {
    SpawnOptions o = Options({"-m", "notes.txt"});
    o.jobControl = true;
    PtySession velm(o);
    Start(velm);
    ASSERT_EQ(::kill(velm.Pid(), stop), 0);
    ASSERT_TRUE(velm.WaitForStop()) << velm.Dump();
    ASSERT_EQ(::kill(velm.Pid(), SIGCONT), 0);
    ASSERT_TRUE(velm.WaitUntil([&] {
      return velm.AltScreen() && velm.RowText(2).starts_with("first line") &&
             velm.MouseMode() == VTERM_PROP_MOUSE_MOVE;
    })) << velm.Dump();
    velm.Send("\x04");  // ^D, read after the continue: velm has dealt with it
    ASSERT_TRUE(velm.WaitForRow(1, "   Line 1    Col 2")) << velm.Dump();
    velm.Send("\x1b");
    ASSERT_TRUE(velm.WaitForExit()) << velm.Dump();
    EXPECT_EQ(Count(velm.Output(), "\x1b[22;0t"), Count(velm.Output(), "\x1b[23;0t"))
        << "signal " << stop << ": " << velm.Output();
    EXPECT_EQ(velm.MouseMode(), VTERM_PROP_MOUSE_NONE);
    EXPECT_EQ(TerminalDifferences(velm), "") << velm.Dump();
  }
}

struct WayOut {
  const char* name;
  int signal;  // 0: the Esc key
};

void PrintTo(const WayOut& c, std::ostream* out) { *out << c.name; }

class WayOutTest : public TerminalModesTest, public ::testing::WithParamInterface<WayOut> {};

TEST_P(WayOutTest, SwitchesEveryModeOff) {
  PtySession velm(Options({"-m", "notes.txt"}));
  Start(velm);
  ASSERT_EQ(velm.MouseMode(), VTERM_PROP_MOUSE_MOVE);
  ASSERT_TRUE(Sent(velm, PasteOn));
  ASSERT_TRUE(Sent(velm, "\x1b[22;0t"));
  if (GetParam().signal == 0) {
    velm.Send("\x1b");
  } else {
    ASSERT_EQ(::kill(velm.Pid(), GetParam().signal), 0);
  }
  const auto status = velm.WaitForExit();
  ASSERT_TRUE(status) << velm.Dump();
  EXPECT_EQ(TerminalDifferences(velm), "") << velm.Dump();
  EXPECT_EQ(velm.MouseMode(), VTERM_PROP_MOUSE_NONE);
}

INSTANTIATE_TEST_SUITE_P(Ways, WayOutTest,
                         ::testing::Values(WayOut{"Esc", 0}, WayOut{"Hangup", SIGHUP},
                                           WayOut{"Terminate", SIGTERM},
                                           WayOut{"Interrupt", SIGINT}, WayOut{"Quit", SIGQUIT},
                                           WayOut{"Crash", SIGSEGV}, WayOut{"Abort", SIGABRT}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
