// The SPAVLEN program itself: its "/?" output, the arguments it
// ignores, its exit codes for unreadable input and unwritable output, and the
// filtering of large and piecewise input through real descriptors. The program
// is started with posix_spawn, with its standard descriptors redirected.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "filter/reference.h"

extern char** environ;

namespace {

using spavlen_test::RandomText;
using spavlen_test::ReferenceExpand;

constexpr char kUsage[] =
    "SPAVLEN V1.0 (c) The VELM authors, tab expander\r\n"
    "\r\n"
    "SYNTAX: SPAVLEN < inputfile > outputfile\r\n"
    "\r\n";

// A file in the test's temporary folder, open for reading and writing.
class TempFile {
 public:
  explicit TempFile(std::string_view contents = {}) {
    path_ = testing::TempDir() + "spavlen_XXXXXX";
    fd_ = mkostemp(path_.data(), O_CLOEXEC);
    EXPECT_GE(fd_, 0) << std::strerror(errno);
    Write(contents);
    lseek(fd_, 0, SEEK_SET);
  }
  ~TempFile() {
    close(fd_);
    unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

  std::string Contents() const {
    std::string s;
    char buf[65536];
    off_t pos = 0;
    for (;;) {
      ssize_t r = pread(fd_, buf, sizeof buf, pos);
      if (r <= 0) break;
      s.append(buf, static_cast<std::size_t>(r));
      pos += r;
    }
    return s;
  }

 private:
  void Write(std::string_view s) {
    while (!s.empty()) {
      ssize_t w = write(fd_, s.data(), s.size());
      ASSERT_GT(w, 0);
      s.remove_prefix(static_cast<std::size_t>(w));
    }
  }
  std::string path_;
  int fd_ = -1;
};

int OpenOrDie(const char* path, int flags) {
  int fd = open(path, flags | O_CLOEXEC);
  EXPECT_GE(fd, 0) << path << ": " << std::strerror(errno);
  return fd;
}

struct Outcome {
  bool exited = false;  // ended by itself (not by a signal, not timed out)
  int code = -1;
  bool timedOut = false;
};

// Starts SPAVLEN with `args`; standard input and output are `inFd` and
// `outFd` (-1: closed), standard error goes to `errFd`. Waits at most
// `timeout` for the end.
Outcome RunSpavlen(const std::vector<std::string>& args, int inFd, int outFd, int errFd,
                   std::chrono::seconds timeout = std::chrono::seconds(60)) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (inFd < 0) {
    posix_spawn_file_actions_addclose(&fa, 0);
  } else {
    posix_spawn_file_actions_adddup2(&fa, inFd, 0);
  }
  if (outFd < 0) {
    posix_spawn_file_actions_addclose(&fa, 1);
  } else {
    posix_spawn_file_actions_adddup2(&fa, outFd, 1);
  }
  posix_spawn_file_actions_adddup2(&fa, errFd, 2);
  // The program must be the one to deal with SIGPIPE.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> argStore = {SPAVLEN_PATH};
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  Outcome result;
  pid_t pid;
  int rc = posix_spawn(&pid, SPAVLEN_PATH, &fa, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  EXPECT_EQ(rc, 0) << "posix_spawn " << SPAVLEN_PATH << ": " << std::strerror(rc);
  if (rc != 0) return result;

  auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  for (;;) {
    pid_t w = waitpid(pid, &status, WNOHANG);
    if (w == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      result.timedOut = true;
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  result.exited = WIFEXITED(status);
  result.code = result.exited ? WEXITSTATUS(status) : -1;
  EXPECT_FALSE(WIFSIGNALED(status)) << "killed by signal " << WTERMSIG(status);
  return result;
}

// Runs SPAVLEN on `input` (a file) with its output in a file; checks that no
// message appears on standard error.
struct FilterResult {
  Outcome outcome;
  std::string out;
};

FilterResult FilterText(std::string_view input, const std::vector<std::string>& args = {}) {
  TempFile in(input), out, err;
  FilterResult r;
  r.outcome = RunSpavlen(args, in.fd(), out.fd(), err.fd());
  r.out = out.Contents();
  EXPECT_EQ(err.Contents(), "");
  return r;
}

TEST(SpavlenProgram, UsageExactBytesWithoutReadingInput) {
  int p[2];
  ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
  ASSERT_EQ(write(p[1], "abc", 3), 3);  // the write end stays open
  TempFile out, err;
  Outcome o = RunSpavlen({"/?"}, p[0], out.fd(), err.fd());
  EXPECT_TRUE(o.exited);
  EXPECT_EQ(o.code, 0);
  std::string got = out.Contents();
  EXPECT_EQ(got, kUsage);
  EXPECT_EQ(got.find("\r\n"), 47u);
  EXPECT_EQ(got.substr(0, 12), "SPAVLEN V1.0");
  EXPECT_EQ(err.Contents(), "");
  // The input is still unread.
  fcntl(p[0], F_SETFL, O_NONBLOCK);
  char buf[8];
  EXPECT_EQ(read(p[0], buf, sizeof buf), 3);
  close(p[0]);
  close(p[1]);
}

TEST(SpavlenProgram, UsageOnlyForTheFirstArgument) {
  FilterResult r = FilterText("a\tb\r\n", {"/?", "more", "args"});
  EXPECT_EQ(r.outcome.code, 0);
  EXPECT_EQ(r.out, kUsage);
}

TEST(SpavlenProgram, OtherArgumentsAreIgnored) {
  const std::vector<std::vector<std::string>> argLists = {
      {},      {"/?x"},   {"/"}, {"?"},       {"-?"},     {"/h"},   {"/H"}, {"//?"},   {" /?"},
      {"/? "}, {"/\xa8"}, {"x"}, {"x", "/?"}, {"--help"}, {"/?/?"}, {""},   {"", "/?"}};
  for (const auto& args : argLists) {
    std::string shown;
    for (const auto& a : args) shown += "[" + a + "]";
    FilterResult r = FilterText("a\tb\r\n\tc", args);
    EXPECT_TRUE(r.outcome.exited) << shown;
    EXPECT_EQ(r.outcome.code, 0) << shown;
    EXPECT_EQ(r.out, "a       b\r\n        c\r\n") << shown;
  }
}

TEST(SpavlenProgram, EmptyInputGivesEmptyOutput) {
  FilterResult r = FilterText("");
  EXPECT_EQ(r.outcome.code, 0);
  EXPECT_EQ(r.out, "");
}

TEST(SpavlenProgram, DevNullInput) {
  TempFile out, err;
  int in = OpenOrDie("/dev/null", O_RDONLY);
  Outcome o = RunSpavlen({}, in, out.fd(), err.fd());
  close(in);
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(out.Contents(), "");
  EXPECT_EQ(err.Contents(), "");
}

TEST(SpavlenProgram, LargeInputMatchesReference) {
  std::mt19937 rng(20240601);
  std::string input = RandomText(rng, 5'000'000, false);
  FilterResult r = FilterText(input);
  EXPECT_EQ(r.outcome.code, 0);
  EXPECT_TRUE(r.out == ReferenceExpand(input)) << "output differs from the reference";
}

TEST(SpavlenProgram, LargeInputWithCtrlZLate) {
  std::mt19937 rng(7);
  std::string input = RandomText(rng, 3'000'000, false);
  input[2'600'001] = '\x1a';
  FilterResult r = FilterText(input);
  EXPECT_EQ(r.outcome.code, 0);
  EXPECT_TRUE(r.out == ReferenceExpand(input)) << "output differs from the reference";
}

// Input through a non-blocking pipe in small pieces of random size: lines,
// CR LF pairs and tab runs are split between reads.
TEST(SpavlenProgram, PipeInputInSmallPieces) {
  std::mt19937 rng(99);
  std::string input = RandomText(rng, 1'000'000, false);
  int p[2];
  ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
  fcntl(p[0], F_SETFL, O_NONBLOCK);
  std::thread writer([&] {
    std::mt19937 r2(5);
    std::uniform_int_distribution<std::size_t> piece(1, 3000);
    std::size_t pos = 0;
    while (pos < input.size()) {
      std::size_t n = std::min(piece(r2), input.size() - pos);
      ssize_t w = write(p[1], input.data() + pos, n);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) break;
      pos += static_cast<std::size_t>(w);
    }
    close(p[1]);
  });
  TempFile out, err;
  Outcome o = RunSpavlen({}, p[0], out.fd(), err.fd());
  writer.join();
  close(p[0]);
  EXPECT_EQ(o.code, 0);
  EXPECT_TRUE(out.Contents() == ReferenceExpand(input)) << "output differs from the reference";
  EXPECT_EQ(err.Contents(), "");
}

// Nothing after the Ctrl-Z is read: the program ends although its input pipe
// stays open.
TEST(SpavlenProgram, CtrlZEndsWithoutWaitingForMoreInput) {
  int p[2];
  ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
  ASSERT_EQ(write(p[1],
                  "a\tb\r\nab\x1a"
                  "cd\r\n",
                  13),
            13);
  TempFile out, err;
  Outcome o = RunSpavlen({}, p[0], out.fd(), err.fd(), std::chrono::seconds(20));
  EXPECT_FALSE(o.timedOut);
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(out.Contents(), "a       b\r\nab\r\n");
  EXPECT_EQ(err.Contents(), "");
  close(p[0]);
  close(p[1]);
}

// Unwritable output: a full device. The small input fails only with the one
// write at the end (the flush); the large one stops at the first write,
// having read no more than its first block.
TEST(SpavlenProgram, FullDeviceGivesExitCode1) {
  for (std::size_t size : {std::size_t{5}, std::size_t{4000}, std::size_t{20'000'000}}) {
    std::string input;
    while (input.size() < size) input += "a\tb\r\n";
    TempFile in(input), err;
    int full = OpenOrDie("/dev/full", O_WRONLY);
    Outcome o = RunSpavlen({}, in.fd(), full, err.fd());
    close(full);
    EXPECT_TRUE(o.exited) << size;
    EXPECT_EQ(o.code, 1) << size;
    EXPECT_EQ(err.Contents(), "") << size;
    if (size > 10'000'000) {
      EXPECT_LT(lseek(in.fd(), 0, SEEK_CUR), static_cast<off_t>(size / 2))
          << "did not stop at once";
    }
  }
}

TEST(SpavlenProgram, FullDeviceWithUsage) {
  TempFile err;
  int full = OpenOrDie("/dev/full", O_WRONLY);
  int in = OpenOrDie("/dev/null", O_RDONLY);
  Outcome o = RunSpavlen({"/?"}, in, full, err.fd());
  close(full);
  close(in);
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(err.Contents(), "");
}

// Nothing to write, so nothing fails: the output was opened and the input
// copied to its end.
TEST(SpavlenProgram, FullDeviceWithEmptyInput) {
  TempFile in, err;
  int full = OpenOrDie("/dev/full", O_WRONLY);
  Outcome o = RunSpavlen({}, in.fd(), full, err.fd());
  close(full);
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(err.Contents(), "");
}

TEST(SpavlenProgram, ClosedOutputGivesExitCode1) {
  for (std::string_view input : {std::string_view("a\tb\r\n"), std::string_view("")}) {
    TempFile in(input), err;
    Outcome o = RunSpavlen({}, in.fd(), -1, err.fd());
    EXPECT_TRUE(o.exited);
    EXPECT_EQ(o.code, 1) << "input of " << input.size() << " bytes";
    EXPECT_EQ(err.Contents(), "");
  }
}

TEST(SpavlenProgram, ReadOnlyOutputGivesExitCode1) {
  TempFile in("a\r\n"), err;
  int ro = OpenOrDie("/dev/null", O_RDONLY);
  Outcome o = RunSpavlen({}, in.fd(), ro, err.fd());
  close(ro);
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(err.Contents(), "");
}

// A reader that went away: the write fails, exit code 1, not a signal.
TEST(SpavlenProgram, BrokenPipeGivesExitCode1) {
  std::string input;
  while (input.size() < 2'000'000) input += "\tline\r\n";
  TempFile in(input), err;
  int p[2];
  ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
  close(p[0]);
  Outcome o = RunSpavlen({}, in.fd(), p[1], err.fd());
  close(p[1]);
  EXPECT_TRUE(o.exited);
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(err.Contents(), "");
}

TEST(SpavlenProgram, DirectoryAsInputGivesExitCode1) {
  TempFile out, err;
  int dir = OpenOrDie(testing::TempDir().c_str(), O_RDONLY | O_DIRECTORY);
  Outcome o = RunSpavlen({}, dir, out.fd(), err.fd());
  close(dir);
  EXPECT_TRUE(o.exited);
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(out.Contents(), "");
  EXPECT_EQ(err.Contents(), "");
}

TEST(SpavlenProgram, ClosedInputGivesExitCode1) {
  TempFile out, err;
  Outcome o = RunSpavlen({}, -1, out.fd(), err.fd());
  EXPECT_TRUE(o.exited);
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(out.Contents(), "");
  EXPECT_EQ(err.Contents(), "");
}

TEST(SpavlenProgram, WriteOnlyInputGivesExitCode1) {
  TempFile file("a\tb\r\n"), out, err;
  int wo = OpenOrDie(file.path().c_str(), O_WRONLY);
  Outcome o = RunSpavlen({}, wo, out.fd(), err.fd());
  close(wo);
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(out.Contents(), "");
  EXPECT_EQ(err.Contents(), "");
}

}  // namespace
