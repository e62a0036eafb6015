// The edited text owns its lines: what it releases, when, and what goes
// with a move; and a text that outlives a reset of the heap.
#include "engine/text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console/textheap.h"
#include "editor_machine.h"
#include "test_files.h"

namespace {

class TextOwnership : public ::testing::Test {
 protected:
  void SetUp() override { ResetTextHeap(std::size_t{1} << 20); }
  void TearDown() override { ResetTextHeap(); }

  static LineNode* List(const std::vector<std::string>& lines) {
    LineNode* head = nullptr;
    EXPECT_TRUE(BuildList(head, lines));
    return head;
  }
  static bool HeapEmpty() { return HeapFreeBytes() == HeapBudget(); }
};

TEST_F(TextOwnership, EndOfTheTextReleasesEveryLine) {
  {
    ::Text text(List({"one", "two", "three"}));
    EXPECT_FALSE(HeapEmpty());
  }
  EXPECT_TRUE(HeapEmpty());
}

TEST_F(TextOwnership, AdoptReleasesTheLinesHeldBefore) {
  ::Text text(List({"old", "lines"}));
  const std::size_t freeWithOld = HeapFreeBytes();
  LineNode* fresh = List({"new"});
  const std::size_t newCost = freeWithOld - HeapFreeBytes();
  text.Adopt(fresh);
  EXPECT_EQ(ListLines(text.Head()), std::vector<std::string>{"new"});
  EXPECT_EQ(HeapFreeBytes(), HeapBudget() - newCost) << "the old lines went back to the heap";

  const std::size_t before = HeapFreeBytes();
  text.Adopt(fresh);  // the same list again: nothing to release
  EXPECT_EQ(HeapFreeBytes(), before);
  EXPECT_EQ(ListLines(text.Head()), std::vector<std::string>{"new"});
  text.Adopt(nullptr);
  EXPECT_TRUE(HeapEmpty());
}

TEST_F(TextOwnership, MoveCarriesLinesFlagAndEnd) {
  ::Text from(List({"a", "b"}));
  from.ModifiedFlag = true;
  from.RememberEnd(from.Head()->Next, 2);
  const std::size_t held = HeapFreeBytes();

  ::Text to(std::move(from));
  EXPECT_TRUE(to.ModifiedFlag);
  EXPECT_EQ(ListLines(to.Head()), (std::vector<std::string>{"a", "b"}));
  ListEnd end;
  ASSERT_TRUE(to.KnownEnd(end));
  EXPECT_EQ(end.Lines, 2);
  EXPECT_TRUE(from.Empty());  // NOLINT(bugprone-use-after-move): it must be empty
  EXPECT_FALSE(from.ModifiedFlag);
  EXPECT_FALSE(from.KnownEnd(end));
  from.Free();
  EXPECT_EQ(HeapFreeBytes(), held) << "the text moved from holds nothing to release";

  ::Text other(List({"c"}));
  other = std::move(to);
  EXPECT_EQ(ListLines(other.Head()), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(other.ModifiedFlag);
  EXPECT_EQ(HeapFreeBytes(), held) << "the lines replaced by the move were released";

  ::Text& same = other;
  other = std::move(same);
  EXPECT_EQ(ListLines(other.Head()), (std::vector<std::string>{"a", "b"}));
  other.Free();
  EXPECT_TRUE(HeapEmpty());
}

TEST_F(TextOwnership, LoadReleasesTheLinesHeldBefore) {
  TempDir dir("velm-text");
  WriteFileBytes(dir.Path() / "t.txt", "x\r\ny");
  ::Text text;
  text.Load((dir.Path() / "t.txt").string(), FormatRule::Dos);
  const std::size_t loadedOnce = HeapFreeBytes();
  text.Load((dir.Path() / "t.txt").string(), FormatRule::Dos);
  EXPECT_EQ(HeapFreeBytes(), loadedOnce);
  // A file that cannot be read leaves an empty text, and nothing held.
  text.Load((dir.Path() / "missing.txt").string(), FormatRule::Dos);
  EXPECT_TRUE(text.Empty());
  EXPECT_TRUE(HeapEmpty());
}

// The reset released the old lines; releasing them again would free slots
// of the new heap's lines.
TEST_F(TextOwnership, LinesFromBeforeAResetOfTheHeapAreOnlyForgotten) {
  auto old = std::make_unique<::Text>(List({"before", "the", "reset"}));
  ResetTextHeap(std::size_t{1} << 20);
  ::Text now(List({"after", "it"}));
  const std::size_t held = HeapFreeBytes();
  old->Adopt(List({"new"}));
  EXPECT_EQ(ListLines(old->Head()), std::vector<std::string>{"new"});
  old.reset();
  EXPECT_EQ(HeapFreeBytes(), held);
  EXPECT_EQ(ListLines(now.Head()), (std::vector<std::string>{"after", "it"}));
}

}  // namespace
