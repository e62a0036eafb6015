// The history core under the text's members: removed lines come back as
// the same nodes without an allocation, replaced texts are swapped, a key
// that only stores the working line leaves no step, the saved state, the
// dropping of steps when the heap runs short, and the release of all that
// the history held.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "console/textheap.h"
#include "editor_machine.h"
#include "engine/text.h"

namespace {

using Lines = std::vector<std::string>;

class UndoHistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTextHeap(std::size_t{8} << 20);
    empty_ = TextHeapCounters.handedOut;
  }
  void TearDown() override { text_.Free(); }

  void Load(const Lines& lines) { ASSERT_TRUE(BuildList(text_, lines)); }
  Lines Now() const { return ListLines(text_.Head()); }
  LineNode* Line(int n) const {
    LineNode* node = text_.Head();
    for (int i = 1; i < n; ++i) node = node->Next;
    return node;
  }
  UndoHistory& History() { return text_.History(); }

  // One key on line `n`, whose working line holds its stored text.
  void Open(int n) {
    line_ = Line(n);
    History().Open(Place(n), line_, ShortString(HeapView(line_->Text)));
  }
  void Close(int n) {
    LineNode* node = Line(n);
    History().Close(Place(n), node, ShortString(HeapView(node->Text)), UndoRun::None, false);
  }
  static UndoPlace Place(int n) {
    UndoPlace place;
    place.LineNo = n;
    place.LineStored = true;
    return place;
  }

  Text text_;
  LineNode* line_ = nullptr;
  std::size_t empty_ = 0;
};

TEST_F(UndoHistoryTest, RemovedLinesComeBackAsTheSameNodesWithoutAnAllocation) {
  Lines lines;
  for (int i = 1; i <= 20000; ++i) lines.push_back("line " + std::to_string(i));
  Load(lines);
  LineNode* first = Line(2);
  LineNode* last = Line(19999);
  Open(1);
  text_.RemoveAfter(Line(1), last);
  Close(1);
  ASSERT_EQ(Now(), (Lines{"line 1", "line 20000"}));
  ASSERT_EQ(History().UndoSteps(), 1u);

  const std::size_t held = TextHeapCounters.handedOut;
  UndoTarget target;
  ASSERT_TRUE(text_.Undo(target));
  // The newest step's working line is stored now; nothing for the lines.
  EXPECT_LE(TextHeapCounters.handedOut, held + 256) << "undo is a splice";
  EXPECT_EQ(Now(), lines);
  EXPECT_EQ(Line(2), first);
  EXPECT_EQ(Line(19999), last);
  EXPECT_EQ(Line(19999)->Next->Prev, last);
  EXPECT_FALSE(text_.ModifiedFlag) << "back at the loaded text";

  ASSERT_TRUE(text_.Redo(target));
  EXPECT_EQ(Now(), (Lines{"line 1", "line 20000"}));
  EXPECT_EQ(Line(2)->Prev, Line(1));
  EXPECT_TRUE(text_.ModifiedFlag);
  EXPECT_FALSE(text_.Redo(target)) << "nothing left to redo";
}

TEST_F(UndoHistoryTest, StepsTakeBackEveryKindOfChangeInTheirOrder) {
  Load({"a", "b", "c"});
  // A first line removed, a line inserted, texts replaced, a chain
  // spliced in: undone one by one back to the loaded text.
  std::vector<Lines> states{Now()};
  Open(1);
  LineNode* head = text_.Head();
  text_.Delete(head);
  Close(1);
  states.push_back(Now());
  Open(1);
  LineNode* at = Line(1);
  HeapString x = nullptr;
  ASSERT_TRUE(NewHeapString("x", x));
  ASSERT_TRUE(text_.InsertAfter(at, x));
  ASSERT_TRUE(text_.SetText(Line(1), "B"));
  Close(2);
  states.push_back(Now());
  Open(2);
  LineChain chain;
  ASSERT_TRUE(AppendLine(chain, "p"));
  ASSERT_TRUE(AppendLine(chain, "q"));
  text_.SpliceAfter(Line(3), chain.Head, chain.Tail);
  ASSERT_TRUE(text_.SetText(Line(2), "X"));
  Close(5);
  states.push_back(Now());
  ASSERT_EQ(states.back(), (Lines{"B", "X", "c", "p", "q"}));

  UndoTarget target;
  for (std::size_t i = states.size() - 1; i > 0; --i) {
    ASSERT_TRUE(text_.Undo(target));
    EXPECT_EQ(Now(), states[i - 1]) << "undo " << states.size() - i;
  }
  EXPECT_FALSE(text_.Undo(target));
  for (std::size_t i = 1; i < states.size(); ++i) {
    ASSERT_TRUE(text_.Redo(target));
    EXPECT_EQ(Now(), states[i]) << "redo " << i;
  }
}

