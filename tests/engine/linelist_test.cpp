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

// Links of every shape, with the short form of a node and beyond it: the
// neighbouring slots either way, none, far nodes, the node itself. In
// either order of assignment, from a node with far links or with none,
// each field reads back what was assigned, the walker agrees, and the text
// stays; only links the short form cannot say take a link record, and none
// is left once the links are neighbours again.
struct LinkCase {
  const char* name;
  int prev, next;  // of the seven nodes in a row, the middle one's; -1 none
  bool inRecord;
};

class NodeLinkShapes : public ::testing::TestWithParam<LinkCase> {
 protected:
  void SetUp() override { ResetTextHeap(std::size_t{60} << 30); }
  void TearDown() override { ResetTextHeap(); }
};

TEST_P(NodeLinkShapes, ReadBackWhatWasAssigned) {
  const LinkCase c = GetParam();
  LineNode* n[7];
  for (LineNode*& node : n) {
    node = NewLineNode();
    ASSERT_NE(node, nullptr);
  }
  for (int i = 1; i < 7; ++i) ASSERT_EQ(HeapSlotOf(n[i]), HeapSlotOf(n[i - 1]) + 1);
  LineNode* const m = n[3];
  const auto at = [&n](int i) { return i < 0 ? nullptr : n[i]; };
  const HeapString text = HeapTextAt((std::uint64_t{59} << 30) + 77);
  const NodeWalker walk;
  for (const bool fromFar : {false, true}) {
    for (const bool prevFirst : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "from far links " << fromFar << ", Prev first "
                                        << prevFirst);
      m->Prev = fromFar ? n[0] : nullptr;
      m->Next = fromFar ? n[6] : nullptr;
      m->Text = text;
      if (prevFirst) m->Prev = at(c.prev);
      m->Next = at(c.next);
      if (!prevFirst) m->Prev = at(c.prev);
      EXPECT_EQ(m->Prev, at(c.prev));
      EXPECT_EQ(m->Next, at(c.next));
      EXPECT_EQ(walk.Prev(m), at(c.prev));
      EXPECT_EQ(walk.Next(m), at(c.next));
      EXPECT_EQ(static_cast<HeapString>(m->Text), text);
      EXPECT_EQ(walk.Text(m), text);
      EXPECT_EQ(HeapLinkRecordsInUse(), c.inRecord ? 1u : 0u);
      m->Prev = n[2];
      m->Next = n[4];
      EXPECT_EQ(HeapLinkRecordsInUse(), 0u);
      EXPECT_EQ(static_cast<HeapString>(m->Text), text);
    }
  }
  m->Prev = n[0];  // a record, given back with the node
  for (LineNode* node : n) FreeLineNode(node);
  EXPECT_EQ(HeapLinkRecordsInUse(), 0u);
  EXPECT_EQ(HeapFreeBytes(), HeapBudget());
}

constexpr LinkCase LinkCases[] = {
    {"Ascending", 2, 4, false},
    {"Descending", 4, 2, false},
    {"NoLinks", -1, -1, false},
    {"OnlyNextAbove", -1, 4, false},
    {"OnlyNextBelow", -1, 2, false},
    {"OnlyPrevBelow", 2, -1, false},
    {"OnlyPrevAbove", 4, -1, false},
    {"BothFar", 0, 6, true},
    {"NextFar", 2, 6, true},
    {"PrevFar", 0, 4, true},
    {"BothBelow", 2, 2, true},
    {"BothAbove", 4, 4, true},
    {"Itself", 3, 3, true},
    {"PrevItself", 3, -1, true},
};
INSTANTIATE_TEST_SUITE_P(Shapes, NodeLinkShapes, ::testing::ValuesIn(LinkCases),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

// The chain holds `want` from its head on, every node's Prev is the node
// before it, and its tail is the last node.
void ExpectReadsBothWays(const LineChain& chain, const std::vector<std::string>& want) {
  std::vector<std::string> got;
  const LineNode* prev = nullptr;
  for (const LineNode* node = chain.Head; node != nullptr; prev = node, node = node->Next) {
    EXPECT_EQ(node->Prev, prev);
    got.emplace_back(HeapView(node->Text));
  }
  EXPECT_EQ(got, want);
  EXPECT_EQ(prev, chain.Tail);
}

}  // namespace

// Slots given back are taken again in the opposite order: a list built on
// them still needs no link records, and neither does one built after that.
TEST(NodeSlots, ListsOnSlotsGivenBackNeedNoRecords) {
  ResetTextHeap();
  std::vector<std::string> want;
  for (int round = 0; round < 3; ++round) {
    LineChain chain;
    want.clear();
    for (int i = 0; i < 100; ++i) {
      want.push_back("line " + std::to_string(round) + "." + std::to_string(i));
      ASSERT_TRUE(AppendLine(chain, want.back()));
    }
    EXPECT_EQ(HeapLinkRecordsInUse(), 0u) << "round " << round;
    ExpectReadsBothWays(chain, want);
    FreeText(chain.Head);
  }
  EXPECT_EQ(HeapFreeBytes(), HeapBudget());
  ResetTextHeap();
}

// Lines appended where the next slot is not the one behind the last line:
// two lists built in turns, and a list that goes on from slots given back
// to fresh ones. Each must read the same forth and back.
TEST(NodeSlots, ListsOnSlotsApartLinkBothWays) {
  ResetTextHeap();
  const auto check = [](const LineChain& chain, const std::vector<std::string>& want) {
    ExpectReadsBothWays(chain, want);
    EXPECT_EQ(chain.Lines, static_cast<std::int32_t>(want.size()));
  };
  LineChain first, second;
  std::vector<std::string> wantFirst, wantSecond;
  for (int i = 0; i < 6; ++i) {
    wantFirst.push_back("first " + std::to_string(i));
    wantSecond.push_back("second " + std::to_string(i));
    ASSERT_TRUE(AppendLine(first, wantFirst.back()));
    ASSERT_TRUE(AppendLine(second, wantSecond.back()));
  }
  check(first, wantFirst);
  check(second, wantSecond);
  FreeText(first.Head);
  // Six slots given back, then six fresh ones behind the second list.
  LineChain third;
  std::vector<std::string> wantThird;
  for (int i = 0; i < 12; ++i) {
    wantThird.push_back("third " + std::to_string(i));
    ASSERT_TRUE(AppendLine(third, wantThird.back()));
  }
  check(third, wantThird);
  check(second, wantSecond);
  FreeText(second.Head);
  FreeText(third.Head);
  EXPECT_EQ(HeapLinkRecordsInUse(), 0u);
  EXPECT_EQ(HeapFreeBytes(), HeapBudget());
  ResetTextHeap();
}

}  // namespace
