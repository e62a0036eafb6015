// The line list: linking and unlinking single nodes, releasing a list, the
// ModifiedFlag that the edited text's members keep, the free-memory measure
// and StrOfChar.
#include "engine/linelist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/textheap.h"
#include "engine/text.h"

namespace {

class LineListTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetTextHeap(); }
  void TearDown() override { ResetTextHeap(); }

  static HeapString Text(const std::string& s) {
    HeapString p = nullptr;
    EXPECT_TRUE(NewHeapString(s, p));
    return p;
  }
  // The lines from head on, checking both links of every pair.
  static std::vector<std::string> Lines(const LineNode* head) {
    std::vector<std::string> out;
    const LineNode* prev = nullptr;
    for (const LineNode* n = head; n != nullptr; prev = n, n = n->Next) {
      EXPECT_EQ(n->Prev, prev);
      out.emplace_back(HeapView(n->Text));
    }
    return out;
  }
};

TEST_F(LineListTest, InsertAfterNilMakesSingleUnlinkedNode) {
  LineNode* node = nullptr;
  ASSERT_TRUE(InsertNodeAfter(node, Text("one")));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->Prev, nullptr);
  EXPECT_EQ(node->Next, nullptr);
  FreeText(node);
  EXPECT_EQ(node, nullptr);
}

TEST_F(LineListTest, InsertAppendsAndInsertsInTheMiddle) {
  LineNode* head = nullptr;
  ASSERT_TRUE(InsertNodeAfter(head, Text("a")));
  LineNode* last = head;
  ASSERT_TRUE(InsertNodeAfter(last, Text("c")));
  EXPECT_EQ(Lines(head), (std::vector<std::string>{"a", "c"}));
  LineNode* at = head;
  ASSERT_TRUE(InsertNodeAfter(at, Text("b")));
  EXPECT_EQ(at, head->Next) << "the node now names the new one";
  EXPECT_EQ(Lines(head), (std::vector<std::string>{"a", "b", "c"}));
  FreeText(head);
}