TEST_F(UndoHistoryTest, AKeyThatOnlyStoresTheWorkingLineLeavesNoStep) {
  Load({"abc  ", "def"});
  // The working line of line 1 stored without its blanks as the cursor
  // leaves it: the text says the same.
  Open(1);
  ASSERT_TRUE(text_.SetText(Line(1), "abc"));
  Close(2);
  EXPECT_EQ(History().UndoSteps(), 0u);
  // The same store after the key changed the working line is a change.
  line_ = Line(2);
  History().Open(Place(2), line_, ShortString("def"));
  ASSERT_TRUE(text_.SetText(Line(2), "dex"));
  History().Close(Place(1), Line(1), ShortString("abc"), UndoRun::None, false);
  EXPECT_EQ(History().UndoSteps(), 1u);
}

TEST_F(UndoHistoryTest, StoringTheLineInPlaceChangesWhatItSaysOnlyWhenBlanksThatCountGo) {
  struct Case {
    const char* what;
    const char* stored;
    const char* line;   // the working line before the key
    const char* after;  // stored and working line after it
    bool keepsUnchangedLine;
    bool change;
    bool stores = true;  // false: the store found the text the same and only cut the blanks
  };
  for (const Case& c : {
           Case{"typed blank dropped", "ab", "abx ", "abx", false, false},
           Case{"typed blank dropped, Unix", "ab", "abx ", "abx", true, false},
           Case{"blanks of an unchanged Unix line", "end  ", "end  ", "end", true, true},
           Case{"blanks of a DOS line", "end  ", "end  ", "end", false, false},
           Case{"typed blanks only", "ab", "ab  ", "ab", false, false, false},
           Case{"typed blanks only, Unix", "ab", "ab  ", "ab", true, false, false},
           Case{"a blank typed", "ab", "ab", "ab ", false, true, false},
           Case{"blanks cut by End, DOS", "ab", "abx ", "abx", false, false, false},
           Case{"blanks of a changed line cut, Unix", "ab", "abx ", "abx", true, false, false},
           Case{"blanks of an unchanged line cut, Unix", "ab  ", "ab  ", "ab ", true, true, false},
       }) {
    Load({c.stored});
    History().Open(Place(1), Line(1), ShortString(c.line));
    if (c.stores) {
      ASSERT_TRUE(text_.SetText(Line(1), c.after));
    }
    History().Close(Place(1), Line(1), ShortString(c.after), UndoRun::None, c.keepsUnchangedLine);
    EXPECT_EQ(History().UndoSteps(), c.change ? 1u : 0u) << c.what;
  }
}

TEST_F(UndoHistoryTest, AChangeGivenUpHalfWayLeavesNoStep) {
  Load({"abc", "def"});
  const std::size_t before = TextHeapCounters.handedOut;
  // A split whose new line is taken out again, as when the heap cannot
  // hold the shortened line.
  Open(1);
  LineNode* node = Line(1);
  HeapString tail = nullptr;
  ASSERT_TRUE(NewHeapString("c", tail));
  ASSERT_TRUE(text_.InsertAfter(node, tail));
  text_.Delete(node);
  Close(1);
  EXPECT_EQ(Now(), (Lines{"abc", "def"}));
  EXPECT_EQ(History().UndoSteps(), 0u);
  EXPECT_LE(TextHeapCounters.handedOut, before + 2 * sizeof(UndoEntry)) << "the new line is released";

  // A line spliced in and joined at once to the line before.
  Open(1);
  LineChain chain;
  ASSERT_TRUE(AppendLine(chain, ""));
  text_.SpliceAfter(Line(1), chain.Head, chain.Tail);
  text_.RemoveAfter(Line(1), chain.Head);
  Close(1);
  EXPECT_EQ(Now(), (Lines{"abc", "def"}));
  EXPECT_EQ(History().UndoSteps(), 0u);
}

