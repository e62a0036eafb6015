// velm without a terminal: the usage text on standard output (redirected,
// with or without a terminal around), and the error when a file is given
// but there is no terminal to edit it on.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "e2e/pty_harness.h"

namespace e2e {
namespace {

constexpr std::string_view Syntax = "VELM Syntax: VELM <EDITFILE>";

// CR LF, the 48-character banner, CR LF, the syntax line, CR LF.
void ExpectUsage(const std::string& out) {
  ASSERT_EQ(out.size(), 2 + 48 + 2 + Syntax.size() + 2) << out;
  EXPECT_EQ(out.substr(0, 2), "\r\n");
  EXPECT_TRUE(out.substr(2, 48).starts_with("VELM V1.0")) << out;
  EXPECT_EQ(out.find_first_of("\r\n", 2), 50u) << "the banner is 48 characters";
  EXPECT_EQ(out.substr(50), "\r\n" + std::string(Syntax) + "\r\n");
}

TEST(UsageTest, WithoutAnyTerminal) {
  const DetachedResult r = RunDetached({});
  EXPECT_TRUE(r.status.exited);
  EXPECT_EQ(r.status.code, 0);
  EXPECT_EQ(r.err, "");
  ExpectUsage(r.out);
}

TEST(UsageTest, RedirectedInATerminalLeavesTheTerminalAlone) {
  SpawnOptions o;
  o.env = {{"TERM", "xterm-256color"}};
  o.captureStdout = true;
  PtySession velm(o);
  const auto status = velm.WaitForExit();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 0);
  ExpectUsage(velm.Stdout());
  EXPECT_EQ(velm.BytesReceived(), 0u) << "nothing may reach the terminal\n" << velm.Dump();
  EXPECT_EQ(TerminalDifferences(velm), "");
}

TEST(NoTerminalTest, FileArgumentWithoutTerminalIsAnErrorAndTouchesNothing) {
  TempDir dir;
  const DetachedResult r = RunDetached({dir.File("new.txt")});
  EXPECT_TRUE(r.status.exited);
  EXPECT_EQ(r.status.code, 1);
  EXPECT_EQ(r.err, "velm: cannot open terminal: No such device or address\n");
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(dir.Read("new.txt")) << "a missing file must not be created";
}

TEST(NoTerminalTest, ExistingFileIsLeftAsItWas) {
  TempDir dir;
  dir.Write("old.txt", "keep\r\nme");
  struct stat before {};
  ASSERT_EQ(::stat(dir.File("old.txt").c_str(), &before), 0);
  const DetachedResult r = RunDetached({dir.File("old.txt")});
  EXPECT_EQ(r.status.code, 1);
  EXPECT_EQ(dir.Read("old.txt"), "keep\r\nme");
  struct stat after {};
  ASSERT_EQ(::stat(dir.File("old.txt").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
}

}  // namespace
}  // namespace e2e
