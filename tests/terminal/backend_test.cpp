// The terminal back end on a real pseudo-terminal, without the editor: a
// child process takes the pty as its controlling terminal (/dev/tty), runs
// the machine on the back end and reports what it saw through a pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "console/platform.h"
#include "console/terminal/terminal.h"

namespace vt {
namespace {

int reportFd = -1;  // the child's end of the report pipe

void Report(std::string_view bytes) {
  [[maybe_unused]] const ssize_t n = ::write(reportFd, bytes.data(), bytes.size());
}

struct ChildRun {
  int exitCode = -1;  // -1: did not exit normally
  std::string report;
};

// Runs `body` in a child whose controlling terminal is a fresh pty of 25x80;
// `parent` is called with the pty master and the report so far whenever
// the child reports something, and may type into the pty.
ChildRun RunOnPty(const std::function<int()>& body,
                  const std::function<void(int master, const std::string& report)>& parent = {}) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  EXPECT_GE(master, 0);
  ::grantpt(master);
  ::unlockpt(master);
  const std::string slave = ::ptsname(master);
  struct winsize size {};
  size.ws_row = 25;
  size.ws_col = 80;
  ::ioctl(master, TIOCSWINSZ, &size);
  int pipeFds[2];
  EXPECT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    const int tty = ::open(slave.c_str(), O_RDWR);  // becomes the controlling terminal
    if (tty < 0) ::_exit(120);
    ::setenv("TERM", "xterm-256color", 1);
    reportFd = pipeFds[1];
    ::_exit(body());
  }
  ::close(pipeFds[1]);
  const int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  ChildRun run;
  // Drain the pty (the child would block on a full one), collect the
  // report, until the child has ended; at most ten seconds.
  for (bool ended = false; !ended;) {
    std::array<struct pollfd, 3> fds{
        {{master, POLLIN, 0}, {pipeFds[0], POLLIN, 0}, {pidFd, POLLIN, 0}}};
    if (::poll(fds.data(), fds.size(), 10000) <= 0) {
      ::kill(pid, SIGKILL);
      ADD_FAILURE() << "the child did not end; report so far: " << run.report;
      break;
    }
    char buffer[4096];
    if ((fds[0].revents & POLLIN) != 0) [[maybe_unused]]
      ssize_t n = ::read(master, buffer, sizeof buffer);
    if ((fds[1].revents & POLLIN) != 0) {
      const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
      if (n > 0) {
        run.report.append(buffer, static_cast<std::size_t>(n));
        if (parent) parent(master, run.report);
      }
    }
    ended = (fds[2].revents & POLLIN) != 0;
  }
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  // What the child wrote just before it ended.
  char rest[256];
  for (ssize_t n; (n = ::read(pipeFds[0], rest, sizeof rest)) > 0;) {
    run.report.append(rest, static_cast<std::size_t>(n));
  }
  if (WIFEXITED(wstatus)) run.exitCode = WEXITSTATUS(wstatus);
  ::close(pidFd);
  ::close(pipeFds[0]);
  ::close(master);
  return run;
}

// The hook reports whether the terminal was back in its normal modes when
// it ran, and the signal.
void ReportingHook(int signal) {
  // A second signal now must not cut the end short.
  ::kill(::getpid(), SIGTERM);
  ::kill(::getpid(), SIGINT);
  struct termios t {};
  const int tty = ::open("/dev/tty", O_RDONLY | O_CLOEXEC);
  ::tcgetattr(tty, &t);
  const bool cooked = (t.c_lflag & (ICANON | ECHO | ISIG)) == (ICANON | ECHO | ISIG);
  Report(cooked ? "cooked " : "raw ");
  Report(std::to_string(signal));
}

class TerminationHookTest : public ::testing::TestWithParam<int> {};

TEST_P(TerminationHookTest, RunsOnceTheTerminalIsBackThenExits) {
  const int signal = GetParam();
  const ChildRun run = RunOnPty([signal] {
    pc::StartMachine(OpenTerminal());
    SetTerminationHook(ReportingHook);
    ::kill(::getpid(), signal);
    pc::TheBackend().WaitInput(-1);  // the wait acts on it
    return 99;
  });
  EXPECT_EQ(run.report, "cooked " + std::to_string(signal));
  EXPECT_EQ(run.exitCode, 128 + signal);
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationHookTest,
                         ::testing::Values(SIGHUP, SIGTERM, SIGQUIT, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string("SIG") + ::sigabbrev_np(info.param);
                         });

TEST(TerminalBackendTest, SignalDuringWorkWaitsForTheNextWait) {
  const ChildRun run = RunOnPty([] {
    pc::StartMachine(OpenTerminal());
    SetTerminationHook(ReportingHook);
    ::kill(::getpid(), SIGTERM);
    // Presenting is part of the editor's work: it must not end the program
    // with the text half changed.
    pc::TheBackend().Present();
    Report("presented ");
    pc::TheBackend().WaitInput(0);
    return 99;
  });
  EXPECT_EQ(run.report, "presented cooked 15");
  EXPECT_EQ(run.exitCode, 128 + SIGTERM);
}

