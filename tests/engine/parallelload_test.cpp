// The parallel load against the one-threaded one: random texts (DOS and
// Unix line ends of every kind, UTF-8 in and beyond code page 437, bytes
// that are not UTF-8, lines over 255 characters, Ctrl-Z, empty lines, no
// final line end, characters cut by the one-threaded load's block edges or
// by a Ctrl-Z), under every format rule, cut into random slices by
// random thread counts and read in random block sizes, give exactly the
// same list, format and findings, counted exactly the same against the
// heap; where it cannot load, it leaves nothing behind.
#include "engine/parallelload.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "console/textheap.h"
#include "console/uniquefd.h"
#include "engine/linelist.h"
#include "engine/lineparser.h"
#include "list_lines.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;

// What the characters of a random text are.
enum class Kind { Ascii, Utf8, Beyond, Invalid };

// Bytes of a text file as users have them, and as they should not: DOS or
// (without any CR) Unix line ends, characters of `kind`, perhaps a Ctrl-Z
// (in a character too).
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
  if (pick(3) == 0) {
    auto at = static_cast<std::size_t>(pick(static_cast<int>(bytes.size())));
    // Half of them inside a character, right behind its first byte (chosen
    // by the place, without a draw of its own).
    if (at % 2 == 0) {
      const std::size_t lead = bytes.find_first_of("\xC3\xCE\xE2", at);
      if (lead != std::string::npos) at = lead + 1;
    }
    bytes.insert(at, 1, '\x1a');
  }
  if (pick(4) == 0) bytes += "\r\n";
  if (!dos) std::erase(bytes, '\r');
  return bytes;
}

// A random text of exactly `size` bytes.
std::string RandomTextOfSize(std::mt19937& random, std::size_t size, bool dos, Kind kind) {
  std::string bytes;
  while (bytes.size() < size) bytes += RandomText(random, size, dos, kind);
  bytes.resize(size);
  return bytes;
}

// A random text with the start of a character as the last byte (or bytes)
// of the one-threaded load's first read block and the rest of it first in
// a later block, one or two blocks of ASCII between: the one thread reads
// the blocks between as plain bytes, the threads of a parallel load cut
// them anywhere.
std::string CutAtBlockEdges(std::mt19937& random, bool dos, Kind kind) {
  struct Cut {
    std::string start, rest;
  };
  const std::vector<Cut> cuts = {
      {"\xC3", "\xA4"}, {"\xE2", "\x94\x80"}, {"\xE2\x94", "\x80"}, {"\xF0\x9F", "\x98\x80"}};
  const Cut& cut = cuts[random() % cuts.size()];
  constexpr std::size_t Block = textfile::ReadBlockSize;
  std::string bytes = RandomTextOfSize(random, Block - cut.start.size(), dos, kind) + cut.start;
  bytes += RandomTextOfSize(random, Block * (1 + random() % 2), dos, Kind::Ascii);
  // A Ctrl-Z only behind the cut character: a text cut short before it
  // would not show the cut.
  std::replace(bytes.begin(), bytes.end(), '\x1a', 'z');
  return bytes + cut.rest + RandomText(random, 1000 + random() % 20000, dos, kind);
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
    bool loneCr = false;
    bool loneLf = false;
    bool operator==(const Loaded&) const = default;
  };
  Loaded OneThreaded(const fs::path& file, FormatRule rule = FormatRule::Detect) {
    ResetTextHeap();
    LineNode* head = nullptr;
    const LoadResult result = LoadText(file.string(), head, rule);  // small: one thread
    EXPECT_TRUE(result.complete);
    Loaded loaded{LinesOf(head), HeapBudget() - HeapFreeBytes(), result.format,
                  result.longLinesSplit, result.cutAtCtrlZ, result.loneCr, result.loneLf};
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
    EXPECT_EQ(HeapLinkRecordsInUse(), 0u) << "a loaded run holds its links in its nodes";
    Loaded loaded{LinesOf(list.Head), HeapBudget() - HeapFreeBytes(), result.format,
                  result.longLinesSplit, result.cutAtCtrlZ, result.loneCr, result.loneLf};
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
  // The texts with characters cut by block edges draw from a stream of
  // their own.
  std::mt19937 edgeRandom(1402);
  // Loads in parallel by line ends, characters and rule: every kind of file
  // must have been loaded so, or a declined load would hide a difference.
  std::map<int, int> loadedInParallel;
  std::map<FormatRule, int> edgesLoadedInParallel;
  constexpr FormatRule Rules[] = {FormatRule::Detect, FormatRule::Dos, FormatRule::DetectKeepBytes};
  // Loads `file` in four random cuts and compares; the number of loads the
  // parallel load did not decline.
  const auto compare = [&](const fs::path& file, FormatRule rule, std::mt19937& r,
                           const std::string& name) {
    const Loaded expected = OneThreaded(file, rule);
    int loaded = 0;
    for (int cut = 0; cut < 4; ++cut) {
      ParallelLoadPlan plan;
      plan.threads = 2 + r() % 9;
      plan.minSlice = 1 + r() % 3000;
      plan.readBlock = 1 + r() % (cut == 0 ? 8 : 5000);
      const auto got = Parallel(file, plan, rule);
      // Declined: a file without enough line ends for two slices, or one
      // whose UTF-8 check goes on behind a Ctrl-Z.
      if (!got) continue;
      ++loaded;
      EXPECT_EQ(got->lines, expected.lines)
          << name << ", " << plan.threads << " threads, slices of at least " << plan.minSlice
          << ", blocks of " << plan.readBlock;
      EXPECT_EQ(*got, expected) << name;
      if (got->lines != expected.lines) break;
    }
    return loaded;
  };
  for (int round = 0; round < 96; ++round) {
    const std::size_t size = 2000 + random() % 60000;
    const bool dos = round % 2 == 0;
    const auto kind = static_cast<Kind>(round / 2 % 4);
    const FormatRule rule = Rules[round / 8 % 3];
    const fs::path file = tempDir_.Path() / ("text" + std::to_string(round));
    WriteFileBytes(file, RandomText(random, size, dos, kind));
    loadedInParallel[round % 24] += compare(file, rule, random, "round " + std::to_string(round));
    if (dos || rule != FormatRule::Dos) {
      const fs::path edges = tempDir_.Path() / ("edges" + std::to_string(round));
      WriteFileBytes(edges, CutAtBlockEdges(edgeRandom, dos, kind));
      edgesLoadedInParallel[rule] +=
          compare(edges, rule, edgeRandom, "cut at block edges, round " + std::to_string(round));
    }
  }
  for (int combination = 0; combination < 24; ++combination) {
    // A Unix text read as a DOS text has no line end: one slice.
    if (combination % 2 == 1 && Rules[combination / 8] == FormatRule::Dos) continue;
    EXPECT_GT(loadedInParallel[combination], 0)
        << (combination % 2 == 0 ? "DOS" : "Unix") << " text of kind " << combination / 2 % 4
        << " by rule " << combination / 8 << " never loaded in parallel";
  }
  for (const FormatRule rule : Rules) {
    EXPECT_GT(edgesLoadedInParallel[rule], 0)
        << "no text cut at block edges loaded in parallel by rule " << static_cast<int>(rule);
  }
}