TEST_F(UndoHistoryTest, TheSavedStateCutOffCanNeverBeReachedAgain) {
  Load({"a", "b"});
  Open(1);
  ASSERT_TRUE(text_.SetText(Line(1), "1"));
  Close(1);
  History().NoteSaved();  // saved with "1"
  UndoTarget target;
  ASSERT_TRUE(text_.Undo(target));
  EXPECT_TRUE(text_.ModifiedFlag);
  ASSERT_TRUE(text_.Redo(target));
  EXPECT_FALSE(text_.ModifiedFlag) << "back at the saved text";
  ASSERT_TRUE(text_.Undo(target));
  // A new change in its place: the saved text is gone from the history.
  Open(1);
  ASSERT_TRUE(text_.SetText(Line(1), "2"));
  Close(1);
  ASSERT_TRUE(text_.Undo(target));
  EXPECT_EQ(Now(), (Lines{"a", "b"}));
  EXPECT_TRUE(text_.ModifiedFlag);
  ASSERT_TRUE(text_.Redo(target));
  EXPECT_TRUE(text_.ModifiedFlag);
}

TEST_F(UndoHistoryTest, ShortOfMemoryTheOldestStepsGoFirstAndNeverTheOpenOne) {
  const std::string wide(200, '-');
  Load({wide, wide, wide, wide, "e"});
  for (int n = 1; n <= 4; ++n) {
    Open(n);
    text_.SetText(Line(n), std::to_string(n));
    Close(n);
  }
  ASSERT_EQ(History().UndoSteps(), 4u);
  Open(5);
  LineNode* fifth = Line(5);
  text_.Delete(fifth);
  // Room for a little more than the oldest step holds.
  ASSERT_TRUE(History().MakeRoom(HeapFreeBytes() + 100));
  const std::size_t left = History().UndoSteps();
  EXPECT_LT(left, 4u);
  EXPECT_GT(left, 0u);
  EXPECT_TRUE(History().Recording()) << "the open step is kept";
  Close(4);
  UndoTarget target;
  ASSERT_TRUE(text_.Undo(target));
  EXPECT_EQ(Now().size(), 5u) << "the open step became a step";
  while (text_.Undo(target)) {
  }
  EXPECT_EQ(Now()[0], "1") << "the oldest change can no longer be taken back";
  EXPECT_EQ(Now()[3], wide) << "the newest are";
  EXPECT_TRUE(text_.ModifiedFlag) << "the loaded text can no longer be reached";
  // Nothing left to drop but the text: the answer says so.
  EXPECT_FALSE(History().MakeRoom(HeapFreeBytes() + (std::size_t{64} << 20)));
  EXPECT_EQ(Now().size(), 5u);
}

TEST_F(UndoHistoryTest, ReleasesAllItHeldWithTheText) {
  Load({"one", "two", "three", "four"});
  Open(1);
  text_.RemoveAfter(Line(1), Line(3));
  Close(1);
  Open(1);
  ASSERT_TRUE(text_.SetText(Line(1), "ONE"));
  Close(1);
  UndoTarget target;
  ASSERT_TRUE(text_.Undo(target));  // one step each way
  EXPECT_GT(History().HeldBytes(), 0u);
  text_.Free();
  EXPECT_EQ(TextHeapCounters.handedOut, empty_);
}

TEST_F(UndoHistoryTest, AStepLimitKeepsTheNewestSteps) {
  Load({"a"});
  History().SetStepLimit(3);
  for (char c : std::string("12345")) {
    Open(1);
    text_.SetText(Line(1), std::string(1, c));
    Close(1);
  }
  EXPECT_EQ(History().UndoSteps(), 3u);
  UndoTarget target;
  while (text_.Undo(target)) {
  }
  EXPECT_EQ(Now(), (Lines{"2"}));
}

}  // namespace
