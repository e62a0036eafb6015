// The real program on files that are not text files: a FIFO with nobody at
// the other end and a directory. velm starts without waiting for the FIFO,
// F2 neither blocks on it nor dies of a write nobody reads, and the
// directory is never written over; the terminal is given back every time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "e2e/pty_harness.h"
#include "e2e/velm_fixture.h"

namespace e2e {
namespace {


class NotAFileTest : public VelmTest {
 protected:
  SpawnOptions Options(const std::string& path) const {
    SpawnOptions o = InXterm({path});
    o.workDir = dir.Path();
    return o;
  }
  // Opens both ends of the FIFO for a moment, again and again until `done`
  // holds: an open that waits for the other end returns, and its reads or
  // writes end at once. Only a velm that blocks needs this.
  static void UnblockUntil(PtySession& velm, const std::string& fifo,
                           const std::function<bool()>& done) {
    for (int round = 0; round < 50 && !done(); ++round) {
      const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
      velm.Idle(100ms);
    }
  }
  static bool Running(PtySession& velm) { return !velm.WaitForExit(300ms).has_value(); }
};

TEST_F(NotAFileTest, FifoNeitherBlocksNorKillsVelm) {
  const std::string fifo = dir.File("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  PtySession velm(Options(fifo));
  const auto up = [&] { return velm.RowText(25).starts_with(HelpLine); };
  const bool started = velm.WaitUntil(up, 3s);
  UnblockUntil(velm, fifo, up);
  EXPECT_TRUE(started) << "velm waited for a writer to open the FIFO\n" << velm.Dump();
  ASSERT_TRUE(up()) << velm.Dump();

  velm.Send("x");
  ASSERT_TRUE(velm.WaitUntil([&] { return velm.RowText(2).starts_with("x"); })) << velm.Dump();
  velm.Send("\x1bOQ");  // F2
  // The save is over once the status row shows the line number again.
  const auto saved = [&] { return velm.RowText(1).find("Line") != std::string::npos; };
  velm.Idle(300ms);
  const bool answered = velm.WaitUntil(saved, 3s);
  UnblockUntil(velm, fifo, saved);
  EXPECT_TRUE(answered) << "F2 waited for a reader to open the FIFO\n" << velm.Dump();
  if (!Running(velm)) {
    const auto status = velm.WaitForExit();
    FAIL() << "velm died saving into the FIFO: "
           << (status && !status->exited ? "signal " + std::to_string(status->signal) : "exit")
           << "; terminal: " << TerminalDifferences(velm) << "\n"
           << velm.Dump();
  }

  ::kill(velm.Pid(), SIGTERM);
  const auto status = velm.WaitForExit();
  ASSERT_TRUE(status) << velm.Dump();
  EXPECT_TRUE(status->exited) << "died of signal " << status->signal;
  EXPECT_EQ(TerminalDifferences(velm), "") << velm.Dump();
  struct stat st {};
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO was replaced by a file";
}

TEST_F(NotAFileTest, DirectoryIsNeverWrittenOver) {
  const std::string sub = dir.File("sub");
  ASSERT_EQ(::mkdir(sub.c_str(), 0755), 0);
  dir.Write("sub/inside", "kept");
  PtySession velm(Options(sub));
  ASSERT_TRUE(velm.WaitForRow(25, HelpLine)) << velm.Dump();
  velm.Send("typed\x1bOQ");  // F2
  ASSERT_TRUE(velm.WaitUntil([&] { return velm.RowText(2).starts_with("typed"); })) << velm.Dump();
  velm.Idle(300ms);
  EXPECT_TRUE(Running(velm));
  // The save was refused: quitting asks about the unsaved text.
  velm.Send("\x1b");
  ASSERT_TRUE(velm.WaitUntil([&] {
    for (int row = 1; row <= 25; ++row) {
      if (velm.RowText(row).find("File not saved. Do it now?") != std::string::npos) return true;
    }
    return false;
  })) << velm.Dump();
  ::kill(velm.Pid(), SIGTERM);
  const auto status = velm.WaitForExit();
  ASSERT_TRUE(status) << velm.Dump();
  EXPECT_EQ(status->code, 128 + SIGTERM);
  EXPECT_EQ(TerminalDifferences(velm), "") << velm.Dump();
  EXPECT_EQ(dir.Read("sub/inside"), "kept");
  // A new text is a Unix text: its last line ends with an LF.
  EXPECT_EQ(dir.Read("sub.save"), "typed\n") << "the text went to the recovery file";
}

}  // namespace
}  // namespace e2e
