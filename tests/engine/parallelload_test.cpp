// The parallel load against the one-threaded one: random texts (DOS and
// Unix line ends of every kind, UTF-8 in and beyond code page 437, bytes
// that are not UTF-8, lines over 255 characters, Ctrl-Z, empty lines, no
// final line end), under every format rule, cut into random slices by
// random thread counts and read in random block sizes, give exactly the
// same list, format and findings, counted exactly the same against the
// heap; where it cannot load, it leaves nothing behind.
#include "engine/parallelload.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "console/textheap.h"
#include "console/uniquefd.h"
#include "engine/linelist.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> LinesOf(const LineNode* head) {
  std::vector<std::string> lines;
  const LineNode* prev = nullptr;
  for (const LineNode* n = head; n != nullptr; prev = n, n = n->Next) {
    EXPECT_EQ(n->Prev, prev) << "broken back link at line " << lines.size() + 1;
    lines.emplace_back(HeapView(n->Text));
  }
  return lines;
}

// What the characters of a random text are.
enum class Kind { Ascii, Utf8, Beyond, Invalid };

// Bytes of a text file as users have them, and as they should not: DOS or
// (without any CR) Unix line ends, characters of `kind`.
std::string RandomText(std::mt19937& random, std::size_t size, bool dos, Kind kind) {
  std::string bytes;
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const std::vector<std::string> utf8 = {"\xC3\xA9", "\xC3\x9F", "\xE2\x96\x91", "\xCE\xB1"};
  while (bytes.size() < size) {
    const int what = pick(16);
    if (what >= 12) {
      if (kind == Kind::Utf8 || kind == Kind::Beyond)
        bytes += utf8[static_cast<std::size_t>(pick(4))];
      if (kind == Kind::Beyond && what == 15) bytes += "\xE2\x82\xAC";  // not in code page 437
      if (kind == Kind::Invalid && what == 15) bytes += static_cast<char>(0x80 + pick(128));
      continue;
    }
    switch (what) {
      case 0:
        bytes += "\r\n";
        break;
      case 1:
        bytes += '\r';
        break;
      case 2:
        bytes += '\n';
        break;
      case 3:
        bytes += std::string(static_cast<std::size_t>(250 + pick(520)), 'L');
        break;
      case 4:
        bytes += std::string(255, 'x') + "\r\n";
        break;
      case 5:
        bytes += "\r\r\n\n";
        break;
      case 6:
        bytes += std::string(static_cast<std::size_t>(pick(4)), '\0');
        break;
      default: {
        std::string word(static_cast<std::size_t>(1 + pick(70)), 'a');
        for (char& c : word) c = static_cast<char>(32 + pick(95));
        bytes += word;
      }
    }
  }
  if (pick(3) == 0)
    bytes.insert(static_cast<std::size_t>(pick(static_cast<int>(bytes.size()))), 1, '\x1a');
  if (pick(4) == 0) bytes += "\r\n";
  if (!dos) std::erase(bytes, '\r');
  return bytes;
}

class ParallelLoadTest : public ::testing::Test {
 protected:
  void TearDown() override { ResetTextHeap(); }

  // The list, what the load said of it and the heap's count.
  struct Loaded {
    std::vector<std::string> lines;
    std::size_t used = 0;
    TextFormat format;
    std::int32_t longLines = 0;
    bool cutAtCtrlZ = false;
    bool operator==(const Loaded&) const = default;
  };
  Loaded OneThreaded(const fs::path& file, FormatRule rule = FormatRule::Detect) {
    ResetTextHeap();
    LineNode* head = nullptr;
    const LoadResult result = LoadText(file.string(), head, rule);  // small: one thread
    EXPECT_TRUE(result.complete);
    Loaded loaded{LinesOf(head), HeapBudget() - HeapFreeBytes(), result.format,
                  result.longLinesSplit, result.cutAtCtrlZ};
    EXPECT_EQ(result.lines, static_cast<std::int32_t>(loaded.lines.size()));
    return loaded;
  }
  // Nullopt: the parallel load declined.
  std::optional<Loaded> Parallel(const fs::path& file, const ParallelLoadPlan& plan,
                                 FormatRule rule = FormatRule::Detect,
                                 std::size_t budget = DefaultHeapBudget) {
    ResetTextHeap(budget);
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_TRUE(fd.Valid());
    LineChain list;
    LoadResult result;
    const std::size_t before = HeapFreeBytes();
    if (!LoadInParallel(fd.Get(), fs::file_size(file), rule, list, result, plan)) {
      EXPECT_EQ(list.Head, nullptr);
      EXPECT_EQ(HeapFreeBytes(), before) << "a declined load kept memory";
      return std::nullopt;
    }
    EXPECT_TRUE(result.complete);
    Loaded loaded{LinesOf(list.Head), HeapBudget() - HeapFreeBytes(), result.format,
                  result.longLinesSplit, result.cutAtCtrlZ};
    EXPECT_EQ(list.Lines, static_cast<std::int32_t>(loaded.lines.size()));
    if (!loaded.lines.empty()) {
      EXPECT_EQ(list.Tail->Next, nullptr);
      EXPECT_EQ(HeapView(list.Tail->Text), loaded.lines.back());
    }
    return loaded;
  }

  TempDir tempDir_{"velm-parallel"};
};

