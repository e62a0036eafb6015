// The real program under --memory: whatever the file, the memory the text
// takes stays within the budget plus a few MiB, and a file bigger than the
// budget is loaded in part and says so; one that fits is loaded whole.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "e2e/pty_harness.h"
#include "e2e/velm_fixture.h"

namespace e2e {
namespace {

constexpr long BudgetMiB = 16;
// The heap's partly used chunks and the load's buffers, beyond what the
// editor takes on an empty file.
constexpr long AllowanceMiB = 6;
// Built with AddressSanitizer, the text's memory also has its shadow (an
// eighth of it) and freed load buffers wait in the sanitizer's quarantine.
#if defined(__SANITIZE_ADDRESS__)
constexpr long SanitizerMiB = BudgetMiB / 8 + 2;
#else
constexpr long SanitizerMiB = 0;
#endif

// Anonymous memory of the process in KiB, at its peak if the system keeps
// that, else now.
long AnonymousKiB(pid_t pid, const char* key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string word;
  long kib = -1;
  while (in >> word) {
    if (word == key && in >> kib) return kib;
  }
  return -1;
}

struct FileCase {
  const char* name;
  std::string (*bytes)();
  bool fits;  // loads whole under the budget
};

std::string Nuls() { return std::string(std::size_t{40} << 20, '\0'); }
std::string OneByteLines() {
  std::string bytes;
  for (int i = 0; i < 3'000'000; ++i) bytes += "x\r\n";  // 14 heap bytes a line
  return bytes;
}
std::string LongLines() {
  const std::string line = std::string(1000, 'a') + "\r\n";  // pieces of 255
  std::string bytes;
  while (bytes.size() < (std::size_t{30} << 20)) bytes += line;
  return bytes;
}
std::string SmallText() {
  std::string bytes;
  for (int i = 0; i < 50'000; ++i) bytes += "line " + std::to_string(i) + " of a small text\r\n";
  return bytes;
}

void PrintTo(const FileCase& c, std::ostream* out) { *out << c.name; }

// velm on a file of `bytes` under the budget, until its first screen: its
// anonymous memory in KiB and its status row.
struct Started {
  long anonKiB = -1;
  std::string status;
};
Started StartOn(const std::string& bytes) {
  TempDir dir;
  dir.Write("big.txt", bytes);
  SpawnOptions o = InXterm({"--memory", std::to_string(BudgetMiB) + "M", "big.txt"});
  o.workDir = dir.Path();
  PtySession velm(o);
  Started started;
  if (!velm.WaitUntil([&] { return velm.RowText(25).starts_with(HelpLine); }, 20s)) {
    ADD_FAILURE() << velm.Dump();
    return started;
  }
  velm.Idle(200ms);
  started.status = velm.RowText(1);
  started.anonKiB = AnonymousKiB(velm.Pid(), "RssAnon:");
  velm.Send("\x1b");  // Esc: the text is unchanged, velm ends at once
  const auto end = velm.WaitForExit(5s);
  EXPECT_TRUE(end.has_value() && end->exited && end->code == 0);
  return started;
}

class MemoryBudgetTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(MemoryBudgetTest, TextStaysWithinTheBudget) {
  const FileCase& c = GetParam();
  // What velm takes beside its text (more under the sanitizers).
  const long beside = StartOn("").anonKiB;
  ASSERT_GT(beside, 0) << "no memory figure for velm";
  const Started started = StartOn(c.bytes());
  const std::string& status = started.status;
  const long anon = started.anonKiB - beside;
  EXPECT_LE(anon, (BudgetMiB + AllowanceMiB + SanitizerMiB) * 1024)
      << "the text took more than its budget";
  if (c.fits) {
    EXPECT_EQ(status.find("loaded in part"), std::string::npos) << status;
  } else {
    EXPECT_NE(status.find("File loaded in part: memory full"), std::string::npos) << status;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, MemoryBudgetTest,
                         ::testing::Values(FileCase{"Nuls", Nuls, false},
                                           FileCase{"OneByteLines", OneByteLines, false},
                                           FileCase{"LongLines", LongLines, false},
                                           FileCase{"SmallText", SmallText, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A budget too small for even one empty line: there is nothing to edit,
// and velm says so instead of ending as if the user had quit.
TEST(MemoryBudgetTooSmall, IsAnErrorAndTouchesNothing) {
  TempDir dir;
  dir.Write("notes.txt", "first line\r\nsecond line");
  SpawnOptions o = InXterm({"--memory", "5", "notes.txt"});
  o.workDir = dir.Path();
  o.captureStderr = true;
  PtySession velm(o);
  const auto end = velm.WaitForExit(5s);
  ASSERT_TRUE(end.has_value()) << velm.Dump();
  EXPECT_TRUE(end->exited);
  EXPECT_EQ(end->code, 1);
  EXPECT_EQ(velm.Stderr(), "velm: not enough memory for the text (see --memory)\n");
  EXPECT_EQ(TerminalDifferences(velm), "") << velm.Dump();
  EXPECT_EQ(dir.Read("notes.txt"), "first line\r\nsecond line");
}

}  // namespace
}  // namespace e2e
