// A text heap too small for what the user does: loading, typing, Enter,
// copying a block and reading a block file stop at the memory guard or at
// the first allocation that cannot be met, ring the bell, and never lose a
// line; a text that was loaded only in part never replaces the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "console/textheap.h"
#include "engine/harness.h"
#include "engine/linelist.h"
#include "shell/shell.h"

namespace {

using namespace pc::keys;

constexpr std::size_t Guard = 10000;

std::vector<std::string> NumberedLines(int count, const std::string& tag) {
  std::vector<std::string> lines;
  for (int i = 1; i <= count; ++i)
    lines.push_back(tag + " " + std::to_string(i) + std::string(40, '.'));
  return lines;
}

std::string FileOf(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

// The heap the loaded file takes, measured on a run with room to spare.
std::size_t LoadedBytes(const std::string& fileBytes) {
  EditorHarness h(fileBytes);
  std::size_t used = 0;
  h.machine().Call([&] { used = HeapBudget() - HeapFreeBytes(); });
  h.Run();
  return used;
}

EditorHarness::Options Budget(std::size_t bytes) {
  EditorHarness::Options options;
  options.heapBudget = bytes;
  return options;
}

// True when `part` is `whole` with lines left out, but none changed and
// none reordered.
bool Subsequence(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
  std::size_t at = 0;
  for (const std::string& line : part) {
    while (at < whole.size() && whole[at] != line) ++at;
    if (at == whole.size()) return false;
    ++at;
  }
  return true;
}

// Every line of `original` is still in `text`, in order.
::testing::AssertionResult NoLineLost(const std::vector<std::string>& original,
                                      const std::vector<std::string>& text) {
  if (Subsequence(original, text)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "a line of the text was lost or changed (" << text.size()
                                       << " lines left of " << original.size() << ")";
}

TEST(LowMemory, LoadStopsAtTheGuardAndTheFileIsNeverCut) {
  const std::vector<std::string> lines = NumberedLines(3000, "line");
  const std::string bytes = FileOf(lines);
  EditorHarness h(bytes, true, Budget(64 * 1024));
  std::string firstRow;
  h.machine().Call([&] { firstRow = h.Row(1); });
  // F2, then Esc and YES in the quit dialog: both saves must be refused.
  h.Key(F2).Text("x").Key(F2).Key(Esc).Key(Enter);
  EXPECT_EQ(h.Run(), -1) << "the editor ended although the text could not be saved\n" << h.Dump();

  const std::vector<std::string> text = h.Lines();
  ASSERT_GT(text.size(), 10u);
  ASSERT_LT(text.size(), lines.size());
  // The loaded lines are the file's first lines, the first one edited.
  std::vector<std::string> loaded(text.begin() + 1, text.end());
  EXPECT_TRUE(std::equal(loaded.begin(), loaded.end(), lines.begin() + 1));
  EXPECT_EQ(text[0], "x" + lines[0]);
  EXPECT_LT(HeapFreeBytes(), Guard + 300) << "the load stopped long before the guard";
  EXPECT_EQ(firstRow.substr(0, 13), "SpeicherVoll!") << firstRow;
  EXPECT_NE(firstRow.substr(39).find_first_not_of(' '), std::string::npos)
      << "the user is told that the file was loaded in part\n"
      << firstRow;
  EXPECT_GE(h.machine().bellCount, 3) << "each refused save rings the bell";
  EXPECT_EQ(h.FileBytes(), bytes) << "an incomplete text replaced the file";
}

// Budgets just above what the file needs: the first edits still fit, the
// later ones do not.
class TightHeap : public ::testing::Test {
 protected:
  std::vector<std::string> lines = NumberedLines(200, "line");
  std::string bytes = FileOf(lines);
  EditorHarness::Options Room(std::size_t spare) { return Budget(LoadedBytes(bytes) + spare); }
  // The file's lines are the first ones of the text, unchanged; edits at
  // the end of the text go into the empty line its final line end gives.
  ::testing::AssertionResult FileLinesKept(const std::vector<std::string>& text) const {
    if (text.size() >= lines.size() && std::equal(lines.begin(), lines.end(), text.begin())) {
      return ::testing::AssertionSuccess();
    }
    return NoLineLost(lines, text);
  }
  // The lines after the file's own.
  std::vector<std::string> Added(const std::vector<std::string>& text) const {
    if (text.size() <= lines.size()) return {};
    std::vector<std::string> added(text.begin() + static_cast<long>(lines.size()), text.end());
    if (!added.empty() && added.back().empty()) added.pop_back();
    return added;
  }
};

TEST_F(TightHeap, EnterIsRefusedWhenNoLineFitsAndLosesNothing) {
  EditorHarness h(bytes, true, Room(Guard + 2000));
  // At the end of the text, a short line and Enter, again and again: each
  // Enter needs a node and a text.
  h.Key(CtrlPgDn);
  constexpr std::size_t Enters = 2000;
  for (std::size_t i = 0; i < Enters; ++i) h.Text("ab").Key(Enter);
  EXPECT_EQ(h.Run(), -1);
  const std::vector<std::string> text = h.Lines();
  EXPECT_TRUE(FileLinesKept(text));
  const std::vector<std::string> added = Added(text);
  EXPECT_GT(added.size(), 0u) << "not even the first Enter fitted";
  EXPECT_LT(added.size(), Enters) << "every Enter was granted: the heap was not the limit";
  // Refused Enters leave their typing on one line; nothing else is there.
  for (const std::string& line : added)
    EXPECT_EQ(line.find_first_not_of("ab"), std::string::npos) << line;
  EXPECT_GE(h.machine().bellCount, 1);
  EXPECT_NE(h.Row(1).find("SpeicherVoll!"), std::string::npos) << h.Dump();
}

// The line being typed on lives in the working line until the cursor
// leaves it; when the heap cannot take its new text, leaving it must not
// throw the typing away.
TEST_F(TightHeap, TypingThatCannotBeStoredIsNeverDroppedSilently) {
  // Short lines, each lengthened within the first 80 columns (so that
  // nothing but leaving the line stores it), more of them than the heap
  // can take.
  constexpr int Steps = 300;
  lines.clear();
  for (int i = 1; i <= Steps + 10; ++i)
    lines.push_back(std::string(1, 'n').append(std::to_string(i)));
  bytes = FileOf(lines);
  EditorHarness h(bytes, true, Room(Guard + 300));
  const std::string typed(70, 'y');
  int stored = 0, refused = 0;
  std::vector<std::string> dropped;
  std::int32_t before = 0;  // the line typed on in the step before
  // Looks at the step just done, from a point where the editor waits for
  // the next key, and notes where the next one starts.
  const auto look = [&] {
    if (before != 0) {
      const LineNode* node = h.EditSession().Text.Head();
      for (std::int32_t n = 1; n < before && node != nullptr; ++n) node = node->Next;
      const std::string text(HeapView(node->Text));
      if (text.ends_with(typed)) {
        ++stored;
      } else if (h.EditSession().LineNo == before) {
        ++refused;  // still on the line, the typing still in view
      } else {
        dropped.push_back("line " + std::to_string(before) + ": " + text);
      }
    }
    before = h.EditSession().LineNo;
  };
  for (int i = 0; i < Steps; ++i) {
    h.Pause();
    h.machine().Call(look);
    h.Key(End).Text(typed).Key(Down);
  }
  h.Pause();
  h.machine().Call(look);
  EXPECT_EQ(h.Run(), -1);
  EXPECT_TRUE(dropped.empty()) << dropped.size()
                               << " lines lost their typing when the cursor left them, the first "
                               << (dropped.empty() ? "" : dropped.front());
  EXPECT_GT(stored, 0) << "no typing fitted at all";
  EXPECT_LT(stored, Steps) << "every line was stored: the heap was not the limit";
  const std::vector<std::string> text = h.Lines();
  ASSERT_EQ(text.size(), lines.size() + 1) << "typing added or removed lines";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_TRUE(text[i] == lines[i] || text[i] == lines[i] + typed)
        << "line " << i + 1 << ": " << text[i];
  }
  EXPECT_GE(h.machine().bellCount, 1);
}

TEST_F(TightHeap, CopyingABlockStopsAtTheGuard) {
  EditorHarness h(bytes, true, Room(Guard + 3000));
  // Lines 1 to 150 as the block, copied to the end of the text.
  h.Key(Ctrl('k')).Text("b");
  for (int i = 0; i < 150; ++i) h.Key(Down);
  h.Key(Ctrl('k')).Text("k").Key(CtrlPgDn).Key(Ctrl('k')).Text("c");
  EXPECT_EQ(h.Run(), -1);
  const std::vector<std::string> text = h.Lines();
  EXPECT_TRUE(FileLinesKept(text));
  const std::vector<std::string> copied = Added(text);
  ASSERT_GT(copied.size(), 0u) << "nothing of the block was copied\n" << h.Dump();
  ASSERT_LT(copied.size(), 150u) << "the whole block fitted: the heap was not the limit";
  // What was copied is the block's beginning, line for line.
  EXPECT_TRUE(std::equal(copied.begin(), copied.end(), lines.begin()));
  EXPECT_GE(h.machine().bellCount, 1);
}

TEST_F(TightHeap, ReadingABlockFileStopsAtTheGuard) {
  EditorHarness h(bytes, true, Room(Guard + 3000));
  const std::vector<std::string> block = NumberedLines(2000, "block");
  const std::string blockFile = (h.Dir() / "block.txt").string();
  std::ofstream(blockFile, std::ios::binary) << FileOf(block);
  h.Key(CtrlPgDn).Key(Ctrl('k')).Text("r").Text(blockFile).Key(Enter);
  EXPECT_EQ(h.Run(), -1);
  const std::vector<std::string> text = h.Lines();
  EXPECT_TRUE(FileLinesKept(text));
  const std::vector<std::string> read = Added(text);
  ASSERT_GT(read.size(), 0u) << "nothing of the file was read\n" << h.Dump();
  ASSERT_LT(read.size(), block.size()) << "the whole file fitted: the heap was not the limit";
  EXPECT_TRUE(std::equal(read.begin(), read.end(), block.begin()));
  EXPECT_GE(h.machine().bellCount, 1);
}

}  // namespace
