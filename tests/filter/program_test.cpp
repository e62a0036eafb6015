// The SPAVLEN program itself: its "/?" output, the arguments it
// ignores, its exit codes for unreadable input and unwritable output, and the
// filtering of large and piecewise input through real descriptors. The program
// is started with posix_spawn, with its standard descriptors redirected.
#include <fcntl.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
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
using spavlen_test::RandomUnixText;
using spavlen_test::ReferenceExpand;
using spavlen_test::ReferenceFilter;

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

// Starts the program at `path` with `args` and the environment `env`;
// standard input and output are `inFd` and `outFd` (-1: closed), standard
// error goes to `errFd`. Waits at most `timeout` for the end.
Outcome RunProgram(const std::string& path, const std::vector<std::string>& args, int inFd,
                   int outFd, int errFd, std::chrono::seconds timeout, char** env) {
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

  std::vector<std::string> argStore = {path};
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  Outcome result;
  pid_t pid;
  int rc = posix_spawn(&pid, path.c_str(), &fa, &attr, argv.data(), env);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  EXPECT_EQ(rc, 0) << "posix_spawn " << path << ": " << std::strerror(rc);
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

Outcome RunSpavlen(const std::vector<std::string>& args, int inFd, int outFd, int errFd,
                   std::chrono::seconds timeout = std::chrono::seconds(60)) {
  return RunProgram(SPAVLEN_PATH, args, inFd, outFd, errFd, timeout, environ);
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

// Unix text: the same bytes as GNU expand (in the C locale, where it counts
// one column a byte) on random texts, on a text whose first line is longer
// than the program's read block, and on a system header (the file whose
// Unix line ends once made the output a few hundred bytes).
TEST(SpavlenProgram, UnixTextGivesTheSameBytesAsGnuExpand) {
  const std::string expand = "/usr/bin/expand";
  if (access(expand.c_str(), X_OK) != 0) {
    GTEST_SKIP() << "GNU expand not found at " << expand
                 << ": the comparison of Unix text with it is skipped";
  }
  std::mt19937 rng(31526);
  std::uniform_int_distribution<int> len(0, 20000);
  std::vector<std::string> inputs;
  for (int i = 0; i < 150; ++i) {
    inputs.push_back(RandomUnixText(rng, static_cast<std::size_t>(len(rng)), i % 5 ? 300 : 3000));
  }
  inputs.push_back(RandomUnixText(rng, 4'000'000, 600'000));
  for (const char* header : {"/usr/include/stdio.h", "/usr/include/unistd.h"}) {
    int fd = open(header, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char buf[65536];
    std::string text;
    for (ssize_t r; (r = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(r));
    close(fd);
    inputs.push_back(text);
  }
  char cLocale[] = "LC_ALL=C";
  char* expandEnv[] = {cLocale, nullptr};
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const std::string& input = inputs[i];
    TempFile in(input), ours, theirs, err;
    Outcome o = RunSpavlen({}, in.fd(), ours.fd(), err.fd());
    lseek(in.fd(), 0, SEEK_SET);
    Outcome e = RunProgram(expand, {}, in.fd(), theirs.fd(), err.fd(), std::chrono::seconds(60),
                           expandEnv);
    ASSERT_EQ(e.code, 0) << "expand failed on input " << i;
    EXPECT_EQ(o.code, 0) << "input " << i;
    std::string got = ours.Contents();
    std::string want = theirs.Contents();
    ASSERT_TRUE(got == want) << "input " << i << " of " << input.size() << " bytes: "
                             << got.size() << " bytes out, expand gives " << want.size();
    EXPECT_EQ(err.Contents(), "");
  }
}

// Feeds `input` to SPAVLEN through a pipe, in pieces of 1 to maxPiece bytes;
// the writer gives up once the program has ended (after a Ctrl-Z it reads no
// more).
FilterResult FilterThroughPipe(const std::string& input, std::size_t maxPiece) {
  int p[2];
  EXPECT_EQ(pipe2(p, O_CLOEXEC), 0);
  fcntl(p[1], F_SETFL, O_NONBLOCK);
  std::atomic<bool> ended{false};
  std::thread writer([&] {
    std::mt19937 rng(static_cast<unsigned>(input.size()));
    std::uniform_int_distribution<std::size_t> piece(1, maxPiece);
    std::size_t pos = 0;
    while (pos < input.size() && !ended) {
      std::size_t n = std::min(piece(rng), input.size() - pos);
      ssize_t w = write(p[1], input.data() + pos, n);
      if (w > 0) {
        pos += static_cast<std::size_t>(w);
      } else if (w < 0 && (errno == EAGAIN || errno == EINTR)) {
        pollfd pf{p[1], POLLOUT, 0};
        poll(&pf, 1, 50);
      } else {
        break;
      }
    }
    close(p[1]);
  });
  TempFile out, err;
  FilterResult r;
  r.outcome = RunSpavlen({}, p[0], out.fd(), err.fd());
  ended = true;
  writer.join();
  close(p[0]);
  r.out = out.Contents();
  EXPECT_EQ(err.Contents(), "");
  return r;
}

// A first line far longer than the program's read block is held until its
// line end decides; with a CR, or without any line end, it is cut at 255, and
// a Ctrl-Z deep in it ends PC text but not Unix text.
TEST(SpavlenProgram, FirstLineLongerThanTheReadBlock) {
  std::string first;
  while (first.size() < 700'000) first += "word\tab\t\tc ";
  std::string withCtrlZ = first;
  withCtrlZ[400'000] = '\x1a';
  std::mt19937 rng(3);
  const std::string rest = RandomText(rng, 300'000, false);
  struct Variant {
    const char* name;
    std::string input;
    std::size_t outSize;  // what the rules give, to show the models' choice
  };
  const Variant variants[] = {
      {"lone LF", first + "\n" + rest, 0},
      {"CR LF", first + "\r\n" + rest, 0},
      {"lone CR", first + "\r" + rest, 0},
      {"no line end", first, 257},
      {"Ctrl-Z, then a lone LF", withCtrlZ + "\n" + rest, 0},
      {"Ctrl-Z, then CR LF", withCtrlZ + "\r\n" + rest, 257},
  };
  for (const Variant& v : variants) {
    FilterResult r = FilterThroughPipe(v.input, 100'000);
    EXPECT_EQ(r.outcome.code, 0) << v.name;
    std::string want = ReferenceFilter(v.input);
    EXPECT_TRUE(r.out == want) << v.name << ": " << r.out.size() << " bytes out, want "
                               << want.size();
    if (v.outSize != 0) {
      EXPECT_EQ(want.size(), v.outSize) << v.name;
    }
  }
  // As Unix text the first line is written whole.
  EXPECT_GT(ReferenceFilter(variants[0].input).size(), first.size() + rest.size());
  EXPECT_GT(ReferenceFilter(variants[4].input).size(), first.size() + rest.size());
}

// The CR of the first line end arrives in one read, its LF in the next: the
// CR decides (PC text), and the LF still belongs to the line end.
TEST(SpavlenProgram, CrAndLfOfTheFirstLineEndInSeparateReads) {
  int p[2];
  ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
  TempFile out, err;
  std::thread writer([&] {
    EXPECT_EQ(write(p[1], "a\tb\r", 4), 4);
    // The line goes out as soon as its CR is read.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (out.Contents().empty() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(write(p[1], "\n\tx\n", 4), 4);
    close(p[1]);
  });
  Outcome o = RunSpavlen({}, p[0], out.fd(), err.fd());
  writer.join();
  close(p[0]);
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(out.Contents(), "a       b\r\n        x\n\r\n");
  EXPECT_EQ(err.Contents(), "");
}

}  // namespace
