// The remembered end of the text (its last node and line count), which lets
// ^QC and the start of a run skip the walk over a long text: after every
// kind of edit that links or unlinks nodes, a remembered end is either
// forgotten or still exact, and the jump lands where a walk would take it.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "edit_fixture.h"
#include "engine/blocks.h"
#include "engine/commandloop.h"
#include "engine/editing.h"
#include "engine/movement.h"
#include "engine/quick.h"
#include "harness.h"
#include "shell/shell.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;
using namespace pc::keys;

// What a plain walk finds, used as the truth to hold a remembered end against. An empty list
// leaves it at no node and 0 lines.
struct Walked {
  LineNode* last = nullptr;
  std::int32_t lines = 0;
};

// Follows the Next links alone and asks the Text nothing, so a wrong remembered end cannot colour
// the result.
Walked Walk(LineNode* head) {
  Walked w;
  for (LineNode* node = head; node != nullptr; node = node->Next) {
    w.last = node;
    ++w.lines;
  }
  return w;
}

// Counts from 1: n of 1 gives the head, and an n past the last line gives nullptr, as the loop
// stops once it runs off the list.
LineNode* NthNode(LineNode* head, std::int32_t n) {
  LineNode* node = head;
  for (std::int32_t i = 1; i < n && node != nullptr; ++i) node = node->Next;
  return node;
}

// A remembered end must be the real one; true when one was remembered.
::testing::AssertionResult EndIsExactOrForgotten(const Text& text) {
  ListEnd end;
  // Forgetting is allowed after an edit, so it passes here. A test that needs the end to be
  // remembered has to ask EndKnown as well.
  if (!text.KnownEnd(end)) return ::testing::AssertionSuccess() << "forgotten";
  const Walked w = Walk(text.Head());
  // Both halves are compared because either can go stale alone: a line inserted in the middle
  // leaves the last node right and the count wrong, while a block moved to the end can keep the
  // count and change the last node.
  if (end.Last != w.last || end.Lines != w.lines) {
    return ::testing::AssertionFailure()
           << "remembered " << end.Lines << " lines, the list has " << w.lines
           << (end.Last != w.last ? ", other last node" : "");
  }
  return ::testing::AssertionSuccess() << "exact";
}

bool EndKnown(const Text& text) {
  ListEnd end;
  return text.KnownEnd(end);
}

// Tests on this fixture fill the memory with Remember, make one change, then call ExpectExact. The
// second call leaves the cursor on the last line, which is why the tests read LineNo and
// LineBuffer after it to learn about the end of the text.
class ListEndState : public EditStateFixture {
 protected:
  // Fills the memory of the end as a jump to it does.
  void Remember() {
    ListEnd end = text_.FindEnd(text_.Head(), 1);
    ASSERT_TRUE(EndKnown(text_));
    ASSERT_EQ(end.Lines, Walk(text_.Head()).lines);
  }
  void ExpectExact() {
    // This has to come before the jump: GoTextEnd remembers the end it finds, which would cover up
    // a stale one left by the edit under test.
    EXPECT_TRUE(EndIsExactOrForgotten(text_));
    // The jump lands on the real end whatever was remembered.
    EditState& s = *state_;
    // The walk is taken before the jump, so the expected place does not depend on what GoTextEnd
    // does.
    const Walked w = Walk(text_.Head());
    GoTextEnd(s);
    EXPECT_EQ(s.LineNo, w.lines);
    EXPECT_EQ(s.CurNode, w.last);
    EXPECT_TRUE(EndIsExactOrForgotten(text_));
    EXPECT_TRUE(EndKnown(text_)) << "the jump remembers what it found";
  }
};

// ---------------------------------------------------------------------------
// Where the end is remembered.