// A character is its bytes one after the other: a start of one that a
// block of the one-threaded load ends in, or that a Ctrl-Z follows, is not
// completed by bytes further on. Both loads find the bytes not UTF-8.
TEST_F(ParallelLoadTest, CharacterCutByBlockEdgesOrACtrlZIsNotUtf8) {
  constexpr std::size_t Block = textfile::ReadBlockSize;
  const auto lines = [](std::string bytes, std::size_t size) {
    while (bytes.size() < size) bytes += bytes.size() % 80 == 79 ? '\n' : 'a';
    return bytes;
  };
  struct Case {
    const char* name;
    std::string file;
    FormatRule rule;
  };
  const std::vector<Case> cases = {
      {"lead byte, ASCII block, continuation", lines(lines({}, Block - 1) + "\xC3", 2 * Block) +
                                                   "\xA4\n" + lines({}, 100'000),
       FormatRule::DetectKeepBytes},
      {"three-byte start, two ASCII blocks, its end",
       lines(lines({}, Block - 2) + "\xE2\x94", 3 * Block) + "\x80\n" + lines({}, 100'000),
       FormatRule::DetectKeepBytes},
      {"beyond, lead byte, ASCII block, continuation",
       lines(lines("\xE2\x82\xAC\n", Block - 1) + "\xC3", 2 * Block) + "\xA4\n" +
           lines({}, 100'000),
       FormatRule::Detect},
      {"lead byte, Ctrl-Z, continuation", lines({}, 100'000) + "\xC3\x1A\xA4\n",
       FormatRule::DetectKeepBytes},
      {"lead byte at a block edge, Ctrl-Z, continuation",
       lines({}, Block - 1) + "\xC3\x1A\xA4" + lines({}, 100'000), FormatRule::DetectKeepBytes},
  };
  for (const Case& c : cases) {
    const fs::path file = tempDir_.Path() / "cut";
    WriteFileBytes(file, c.file);
    const Loaded expected = OneThreaded(file, c.rule);
    EXPECT_EQ(expected.format.charSet, CharSet::Cp437) << c.name;
    std::string text;
    for (const std::string& line : expected.lines) text += line + '\n';
    text.pop_back();
    EXPECT_TRUE(text == c.file.substr(0, c.file.find('\x1A'))) << c.name;
    const auto got = Parallel(file, {4, 1000, 4096}, c.rule);
    // The check of a text cut short by a Ctrl-Z is the one thread's.
    ASSERT_EQ(got.has_value(), c.file.find('\x1A') == std::string::npos) << c.name;
    if (got) {
      EXPECT_EQ(*got, expected) << c.name;
    }
  }
}

// The count of a text in UTF-8 takes characters, not bytes: lines of about
// 255 characters with two- and three-byte characters on either side of the
// 255th, ended by every kind of line end, the text's end among them, and
// read in blocks that cut the characters.
TEST_F(ParallelLoadTest, Utf8LinesOfAbout255CharactersAreCountedByCharacters) {
  for (const std::string ends : {"\n", "\r\n", "\r"}) {
    for (const std::string character : {"\xC3\xA4", "\xE2\x94\x80"}) {
      std::string bytes;
      for (int line = 0; line < 400; ++line) {
        const int length = 250 + line % 13;  // characters
        const int at = length - 1 - line / 13 % 8;
        for (int i = 0; i < length; ++i)
          bytes += i == at || (line % 3 == 0 && i == 7) ? character : std::string(1, 'a' + i % 26);
        bytes += line % 17 == 16 ? std::string() : ends;
      }
      const fs::path file = tempDir_.Path() / "about255";
      WriteFileBytes(file, bytes);
      const Loaded expected = OneThreaded(file);
      ASSERT_EQ(expected.format.charSet, CharSet::Utf8);
      for (const std::size_t block : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
        for (const unsigned threads : {2u, 5u}) {
          const auto got = Parallel(file, {threads, 3000, block});
          ASSERT_TRUE(got.has_value());
          EXPECT_EQ(*got, expected) << ::testing::PrintToString(ends) << " "
                                    << ::testing::PrintToString(character) << ", blocks of "
                                    << block << ", " << threads << " threads";
        }
      }
      // The last text without its last line end.
      bytes.resize(bytes.size() - ends.size());
      WriteFileBytes(file, bytes);
      const Loaded cut = OneThreaded(file);
      const auto got = Parallel(file, {3, 3000, 1000});
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(*got, cut);
    }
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

// Only the nodes an edit links away from their neighbouring slots hold
// link records, and they give them back when the edit is undone by hand.
TEST_F(ParallelLoadTest, EditsOfALoadedRunTakeLinkRecordsOnlyWhereTheyRelink) {
  std::string bytes;
  std::vector<std::string> lines;
  for (int i = 0; i < 3000; ++i) {
    lines.push_back("line " + std::to_string(i));
    bytes += lines.back() + "\r\n";
  }
  lines.emplace_back();
  const fs::path file = tempDir_.Path() / "run";
  WriteFileBytes(file, bytes);
  ResetTextHeap();
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  LineChain list;
  LoadResult result;
  ASSERT_TRUE(LoadInParallel(fd.Get(), bytes.size(), FormatRule::Detect, list, result,
                             {4, 1000, 512}));
  LineNode* middle = list.Head;
  for (int i = 0; i < 1500; ++i) middle = middle->Next;
  LineNode* fresh = middle;
  HeapString text = nullptr;
  ASSERT_TRUE(NewHeapString("new", text));
  ASSERT_TRUE(InsertNodeAfter(fresh, text));
  EXPECT_EQ(HeapLinkRecordsInUse(), 3u) << "the new node and its two neighbours";
  std::vector<std::string> edited = lines;
  edited.insert(edited.begin() + 1501, "new");
  EXPECT_EQ(LinesOf(list.Head), edited);
  DeleteNode(fresh);
  EXPECT_EQ(HeapLinkRecordsInUse(), 0u);
  EXPECT_EQ(LinesOf(list.Head), lines);
  LineNode* gone = middle->Next;
  DeleteNode(gone);
  EXPECT_EQ(HeapLinkRecordsInUse(), 2u) << "the neighbours of the deleted line";
  edited = lines;
  edited.erase(edited.begin() + 1501);
  EXPECT_EQ(LinesOf(list.Head), edited);
  FreeText(list.Head);
  EXPECT_EQ(HeapLinkRecordsInUse(), 0u);
  EXPECT_EQ(HeapFreeBytes(), HeapBudget());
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