TEST_F(ParallelLoadTest, GivesTheOneThreadedTextForRandomFilesAndCuts) {
  std::mt19937 random(2024);
  // Loads in parallel by line ends, characters and rule: every kind of file
  // must have been loaded so, or a declined load would hide a difference.
  std::map<int, int> loadedInParallel;
  constexpr FormatRule Rules[] = {FormatRule::Detect, FormatRule::Dos, FormatRule::DetectKeepBytes};
  for (int round = 0; round < 96; ++round) {
    const std::size_t size = 2000 + random() % 60000;
    const bool dos = round % 2 == 0;
    const auto kind = static_cast<Kind>(round / 2 % 4);
    const FormatRule rule = Rules[round / 8 % 3];
    const fs::path file = tempDir_.Path() / ("text" + std::to_string(round));
    WriteFileBytes(file, RandomText(random, size, dos, kind));
    const Loaded expected = OneThreaded(file, rule);
    for (int cut = 0; cut < 4; ++cut) {
      ParallelLoadPlan plan;
      plan.threads = 2 + random() % 9;
      plan.minSlice = 1 + random() % 3000;
      plan.readBlock = 1 + random() % (cut == 0 ? 8 : 5000);
      const auto got = Parallel(file, plan, rule);
      // Declined: a file without enough line ends for two slices, or one
      // whose UTF-8 check goes on behind a Ctrl-Z.
      if (!got) continue;
      ++loadedInParallel[round % 24];
      ASSERT_EQ(got->lines, expected.lines)
          << "round " << round << ", " << plan.threads << " threads, slices of at least "
          << plan.minSlice << ", blocks of " << plan.readBlock;
      EXPECT_EQ(*got, expected) << "round " << round;
    }
  }
  for (int combination = 0; combination < 24; ++combination) {
    // A Unix text read as a DOS text has no line end: one slice.
    if (combination % 2 == 1 && Rules[combination / 8] == FormatRule::Dos) continue;
    EXPECT_GT(loadedInParallel[combination], 0)
        << (combination % 2 == 0 ? "DOS" : "Unix") << " text of kind " << combination / 2 % 4
        << " by rule " << combination / 8 << " never loaded in parallel";
  }
}

// Cuts that fall next to every kind of line end and inside long lines.
TEST_F(ParallelLoadTest, SliceEdgesAtEveryKindOfLineEnd) {
  const std::vector<std::string> pieces = {
      "\r\n", "\r", "\n", std::string(255, 'y'), std::string(300, 'z'), "\r\r", "ab"};
  std::string bytes;
  for (int i = 0; i < 400; ++i)
    bytes += pieces[static_cast<std::size_t>(i * 7 % 11) % pieces.size()];
  const fs::path file = tempDir_.Path() / "edges";
  WriteFileBytes(file, bytes);
  const Loaded expected = OneThreaded(file);
  for (std::size_t minSlice = 1; minSlice < 700; minSlice += 61) {
    for (unsigned threads : {2u, 3u, 16u, 64u}) {
      const auto got = Parallel(file, {threads, minSlice, 97});
      ASSERT_TRUE(got.has_value()) << threads << " " << minSlice;
      ASSERT_EQ(got->lines, expected.lines) << threads << " threads, slices of " << minSlice;
      EXPECT_EQ(*got, expected);
    }
  }
}

// The first block suggests a format that the rest of the file overturns:
// a CR, a character beyond code page 437 or a byte that is not UTF-8 far
// into a file of Unix lines in UTF-8.
TEST_F(ParallelLoadTest, FormatFoundLateIsCountedAgain) {
  for (const std::string late : {"\r", "\xE2\x82\xAC", "\xFF", "\xC3\xA9"}) {
    std::string bytes;
    for (int i = 0; i < 3000; ++i) {
      bytes += "line " + std::to_string(i) + (i % 7 == 0 ? " caf\xC3\xA9" : "") + "\n";
      if (i == 2500) bytes += late;
    }
    const fs::path file = tempDir_.Path() / "late";
    WriteFileBytes(file, bytes);
    for (FormatRule rule : {FormatRule::Detect, FormatRule::DetectKeepBytes}) {
      const Loaded expected = OneThreaded(file, rule);
      const auto got = Parallel(file, {5, 1000, 512}, rule);
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(*got, expected) << ::testing::PrintToString(late);
    }
  }
}

TEST_F(ParallelLoadTest, DeclinesWhatTheOneThreadedLoadDoesBetter) {
  const fs::path file = tempDir_.Path() / "text";
  std::string bytes;
  for (int i = 0; i < 2000; ++i) bytes += "line " + std::to_string(i) + "\r\n";
  WriteFileBytes(file, bytes);
  // Small files, single threads: nothing to share.
  EXPECT_FALSE(Parallel(file, {}).has_value());
  EXPECT_FALSE(Parallel(file, {1, 100, 4096}).has_value());
  // No room for the text and the guard: the one thread stops at the guard.
  const std::size_t needs = OneThreaded(file).used;
  EXPECT_FALSE(Parallel(file, {4, 100, 4096}, FormatRule::Detect, needs + HeapGuard - 1));
  EXPECT_TRUE(Parallel(file, {4, 100, 4096}, FormatRule::Detect, needs + HeapGuard));
  // A file without any line end is one slice.
  const fs::path one = tempDir_.Path() / "one";
  WriteFileBytes(one, std::string(5000, 'q'));
  EXPECT_FALSE(Parallel(one, {4, 100, 4096}).has_value());
}

}  // namespace