TEST_F(ListEndState, LoadRemembersTheEnd) {
  const TempDir dir("velm-listend");
  WriteFileBytes(dir.Path() / "t.txt", "a\r\nb\r\nc\r\n");
  text_.Load((dir.Path() / "t.txt").string(), FormatRule::Dos);
  ListEnd end;
  ASSERT_TRUE(text_.KnownEnd(end));
  // Three line ends make four lines: the last \r\n opens an empty fourth line, and that one is the
  // end.
  EXPECT_EQ(end.Lines, 4);
  EXPECT_EQ(end.Last, Walk(text_.Head()).last);
}

TEST_F(ListEndState, EmptyLoadRemembersNothing) {
  const TempDir dir("velm-listend");
  WriteFileBytes(dir.Path() / "t.txt", "");
  text_.Load((dir.Path() / "t.txt").string(), FormatRule::Dos);
  // An empty file gives no node at all, not one empty line, so there is no last node to remember.
  EXPECT_EQ(text_.Head(), nullptr);
  EXPECT_FALSE(EndKnown(text_));
}

TEST_F(ListEndState, OtherListIsNotAnswered) {
  Start(NumberedLines(5), {1, 1});
  Remember();
  ::Text other;
  // The second text is filled through Adopt, which is given just a head, so its end is not known
  // until something looks for it.
  ASSERT_TRUE(BuildList(other, {"x", "y"}));
  EXPECT_FALSE(EndKnown(other));
  EXPECT_TRUE(EndKnown(text_)) << "each text remembers its own end";
  EXPECT_TRUE(EndIsExactOrForgotten(text_));
  other.Free();
}

TEST_F(ListEndState, WalkOfSetupViewPastTheEndRemembers) {
  Start(NumberedLines(30), {100, 1}, 5);
  ListEnd end;
  ASSERT_TRUE(text_.KnownEnd(end));
  EXPECT_EQ(end.Lines, 30);
  EXPECT_EQ(state_->LineNo, 30);
}

TEST_F(ListEndState, SetupViewUsesTheEndFromBothSides) {
  EditState& s = Start(NumberedLines(100), {1, 1});
  Remember();
  for (std::int32_t line : {1, 2, 49, 50, 51, 52, 99, 100, 101, 5000}) {
    s.LineNo = line;
    s.CursorRow = 10;
    SetupView(s);
    const std::int32_t expected = std::min<std::int32_t>(line, 100);
    EXPECT_EQ(s.LineNo, expected);
    EXPECT_EQ(s.CurNode, NthNode(text_.Head(), expected)) << line;
    EXPECT_EQ(s.LineBuffer.View(), Label(expected)) << line;
    EXPECT_EQ(s.CursorRow, std::min(10, expected));
    EXPECT_TRUE(EndKnown(text_));
  }
}

// ---------------------------------------------------------------------------
// Every way of linking and unlinking nodes forgets the end or keeps it
// exact. Each test remembers the end, makes the change, and compares.

TEST_F(ListEndState, InsertAfterLastNode) {
  Start(NumberedLines(5), {1, 1});
  Remember();
  // A local pointer, because InsertAfter moves the pointer it is given on to the new node.
  LineNode* last = Walk(text_.Head()).last;
  HeapString text = nullptr;
  ASSERT_TRUE(NewHeapString("new", text));
  ASSERT_TRUE(text_.InsertAfter(last, text));
  ExpectExact();
  // ExpectExact has jumped to the end, so the working line is now the inserted one.
  EXPECT_EQ(state_->LineBuffer.View(), "new");
}

TEST_F(ListEndState, InsertInTheMiddle) {
  Start(NumberedLines(5), {1, 1});
  Remember();
  LineNode* node = NthNode(text_.Head(), 2);
  HeapString text = nullptr;
  ASSERT_TRUE(NewHeapString("new", text));
  ASSERT_TRUE(text_.InsertAfter(node, text));
  ExpectExact();
  // The last node is the same as before; what had to change is the count, from 5 to 6.
  EXPECT_EQ(state_->LineNo, 6);
}