TEST_F(LineListTest, DeleteRelinksNeighboursAndReleasesMemory) {
  LineNode* head = nullptr;
  ASSERT_TRUE(InsertNodeAfter(head, Text("a")));
  LineNode* tail = head;
  for (const char* s : {"b", "c"}) ASSERT_TRUE(InsertNodeAfter(tail, Text(s)));
  const std::size_t before = HeapFreeBytes();
  LineNode* middle = head->Next;
  DeleteNode(middle);
  EXPECT_EQ(middle, nullptr);
  EXPECT_EQ(Lines(head), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(HeapFreeBytes(), before + sizeof(LineNode) + 2);

  LineNode* first = head;
  head = head->Next;  // the caller moves the head itself
  DeleteNode(first);
  EXPECT_EQ(Lines(head), std::vector<std::string>{"c"});
  FreeText(head);
  EXPECT_EQ(HeapFreeBytes(), HeapBudget());
}

// The edited text's members that change it set its flag, also a delete
// of no line; the same on a list no Text holds touches no Text.
TEST_F(LineListTest, TextMembersSetTheModifiedFlag) {
  ::Text text;
  LineNode* node = nullptr;
  ASSERT_TRUE(text.InsertAfter(node, Text("one")));
  EXPECT_TRUE(text.ModifiedFlag);
  EXPECT_EQ(text.Head(), node);

  text.ModifiedFlag = false;
  LineNode* block = nullptr;
  ASSERT_TRUE(InsertNodeAfter(block, Text("block")));
  DeleteNode(block);
  EXPECT_FALSE(text.ModifiedFlag);

  LineNode* none = nullptr;
  text.Delete(none);
  EXPECT_TRUE(text.ModifiedFlag);
  EXPECT_EQ(none, nullptr);

  text.ModifiedFlag = false;
  LineNode* last = node;
  ASSERT_TRUE(text.InsertAfter(last, Text("two")));
  text.ModifiedFlag = false;
  text.RemoveAfter(node, last);
  EXPECT_TRUE(text.ModifiedFlag);

  text.ModifiedFlag = false;
  LineNode* chain = NewTextNode("three");
  ASSERT_NE(chain, nullptr);
  text.SpliceAfter(node, chain, chain);
  EXPECT_TRUE(text.ModifiedFlag);

  text.ModifiedFlag = false;
  LineNode* first = text.Head();
  text.Delete(first);
  EXPECT_TRUE(text.ModifiedFlag);
  EXPECT_EQ(Lines(text.Head()), std::vector<std::string>{"three"});
  text.Free();
}

TEST_F(LineListTest, InsertWithoutMemoryChangesNothing) {
  // Room for exactly one line "a" and its node: the second node cannot be had.
  ResetTextHeap(2 + sizeof(LineNode));
  LineNode* head = nullptr;
  ASSERT_TRUE(InsertNodeAfter(head, Text("a")));
  ASSERT_EQ(HeapFreeBytes(), 0u);
  HeapString foreign = head->Text;  // a text the caller still owns
  ::Text text(head);
  LineNode* at = head;
  EXPECT_FALSE(text.InsertAfter(at, foreign));
  EXPECT_EQ(at, head);
  EXPECT_EQ(head->Next, nullptr);
  EXPECT_FALSE(text.ModifiedFlag);
  text.Free();
}

TEST_F(LineListTest, ClearReleasesTheLinesAndTheChange) {
  LineNode* head = nullptr;
  ASSERT_TRUE(InsertNodeAfter(head, Text("a")));
  ::Text text(head);
  text.ModifiedFlag = true;
  text.Clear();
  EXPECT_TRUE(text.Empty());
  EXPECT_FALSE(text.ModifiedFlag);
  EXPECT_EQ(HeapFreeBytes(), HeapBudget());
}

TEST_F(LineListTest, FreeBlockSizeIsCapped) {
  EXPECT_EQ(FreeBlockSize(), 32767);
  ResetTextHeap(12345);
  EXPECT_EQ(FreeBlockSize(), 12345);
  HeapString p = Text(std::string(99, 'x'));
  EXPECT_EQ(FreeBlockSize(), 12345 - 100);
  FreeHeapString(p);
}

TEST_F(LineListTest, StrOfChar) {
  EXPECT_EQ(StrOfChar('-', 0).Str(), "");
  EXPECT_EQ(StrOfChar('-', 3).Str(), "---");
  EXPECT_EQ(StrOfChar(' ', 255).Len(), 255);
}

}  // namespace

namespace {

// A node's text offset shares words with its links: setting any field of a
// node, with texts anywhere in a heap of many GiB, leaves the others as
// they were. (The far texts are only addresses here, never read.)
TEST(LineNodeFields, TextAndLinksAreIndependent) {
  ResetTextHeap(std::size_t{60} << 30);
  LineNode* a = NewLineNode();
  LineNode* b = NewLineNode();
  LineNode* c = NewLineNode();
  ASSERT_TRUE(a && b && c);
  for (const std::uint64_t offset :
       {std::uint64_t{40}, (std::uint64_t{1} << 32) + 5, (std::uint64_t{3} << 32) + 77,
        (std::uint64_t{0xA} << 32) + 0xFFFFFFF0u, (std::uint64_t{59} << 30) + 123}) {
    b->Prev = a;
    b->Next = c;
    b->Text = HeapTextAt(offset);
    EXPECT_EQ(static_cast<HeapString>(b->Text), HeapTextAt(offset)) << offset;
    EXPECT_EQ(b->Prev, a) << offset;
    EXPECT_EQ(b->Next, c) << offset;
    b->Next = nullptr;
    b->Prev = c;
    EXPECT_EQ(static_cast<HeapString>(b->Text), HeapTextAt(offset)) << offset;
    EXPECT_EQ(b->Next, nullptr);
    EXPECT_EQ(b->Prev, c);
    a->Next = b->Prev;  // one link copied from another takes only the link
    EXPECT_EQ(a->Next, c);
    EXPECT_EQ(static_cast<HeapString>(b->Text), HeapTextAt(offset));
    b->Text = nullptr;
    EXPECT_EQ(static_cast<HeapString>(b->Text), nullptr);
    EXPECT_EQ(b->Prev, c);
  }
  FreeLineNode(a);
  FreeLineNode(b);
  FreeLineNode(c);
  ResetTextHeap();
}

}  // namespace