TEST(TerminalBackendTest, TypedKeysReachTheBiosKeyBuffer) {
  const ChildRun run = RunOnPty(
      [] {
        pc::StartMachine(OpenTerminal());
        Report("ready;");
        std::string words;
        for (int i = 0; i < 4; ++i) {
          pc::KeyboardRegs regs;
          regs.ax = 0x0000;  // wait for a key
          pc::CallKeyboardService(regs);
          char word[8];
          std::snprintf(word, sizeof word, "%04X ", regs.ax);
          words += word;
        }
        Report(words);
        pc::StopMachine();
        return 0;
      },
      [](int master, const std::string& report) {
        // Up, a typed a, an umlaut and a lone Esc (which only the escape
        // wait turns into a key).
        if (report == "ready;") [[maybe_unused]]
          ssize_t n = ::write(master, "\x1b[Aa\xc3\xa4\x1b", 8);
      });
  EXPECT_EQ(run.report, "ready;4800 1E61 0084 011B ");
  EXPECT_EQ(run.exitCode, 0);
}

// Long work peeks at the keyboard step after step; the back end does not
// ask the terminal at every one of them, but a key typed meanwhile is found
// all the same, and a wait for a key right after such peeks takes the next
// one at once.
TEST(TerminalBackendTest, QuickPeeksAndTheWaitAfterThemFindTypedKeys) {
  const ChildRun run = RunOnPty(
      [] {
        pc::StartMachine(OpenTerminal());
        const int tty = ::open("/dev/tty", O_RDONLY | O_CLOEXEC);
        pc::KeyboardRegs regs{.ax = 0x0100};
        pc::CallKeyboardService(regs);
        Report(regs.zeroFlag ? "ready;" : "key before typing;");
        struct pollfd typed {
          tty, POLLIN, 0
        };
        if (::poll(&typed, 1, 5000) != 1) return 3;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        do {
          regs = {.ax = 0x0100};
          pc::CallKeyboardService(regs);
        } while (regs.zeroFlag && std::chrono::steady_clock::now() < end);
        std::string words;
        char word[8];
        std::snprintf(word, sizeof word, "%04X ", regs.zeroFlag ? 0 : regs.ax);
        words += word;
        regs = {.ax = 0x0000};
        pc::CallKeyboardService(regs);
        Report(words + "peeked;");
        // The last peek was a moment ago; the next key is typed now.
        regs = {.ax = 0x0000};
        pc::CallKeyboardService(regs);
        std::snprintf(word, sizeof word, "%04X", regs.ax);
        Report(word);
        pc::StopMachine();
        return 0;
      },
      [](int master, const std::string& report) {
        if (report == "ready;") [[maybe_unused]]
          ssize_t n = ::write(master, "a", 1);
        if (report.ends_with("peeked;")) [[maybe_unused]]
          ssize_t n = ::write(master, "b", 1);
      });
  EXPECT_EQ(run.report, "ready;1E61 peeked;3062");
  EXPECT_EQ(run.exitCode, 0);
}

TEST(TerminalBackendTest, KeysTypedBeforeTheEndAreNotLeftForTheShell) {
  const ChildRun run = RunOnPty(
      [] {
        pc::StartMachine(OpenTerminal());
        const int tty = ::open("/dev/tty", O_RDONLY | O_CLOEXEC);
        Report("ready;");
        struct pollfd typed {
          tty, POLLIN, 0
        };
        if (::poll(&typed, 1, 5000) != 1) return 3;
        pc::StopMachine();  // the terminal back in its normal modes
        int waiting = -1;
        ::ioctl(tty, FIONREAD, &waiting);
        Report(std::to_string(waiting));
        return 0;
      },
      [](int master, const std::string& report) {
        // A command line typed at the editor: it must not run in the shell.
        if (report == "ready;") [[maybe_unused]]
          ssize_t n = ::write(master, "rm x\n", 5);
      });
  EXPECT_EQ(run.report, "ready;0");
  EXPECT_EQ(run.exitCode, 0);
}

TEST(TerminalBackendTest, TextModeFollowsTheTerminalSize) {
  const ChildRun run = RunOnPty([] {
    auto backend = OpenTerminal({.mouse = true});
    const pc::ScreenSize size = backend->DisplaySize();
    Report(std::to_string(size.rows) + "x" + std::to_string(size.columns) +
           (backend->Monochrome() ? " mono" : " colour") +
           (backend->HasMouse() ? " mouse" : " no mouse"));
    return 0;
  });
  EXPECT_EQ(run.report, "25x80 colour mouse");
}

}  // namespace
}  // namespace vt