TEST_F(ListEndState, DeleteLastNode) {
  Start(NumberedLines(5), {1, 1});
  Remember();
  LineNode* last = Walk(text_.Head()).last;
  // The remembered last node is the very one released here, so keeping it would leave the end
  // pointing at a node no longer in the list.
  text_.Delete(last);
  ExpectExact();
  EXPECT_EQ(state_->LineBuffer.View(), Label(4));
}

TEST_F(ListEndState, DeleteMiddleNode) {
  Start(NumberedLines(5), {1, 1});
  Remember();
  LineNode* node = NthNode(text_.Head(), 3);
  text_.Delete(node);
  ExpectExact();
  EXPECT_EQ(state_->LineNo, 4);
}

TEST_F(ListEndState, AdoptedChainIsWalkedToItsEnd) {
  Start({}, {1, 1});
  Remember();
  text_.Free();
  LineChain chain;
  ASSERT_TRUE(AppendLine(chain, "a"));
  ASSERT_TRUE(AppendLine(chain, "b"));
  ASSERT_TRUE(AppendLine(chain, "c"));
  // The chain arrives linked already, without passing through InsertAfter, so the three lines were
  // never counted by this text.
  text_.Adopt(chain.Head);
  EXPECT_TRUE(EndIsExactOrForgotten(text_));
  ListEnd end = text_.FindEnd(text_.Head(), 1);
  EXPECT_EQ(end.Lines, 3);
  EXPECT_EQ(end.Last, chain.Tail);
}

TEST_F(ListEndState, FreedAndRebuiltAtTheSameAddress) {
  // The heap gives a released block of the same size back first, so a new
  // list starts where a freed one-line list stood.
  Start({"abc"}, {1, 1});
  Remember();
  LineNode* oldHead = text_.Head();
  // The EditState goes first, since its CurNode points into the list that is freed next.
  state_.reset();
  text_.Free();
  ASSERT_TRUE(BuildList(text_, {"x", "y"}));
  // The test rests on this. A memory that knew its list by the head's address alone would take the
  // new list of two lines for the old one and answer 1.
  ASSERT_EQ(text_.Head(), oldHead) << "the heap no longer reuses the node: the test needs another way";
  EXPECT_TRUE(EndIsExactOrForgotten(text_));
  EXPECT_EQ(text_.FindEnd(text_.Head(), 1).Lines, 2);
}

TEST_F(ListEndState, EnterOnTheLastLine) {
  EditState& s = Start(NumberedLines(5), {5, 3});
  Remember();
  NewLine(s);
  ExpectExact();
  EXPECT_EQ(s.LineNo, 6);
}

TEST_F(ListEndState, SplitWithCtrlN) {
  EditState& s = Start(NumberedLines(5), {5, 2});
  Remember();
  session_.RepeatKey = 14;
  SplitLine(s, true);
  ExpectExact();
  EXPECT_EQ(s.LineNo, 6);
}

TEST_F(ListEndState, CtrlYOnTheLineBeforeTheLast) {
  EditState& s = Start(NumberedLines(5), {4, 1});
  Remember();
  DeleteLine(s);
  ExpectExact();
  EXPECT_EQ(s.LineNo, 4);
  EXPECT_EQ(s.LineBuffer.View(), Label(5));
}

TEST_F(ListEndState, CtrlYOnTheFirstLine) {
  EditState& s = Start(NumberedLines(5), {1, 1});
  Remember();
  DeleteLine(s);
  ExpectExact();
  EXPECT_EQ(s.LineNo, 4);
}

TEST_F(ListEndState, BackspaceJoinsTheLastLine) {
  EditState& s = Start(NumberedLines(5), {5, 1});
  Remember();
  ::Backspace(s);
  ExpectExact();
  EXPECT_EQ(s.LineNo, 4);
  EXPECT_EQ(s.LineBuffer.View(), Label(4) + Label(5));
}

TEST_F(ListEndState, DelJoinsTheLastLine) {
  EditState& s = Start(NumberedLines(5), {4, 5});
  Remember();
  DeleteChar(s);
  ExpectExact();
  EXPECT_EQ(s.LineNo, 4);
}

