// Files that are not text files: devices (other than /dev/null), FIFOs,
// sockets and directories. velm refuses them at start with a notice and in
// ^K R by asking again, never waits in a read, and every ending signal
// still ends it with the terminal given back (and, with unsaved text, the
// recovery file written).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "e2e/pty_harness.h"
#include "e2e/velm_fixture.h"

namespace e2e {
namespace {


enum class Kind { Device, Fifo, Socket, Directory, Terminal };

struct RefusedCase {
  const char* name;
  Kind kind;
  const char* device;  // for Kind::Device
  int signal;
  const char* notice;  // at start
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

// Makes the file of the case in `dir`; the name to give velm, or empty
// (with `skip` set) when this machine has no such file.
std::string MakeFile(const RefusedCase& c, const TempDir& dir, int& keep, std::string& skip) {
  switch (c.kind) {
    case Kind::Device: {
      struct stat st {};
      if (::stat(c.device, &st) != 0) skip = std::string("no ") + c.device;
      return c.device;
    }
    case Kind::Fifo:
      if (::mkfifo(dir.File("pipe").c_str(), 0600) != 0) skip = "cannot make a FIFO";
      return "pipe";
    case Kind::Socket: {
      keep = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      const std::string path = dir.File("socket");
      std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
      if (keep < 0 || ::bind(keep, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        skip = "cannot make a socket";
      }
      return "socket";
    }
    case Kind::Directory:
      std::filesystem::create_directory(dir.File("sub"));
      return "sub";
    case Kind::Terminal: {
      keep = ::posix_openpt(O_RDWR | O_NOCTTY);
      if (keep < 0 || ::grantpt(keep) != 0 || ::unlockpt(keep) != 0) {
        skip = "cannot open a pseudo-terminal";
        return {};
      }
      return ::ptsname(keep);
    }
  }
  return {};
}

class RefusedFileTest : public VelmTest, public ::testing::WithParamInterface<RefusedCase> {
 protected:
  void SetUp() override {
    name_ = MakeFile(GetParam(), dir, keep_, skip_);
    if (!skip_.empty()) GTEST_SKIP() << skip_;
  }
  void TearDown() override {
    if (keep_ >= 0) ::close(keep_);
  }
  SpawnOptions Options(const std::string& file) const {
    SpawnOptions o = InXterm({file});
    o.workDir = dir.Path();
    return o;
  }
  void EndsBySignal(PtySession& velm) {
    ::kill(velm.Pid(), GetParam().signal);
    const auto status = velm.WaitForExit();
    ASSERT_TRUE(status) << "the signal did not end velm\n" << velm.Dump();
    EXPECT_TRUE(status->exited) << "died of signal " << status->signal;
    EXPECT_EQ(status->code, 128 + GetParam().signal);
    EXPECT_EQ(TerminalDifferences(velm), "") << velm.Dump();
  }
  std::string name_, skip_;
  int keep_ = -1;
};

TEST_P(RefusedFileTest, AtStartIsRefusedWithANotice) {
  PtySession velm(Options(name_));
  ASSERT_TRUE(velm.WaitForRow(25, HelpLine, std::chrono::seconds(3)))
      << "velm waits on " << name_ << "\n"
      << velm.Dump();
  EXPECT_NE(velm.RowText(1).find(std::string("File not read: ") + GetParam().notice),
            std::string::npos)
      << velm.Dump();
  // Typed text is not saved over the file either.
  velm.Send("typed\x1bOQ");
  ASSERT_TRUE(velm.WaitUntil([&] {
    return velm.RowText(1).find("Not saved: ") != std::string::npos;
  })) << velm.Dump();
  EndsBySignal(velm);
}

TEST_P(RefusedFileTest, ThroughBlockReadAsksAgainAndSignalsStillWork) {
  dir.Write("notes.txt", "text");
  PtySession velm(Options("notes.txt"));
  ASSERT_TRUE(velm.WaitForRow(2, "text")) << velm.Dump();
  velm.Send("x\x0br");  // a change, then ^K R
  const auto prompt = [&] { return velm.RowText(1).starts_with("Datei zum Lesen: "); };
  ASSERT_TRUE(velm.WaitUntil(prompt)) << velm.Dump();
  velm.Send(name_);
  ASSERT_TRUE(velm.WaitUntil([&] { return velm.RowText(1).find(name_) != std::string::npos; }))
      << velm.Dump();
  velm.Send("\r");
  // Refused: the prompt is back, empty.
  ASSERT_TRUE(velm.WaitUntil([&] {
    return prompt() && velm.RowText(1).find(name_) == std::string::npos;
  }, std::chrono::seconds(3)))
      << "velm waits on " << name_ << "\n"
      << velm.Dump();
  EndsBySignal(velm);
  EXPECT_EQ(dir.Read("notes.txt"), "text");
  EXPECT_EQ(dir.Read("notes.txt.save"), "xtext") << "the unsaved text was lost";
}

INSTANTIATE_TEST_SUITE_P(
    Files, RefusedFileTest,
    ::testing::Values(
        RefusedCase{"KernelLog", Kind::Device, "/dev/kmsg", SIGTERM, "Not a regular file"},
        RefusedCase{"Zero", Kind::Device, "/dev/zero", SIGHUP, "Not a regular file"},
        RefusedCase{"Random", Kind::Device, "/dev/urandom", SIGINT, "Not a regular file"},
        RefusedCase{"BlockDevice", Kind::Device, "/dev/loop0", SIGTERM, "Not a regular file"},
        RefusedCase{"Terminal", Kind::Terminal, "", SIGHUP, "Not a regular file"},
        RefusedCase{"Fifo", Kind::Fifo, "", SIGINT, "Not a regular file"},
        RefusedCase{"Socket", Kind::Socket, "", SIGTERM, "Not a regular file"},
        RefusedCase{"Directory", Kind::Directory, "", SIGHUP, "Is a directory"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// A write that waits (^K W to a terminal whose other side reads nothing)
// gives way to a signal that ends velm: the terminal comes back and the
// unsaved text goes to the recovery file.
TEST(BlockedWrite, EndsOnASignalWithTheTextKept) {
  TempDir dir;
  std::string text;
  for (int i = 0; i < 500; ++i) text += std::string(200, static_cast<char>('a' + i % 26)) + "\r\n";
  dir.Write("notes.txt", text);
  // Nobody reads this terminal: a writer fills its buffer and waits.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string terminal = ::ptsname(master);
  SpawnOptions o;
  o.args = {"notes.txt"};
  o.env = {{"TERM", "xterm-256color"}};
  o.workDir = dir.Path();
  PtySession velm(o);
  ASSERT_TRUE(velm.WaitForRow(2, "aaaa")) << velm.Dump();
  // A change; the whole text as the block (^K B, ^Q C, ^K K); ^K W.
  velm.Send("x\x1b[D\x0b" "b" "\x11" "c" "\x0b" "k" "\x0b" "w");
  ASSERT_TRUE(velm.WaitUntil([&] {
    return velm.RowText(1).starts_with("Datei zum Schreiben: ");
  })) << velm.Dump();
  velm.Send(terminal + "\r");
  velm.Idle(std::chrono::milliseconds(300));
  ::kill(velm.Pid(), SIGTERM);
  const auto status = velm.WaitForExit(std::chrono::seconds(3));
  ::close(master);  // lets a velm that still waits go on, and end
  ASSERT_TRUE(status) << "the signal did not end the waiting write\n" << velm.Dump();
  EXPECT_EQ(status->code, 128 + SIGTERM);
  EXPECT_EQ(TerminalDifferences(velm), "") << velm.Dump();
  EXPECT_EQ(dir.Read("notes.txt.save"), "x" + text);
}

}  // namespace
}  // namespace e2e