TEST_F(ListEndState, StreamBlockDeletedToTheEnd) {
  EditState& s = Start(NumberedLines(8), {1, 1});
  Remember();
  Mark(s, {3, 2}, {8, 3});
  DeleteBlock(s);
  ExpectExact();
  EXPECT_EQ(s.LineNo, 3);
}

TEST_F(ListEndState, StreamBlockCopiedOntoTheLastLine) {
  EditState& s = Start(NumberedLines(8), {8, 3});
  Remember();
  // The block runs over two line breaks, so the copy adds two lines to the eight.
  Mark(s, {2, 2}, {4, 3});
  CopyBlock(s);
  ExpectExact();
  EXPECT_EQ(s.LineNo, 10);
}

TEST_F(ListEndState, StreamBlockMovedToTheEnd) {
  EditState& s = Start(NumberedLines(8), {8, 5});
  Remember();
  // The block is three whole lines with their line ends. Put behind L008, its first line joins
  // that one and its last line end leaves an empty line as the new end. The count is still 8, so
  // here the last node tells a stale end from a true one.
  Mark(s, {2, 1}, {5, 1});
  MoveBlock(s);
  ExpectExact();
  EXPECT_EQ(Text(), (Lines{"L001", "L005", "L006", "L007", "L008L002", "L003", "L004", ""}));
}

TEST_F(ListEndState, StreamBlockMovedFromTheEnd) {
  EditState& s = Start(NumberedLines(8), {2, 1});
  Remember();
  // This block holds two line breaks and stops before a third, so its last line, L008, joins L002
  // at the cursor. The place it left at the end keeps one empty line, and the count stays 8.
  Mark(s, {6, 1}, {8, 5});
  MoveBlock(s);
  ExpectExact();
  EXPECT_EQ(Text(), (Lines{"L001", "L006", "L007", "L008L002", "L003", "L004", "L005", ""}));
}

TEST_F(ListEndState, ColumnBlockCopiedPastTheEnd) {
  // The rectangle reaches below the last line: new lines are appended.
  EditState& s = Start(NumberedLines(8), {7, 2});
  Remember();
  session_.ColumnMode = true;
  Mark(s, {1, 1}, {5, 3});
  CopyBlock(s);
  ExpectExact();
  EXPECT_EQ(Walk(text_.Head()).lines, 11);
}

TEST_F(ListEndState, BlockFileReadAtTheEnd) {
  const TempDir dir("velm-listend");
  WriteFileBytes(dir.Path() / "b.txt", "x\r\ny\r\nz");
  const fs::path saved = fs::current_path();
  // The name is typed without a directory, so the test runs inside the temporary one.
  fs::current_path(dir.Path());
  EditState& s = Start(NumberedLines(4), {4, 5});
  Remember();
  // The answer to the file name prompt is queued before the call, as ReadBlockFile takes its keys
  // from the script while it runs.
  machine_->Text("b.txt");
  machine_->Key(Enter);
  ReadBlockFile(s);
  fs::current_path(saved);
  ExpectExact();
  // The file has two line ends, so four lines become six. Its first piece, x, goes on behind L004.
  EXPECT_EQ(Walk(text_.Head()).lines, 6);
}

// ---------------------------------------------------------------------------
// Random edits of every kind on the EditState; after each, the remembered
// end is forgotten or exact, and ^QC and a new run land where a walk does.

class ListEndRandom : public ListEndState, public ::testing::WithParamInterface<unsigned> {
 protected:
  // Seeded by the test's parameter, so a failing seed can be run again.
  std::mt19937 random_{GetParam()};
  // Gives 0 to n - 1, and 0 without drawing a number when n is not positive.
  int Pick(int n) { return n <= 0 ? 0 : static_cast<int>(random_() % static_cast<unsigned>(n)); }
  Pos RandomPos() {
    const Walked w = Walk(text_.Head());
    const std::int32_t line = 1 + Pick(w.lines);
    // Columns run from 1 to the length plus 3, so places beyond the line's end come up too: 1 to 7
    // for a line of four characters.
    return {line, 1 + Pick(static_cast<int>(HeapLength(NthNode(text_.Head(), line)->Text)) + 3)};
  }

  // A new run of the command loop, as after F2, at `p` on row `row`.
  void Restart(Pos p, int row) {
    EditState& s = *state_;
    // The working line is stored before SetupView loads another one, or the typing in it would be
    // lost.
    CommitLine(s);
    s.BlockBegin.Set = s.BlockEnd.Set = false;
    s.LineNo = p.line;
    s.CursorCol = p.col;
    s.CursorRow = row;
    SetupView(s);
  }

  // ^QC checked against a plain walk down the list, line by line.
  void JumpToEnd() {
    EditState& s = *state_;
    // Stores the working line first, because the expected text is read from the node further down.
    CommitLine(s);
    std::int32_t line = s.LineNo;
    int row = s.CursorRow;
    LineNode* node = s.CurNode;
    while (node->Next != nullptr) {
      node = node->Next;
      ++line;
      // The cursor sinks one row for each line until it is on the window's bottom row, and stays
      // there while the text scrolls. With 22 rows, going five lines down from row 20 ends on row
      // 22.
      if (row < s.PageRows) ++row;
    }
    std::string text(HeapView(node->Text));
    GoTextEnd(s);
    ASSERT_EQ(s.LineNo, line);
    ASSERT_EQ(s.CursorRow, row);
    ASSERT_EQ(s.CurNode, node);
    ASSERT_EQ(s.LineBuffer.View(), text);
    ASSERT_EQ(s.CursorCol, s.LineBuffer.Len() + 1);
  }

  void Check(const std::string& op) {
    const EditState& s = *state_;
    ASSERT_TRUE(EndIsExactOrForgotten(text_)) << "after " << op;
    // Counts the steps that put the memory to the test; a forgotten end passes the check above
    // without proving a thing.
    if (EndKnown(text_)) ++known_;
    // The current node and the line number are kept separately, so an edit can leave them
    // disagreeing even when the end is right.
    ASSERT_EQ(s.CurNode, NthNode(text_.Head(), s.LineNo)) << "after " << op;
    const LineNode* prev = nullptr;
    for (const LineNode* node = text_.Head(); node != nullptr; prev = node, node = node->Next) {
      ASSERT_EQ(node->Prev, prev) << "after " << op;
    }
  }

  int known_ = 0;
};

TEST_P(ListEndRandom, RememberedEndStaysExact) {
  const TempDir dir("velm-listend");
  WriteFileBytes(dir.Path() / "b.txt", "one\r\ntwo\r\nthree\r\n");
  WriteFileBytes(dir.Path() / "c.txt", "single");
  const fs::path saved = fs::current_path();
  fs::current_path(dir.Path());
  Start(NumberedLines(40), {1, 1});
  for (int step = 0; step < 1500; ++step) {
    // Taken anew in each step, because the save and load step replaces the EditState.
    EditState& s = *state_;
    const std::int32_t lines = Walk(text_.Head()).lines;
    std::string op;
    // Long texts get no more lines from files, so the text stays small.
    switch (Pick(lines > 150 ? 15 : 16)) {
      case 0:
        op = "type";
        s.LastKey = static_cast<std::uint8_t>('a' + Pick(26));
        TypeChar(s);
        break;
      case 1:
        op = "Enter";
        NewLine(s);
        break;
      case 2:
        op = "^Y";
        DeleteLine(s);
        break;
      case 3:
        op = "^N";
        session_.RepeatKey = 14;
        SplitLine(s, true);
        break;
      case 4:
        op = "Backspace at column 1";
        s.CursorCol = 1;
        ::Backspace(s);
        break;
      case 5:
        op = "^G at the line end";
        // The length comes from the working line, since the node's text may be older than what was
        // typed.
        s.CursorCol = s.LineBuffer.Len() + 1;
        DeleteChar(s);
        break;
      case 6:
        op = "^QC";
        // A failed ASSERT in a helper leaves just the helper. The wrapper makes it end this test,
        // so later steps do not run on a broken state.
        ASSERT_NO_FATAL_FAILURE(JumpToEnd()) << "step " << step;
        break;
      case 7:
        op = "^QR";
        GoTextStart(s);
        break;
      case 8:
        op = "moves";
        // Makes one to four moves.
        for (int i = Pick(4); i >= 0; --i) {
          switch (Pick(5)) {
            case 0:
              LineDown(s);
              break;
            case 1:
              LineUp(s);
              break;
            case 2:
              PageDown(s);
              break;
            case 3:
              GoWindowBottom(s);
              break;
            default:
              PageUp(s);
              break;
          }
        }
        break;
      case 9:
        op = "new run";
        // The line may be as much as 30 past the end, so SetupView also has to cut it back and
        // meet the end on the way.
        Restart({1 + Pick(lines + 30), 1 + Pick(90)}, 1 + Pick(22));
        break;
      case 10:
      case 11:
      case 12: {
        const Pos a = RandomPos();
        Pos b = Pick(3) == 0 ? Pos{a.line, a.col + 1 + Pick(5)} : RandomPos();
        if (b.line < a.line || (b.line == a.line && b.col <= a.col)) b = {a.line, a.col + 1};
        // Comes before Mark, because a new run clears both block marks.
        Restart(RandomPos(), 1 + Pick(22));
        session_.ColumnMode = Pick(4) == 0;
        Mark(s, a, b);
        const int which = Pick(3);
        op = std::string(session_.ColumnMode ? "column " : "stream ") + (which == 0   ? "^KY"
                                                                : which == 1 ? "^KC"
                                                                             : "^KV");
        if (which == 0) {
          DeleteBlock(s);
        } else if (which == 1) {
          CopyBlock(s);
        } else {
          MoveBlock(s);
        }
        // The mode belongs to the session and would otherwise carry over to the later step that
        // copies the whole text as a stream block.
        session_.ColumnMode = false;
        break;
      }
      case 13: {
        op = "save and load";
        // SaveText is given the nodes alone, so the working line must be in them before it is
        // called.
        CommitLine(s);
        ASSERT_TRUE(SaveText((dir.Path() / "t.txt").string(), text_.Head(), TextFormat::Dos()).ok());
        // Dropped before its nodes are freed. The name s must not be used after this in the step;
        // Check fetches the state again.
        state_.reset();
        text_.Free();
        text_.Load((dir.Path() / "t.txt").string(), FormatRule::Dos);
        lineNo_ = 1 + Pick(lines);
        col_ = 1;
        row_ = 1 + Pick(22);
        state_.emplace(session_);
        SetupView(*state_);
        break;
      }
      case 14:
        op = "^KC of the whole text";
        Restart(RandomPos(), 1 + Pick(22));
        // Reaches from the first character to just behind the last, so the copy adds one line
        // fewer than the text has: 40 lines become 79. It is measured after Restart has stored the
        // working line.
        Mark(s, {1, 1}, {lines, 1 + HeapLength(Walk(text_.Head()).last->Text)});
        CopyBlock(s);
        break;
      default:
        op = "^KR";
        machine_->Text(Pick(2) == 0 ? "b.txt" : "c.txt");
        machine_->Key(Enter);
        ReadBlockFile(s);
        break;
    }
    ASSERT_NO_FATAL_FAILURE(Check(op)) << "step " << step;
  }
  fs::current_path(saved);
  // Without this, a Text that forgot its end after each edit would pass all 1500 steps.
  EXPECT_GT(known_, 300) << "the end was hardly ever remembered";
}

INSTANTIATE_TEST_SUITE_P(Seeds, ListEndRandom, ::testing::Values(1u, 2u, 3u, 4u),
                         [](const auto& info) { return "Seed" + std::to_string(info.param); });

// ---------------------------------------------------------------------------
// The whole program under random keys, F2 runs and block files included:
// between two commands the remembered end of the shell's text is forgotten
// or exact, and after ^QC the status row shows the last line's number.

std::int32_t StatusLine(const EditorHarness& h) { return std::stoi(h.Row(1).substr(8, 7)); }

TEST(ListEndKeys, RandomKeysKeepTheEndExact) {
  // A fixed seed, so the same keys are played in each run.
  std::mt19937 random(7);
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  EditorHarness h(NumberedText(60));
  // The full path is typed at the prompt, as this test leaves the current directory alone.
  const std::string blockFile = (h.Dir() / "b.txt").string();
  WriteFileBytes(blockFile, "one\r\ntwo\r\n");
  int checks = 0, known = 0, jumps = 0;
  const auto check = [&](bool jumped) {
    ++checks;
    EXPECT_TRUE(EndIsExactOrForgotten(h.EditSession().Text)) << "after key group " << checks;
    if (EndKnown(h.EditSession().Text)) ++known;
    if (jumped) {
      ++jumps;
      // The status row shows the number the editor keeps for the cursor's line, and after ^QC that
      // must equal the lines counted by a walk.
      EXPECT_EQ(StatusLine(h), CountLines(h.EditSession().Text.Head())) << h.Dump();
    }
  };
  for (int group = 0; group < 600; ++group) {
    Keys keys;
    bool jumped = false;
    switch (pick(14)) {
      case 0:
        keys = Typed(std::string(1, static_cast<char>('a' + pick(26))));
        break;
      case 1:
        keys = {Enter};
        break;
      case 2:
        keys = {Ctrl('Y')};
        break;
      case 3:
        keys = {Ctrl('N')};
        break;
      case 4:
        // Home first, so that Backspace joins the line to the one above.
        keys = {Home, pc::keys::Backspace};
        break;
      case 5:
        // End first, so that Del pulls up the line below.
        keys = {End, Del};
        break;
      case 6:
        keys = {Ctrl('Q'), 'c'};
        jumped = true;
        break;
      case 7:
        keys = {Ctrl('Q'), 'r'};
        break;
      case 8:
        keys = Repeat(pick(2) == 0 ? Down : PgDn, 1 + pick(5));
        break;
      case 9:
        keys = {Up, Up, PgUp};
        break;
      case 10:
        keys = {F2};
        break;
      case 11:
        // Marks a few lines down from here, then copies, moves or deletes
        // the block at a place a few lines further on.
        keys = Join({{Ctrl('K'), 'B'},
                     Repeat(Down, 1 + pick(4)),
                     {Ctrl('K'), 'K'},
                     Repeat(pick(2) == 0 ? Down : Up, pick(8)),
                     {Ctrl('K'), static_cast<std::uint16_t>("cvy"[pick(3)])}});
        break;
      case 12:
        keys = Join({{Ctrl('K'), 'R'}, Typed(blockFile), {Enter}});
        break;
      default:
        keys = {Ctrl('K'), 'L', Ctrl('K'), 'Y'};
        break;
    }
    Feed(h, keys);
    h.Pause();
    // Queued behind the group's keys, so it runs inside the program once they are handled. The
    // flag jumped is captured by value because it is gone by the time Run plays the script.
    h.machine().Call([&check, jumped] { check(jumped); });
  }
  // None of the groups is meant to leave the program, so the script must run out first.
  EXPECT_EQ(h.Run(), -1);
  // One check for each group shows that the whole script was played.
  EXPECT_EQ(checks, 600);
  // One group in 14 is a jump, about 43 of the 600, so a count of 20 or less would mean the status
  // row was barely tested.
  EXPECT_GT(jumps, 20);
  EXPECT_GT(known, 60) << "the end was hardly ever remembered";
}

}  // namespace
