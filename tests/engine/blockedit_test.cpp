// Block copy, move and delete on the EditState: one-line, stream and column
// blocks with the cursor before, inside, on the marks and after the block;
// where the cursor and the marks end; the 255-character line limit, which
// breaks a joined line rather than lose characters and refuses a column
// insertion that does not fit; and a full text heap.
#include <gtest/gtest.h>

#include <string>

#include "edit_fixture.h"
#include "engine/blocks.h"
#include "engine/commandloop.h"

namespace {

// `n` must not be negative: the cast would turn it into a huge length.
std::string Rep(char ch, int n) { return std::string(static_cast<std::size_t>(n), ch); }

// Adds a check of the whole line list to EditStateFixture. The table tests for edits and for
// cursor rows call it after their command, as a wrong link or a stale CurNode need not show in the
// text itself.
class BlockState : public EditStateFixture {
 protected:
  // The list is linked both ways and CurNode is line LineNo.
  void ExpectConsistent(const EditState& s) const {
    // Trails one node behind the walk. It starts as null because the head of the list must have no
    // Prev.
    const LineNode* prev = nullptr;
    // Counts lines from 1, like LineNo, so after the increment below it is the number of the line
    // in `node`.
    std::int32_t n = 0;
    // Stays null when LineNo is 0 or lies beyond the last line, and the comparison with CurNode
    // after the loop then fails for any real node.
    const LineNode* cur = nullptr;
    // The walk follows Next only, and each Prev is compared with the node just left, so both
    // directions are checked in one pass. The checks are EXPECTs, so every bad line is reported
    // with its number.
    for (const LineNode* node = text_.Head(); node != nullptr; node = node->Next) {
      ++n;
      EXPECT_EQ(node->Prev, prev) << "line " << n;
      // 255 characters is the most a line may hold. Joins and insertions are the places where a
      // command could exceed it, so it is tested for every line and not just for the cursor line.
      EXPECT_LE(HeapLength(node->Text), 255);
      if (n == s.LineNo) cur = node;
      prev = node;
    }
    // Compares node addresses and not texts: a CurNode left on another line with the same text
    // would be caught too.
    EXPECT_EQ(s.CurNode, cur) << "CurNode is not line " << s.LineNo;
    // The line being edited exists twice, in LineBuffer and in the heap. After a command the two
    // must agree, or later typing would work on an outdated copy of the line.
    EXPECT_EQ(s.LineBuffer.View(), HeapView(s.CurNode->Text));
  }
};

using Command = void (*)(EditState&);

// One row of the tables below: the state before, the command, and the state expected after it. The
// tables fill it by position, so a new field belongs at the end with a default value, or every row
// has to be changed.
struct BlockCase {
  const char* name;
  // One string per line, without line ends.
  Lines text;
  bool column;
  // Lines and columns count from 1, and the end column is not part of the block: (1,3)-(1,6) in
  // "0123456789" is "234".
  Pos begin, end;
  // For a copy or a move this is also the place where the block goes in. It may lie beyond the end
  // of its line.
  Pos cursor;
  Command command;
  Lines expected;
  // Counted in the text as it is after the command, so it has a smaller line number when lines
  // above the cursor went away.
  Pos newCursor;
  // The marks afterwards; {0, 0} for both: no block.
  Pos newBegin, newEnd;
  // The exact number expected. Refusing a cursor position inside the block is silent, while
  // running into the 255-character limit rings once.
  int bells = 0;
  // Stands apart from the text comparison: deleting a column block of no width leaves every line
  // as it was and still counts as a change, while a refused command must leave the flag clear.
  bool modified = true;
};

// Test names instead of bytes in failure messages.
void PrintTo(const BlockCase& c, std::ostream* out) { *out << c.name; }

// Joins the list check of BlockState with the table rows. Delete, Copy and Move are three
// instantiations of this one suite, so all their rows run through the same test body.
class BlockEdits : public BlockState, public ::testing::WithParamInterface<BlockCase> {};

// Runs one table row: load the text, set the mode and the marks, call the command, then compare
// everything it may touch. Text, cursor, marks, bell, modified flag and column mode are all
// checked in each case, so a refused command is also shown to have left them alone.
TEST_P(BlockEdits, ChangeTextCursorAndMarks) {
  const BlockCase& c = GetParam();
  EditState& s = Start(c.text, c.cursor);
  // Set before the marks and the command, since the marks alone do not tell a stream from a
  // rectangle.
  session_.ColumnMode = c.column;
  Mark(s, c.begin, c.end);
  c.command(s);
  // Comes before the text is read and before ExpectConsistent compares LineBuffer with the stored
  // line, so an edit still waiting in the buffer is counted as part of the result.
  CommitLine(s);
  EXPECT_EQ(Text(), c.expected);
  // The cursor rule differs between the commands. With (1,3)-(1,6) taken out, a cursor behind it
  // in column 8 stays in column 8 after a delete. After a move it follows its character: column 9
  // becomes 9 - 3 = 6, and the block goes in there.
  EXPECT_EQ((Pos{s.LineNo, s.CursorCol}), c.newCursor);
  // Lines and columns start at 1, so {0, 0} cannot be a real mark and is free to stand for "no
  // block". Both Set flags must then be off, and the positions left in the marks are not looked
  // at.
  if (c.newBegin == Pos{0, 0}) {
    EXPECT_FALSE(s.BlockBegin.Set);
    EXPECT_FALSE(s.BlockEnd.Set);
  } else {
    EXPECT_TRUE(s.BlockBegin.Set && s.BlockEnd.Set);
    // After a copy or a move the marks lie around the new block, so its begin is where the cursor
    // stands. After a refusal they are still around the old one.
    EXPECT_EQ((Pos{s.BlockBegin.Line, s.BlockBegin.Col}), c.newBegin);
    // On one line the end is the begin plus the width: 3 characters put in at (2,5) end at (2,8).
    // A stream over several lines keeps its end column, since its last piece starts at column 1:
    // (2,3)-(4,5) copied to (1,5) ends at (3,5). A rectangle keeps width and height: (2,3)-(4,6)
    // copied to (1,8) ends at (3,11).
    EXPECT_EQ((Pos{s.BlockEnd.Line, s.BlockEnd.Col}), c.newEnd);
  }
  // The count is exact, so a bell rung twice for one overflow fails as well as a missing one.
  EXPECT_EQ(machine_->bellCount, c.bells);
  EXPECT_EQ(text_.ModifiedFlag, c.modified);
  // A command may read the mode but must not leave it switched, whether it went through or was
  // refused.
  EXPECT_EQ(session_.ColumnMode, c.column);
  ExpectConsistent(s);
}

// Fifty different characters in five lines of ten, so each character in a result shows which line
// and column it came from. It has to stand above the tables, whose rows copy its lines while the
// file's globals are being initialised in order.
const Lines T = {"0123456789", "abcdefghij", "ABCDEFGHIJ", "klmnopqrst", "KLMNOPQRST"};
// Given for both the begin and the end mark of rows that expect the block to be gone.
constexpr Pos None{0, 0};

// Stream block (2,3)-(4,5) is "cdefghij", "ABCDEFGHIJ", "klmn"; column block
// (2,3)-(4,6) is "cde", "CDE", "mno".
const Lines TStreamGone = {"0123456789", "abopqrst", "KLMNOPQRST"};
const Lines TColumnGone = {"0123456789", "abfghij", "ABFGHIJ", "klpqrst", "KLMNOPQRST"};

INSTANTIATE_TEST_SUITE_P(
    Delete, BlockEdits,
    ::testing::Values(BlockCase{"OneLineCursorBefore",
                                T,
                                false,
                                {1, 3},
                                {1, 6},
                                {1, 1},
                                DeleteBlock,
                                {"0156789", T[1], T[2], T[3], T[4]},
                                {1, 1},
                                None,
                                None},
                      BlockCase{"OneLineCursorInside",
                                T,
                                false,
                                {1, 3},
                                {1, 6},
                                {1, 4},
                                DeleteBlock,
                                {"0156789", T[1], T[2], T[3], T[4]},
                                {1, 3},
                                None,
                                None},
                      BlockCase{"OneLineCursorOnEnd",
                                T,
                                false,
                                {1, 3},
                                {1, 6},
                                {1, 6},
                                DeleteBlock,
                                {"0156789", T[1], T[2], T[3], T[4]},
                                {1, 3},
                                None,
                                None},
                      BlockCase{"OneLineCursorAfterKeepsColumn",
                                T,
                                false,
                                {1, 3},
                                {1, 6},
                                {1, 8},
                                DeleteBlock,
                                {"0156789", T[1], T[2], T[3], T[4]},
                                {1, 8},
                                None,
                                None},
                      BlockCase{"StreamCursorBefore",
                                T,
                                false,
                                {2, 3},
                                {4, 5},
                                {1, 5},
                                DeleteBlock,
                                TStreamGone,
                                {1, 5},
                                None,
                                None},
                      BlockCase{"StreamCursorOnBegin",
                                T,
                                false,
                                {2, 3},
                                {4, 5},
                                {2, 3},
                                DeleteBlock,
                                TStreamGone,
                                {2, 3},
                                None,
                                None},
                      BlockCase{"StreamCursorInside",
                                T,
                                false,
                                {2, 3},
                                {4, 5},
                                {3, 2},
                                DeleteBlock,
                                TStreamGone,
                                {2, 3},
                                None,
                                None},
                      BlockCase{"StreamCursorOnEnd",
                                T,
                                false,
                                {2, 3},
                                {4, 5},
                                {4, 5},
                                DeleteBlock,
                                TStreamGone,
                                {2, 3},
                                None,
                                None},
                      BlockCase{"StreamCursorAfterOnLastLine",
                                T,
                                false,
                                {2, 3},
                                {4, 5},
                                {4, 8},
                                DeleteBlock,
                                TStreamGone,
                                {2, 8},
                                None,
                                None},
                      BlockCase{"StreamCursorOnLaterLineKeepsItsLine",
                                T,
                                false,
                                {2, 3},
                                {4, 5},
                                {5, 2},
                                DeleteBlock,
                                TStreamGone,
                                {3, 2},
                                None,
                                None},
                      BlockCase{"WholeLines",
                                T,
                                false,
                                {2, 1},
                                {4, 1},
                                {5, 3},
                                DeleteBlock,
                                {T[0], T[3], T[4]},
                                {3, 3},
                                None,
                                None},
                      BlockCase{"ColumnCursorInsideGoesToCorner",
                                T,
                                true,
                                {2, 3},
                                {4, 6},
                                {3, 4},
                                DeleteBlock,
                                TColumnGone,
                                {2, 3},
                                None,
                                None},
                      BlockCase{"ColumnCursorOnEndStays",
                                T,
                                true,
                                {2, 3},
                                {4, 6},
                                {4, 6},
                                DeleteBlock,
                                TColumnGone,
                                {4, 6},
                                None,
                                None},
                      BlockCase{"ColumnCursorRightOfBlockStays",
                                T,
                                true,
                                {2, 3},
                                {4, 6},
                                {3, 9},
                                DeleteBlock,
                                TColumnGone,
                                {3, 9},
                                None,
                                None},
                      BlockCase{"ColumnCursorBelowStays",
                                T,
                                true,
                                {2, 3},
                                {4, 6},
                                {5, 1},
                                DeleteBlock,
                                TColumnGone,
                                {5, 1},
                                None,
                                None},
                      BlockCase{"ColumnCursorAboveStays",
                                T,
                                true,
                                {2, 3},
                                {4, 6},
                                {1, 4},
                                DeleteBlock,
                                TColumnGone,
                                {1, 4},
                                None,
                                None},
                      BlockCase{"ColumnCursorLeftOfBlockStays",
                                T,
                                true,
                                {2, 3},
                                {4, 6},
                                {3, 2},
                                DeleteBlock,
                                TColumnGone,
                                {3, 2},
                                None,
                                None},
                      BlockCase{"ColumnOverShortLines",
                                {"abcdefgh", "ab", "abcd", "abcdefgh"},
                                true,
                                {1, 3},
                                {4, 6},
                                {1, 1},
                                DeleteBlock,
                                {"abfgh", "ab", "ab", "abfgh"},
                                {1, 1},
                                None,
                                None},
                      BlockCase{"ColumnOfNoWidthDeletesNothing",
                                T,
                                true,
                                {2, 5},
                                {4, 5},
                                {1, 1},
                                DeleteBlock,
                                T,
                                {1, 1},
                                None,
                                None},
                      // Head and tail together pass 255: what does not fit stays a line
                      // of its own, and the lines below keep their text line.
                      BlockCase{"JoinPastLimitKeepsOverflow",
                                {Rep('a', 220), "mid", Rep('x', 5) + Rep('b', 100), "end"},
                                false,
                                {1, 201},
                                {3, 6},
                                {4, 2},
                                DeleteBlock,
                                {Rep('a', 200) + Rep('b', 55), Rep('b', 45), "end"},
                                {3, 2},
                                None,
                                None,
                                1},
                      BlockCase{"InvalidBlockDoesNothing",
                                T,
                                false,
                                {3, 3},
                                {2, 3},
                                {1, 1},
                                DeleteBlock,
                                T,
                                {1, 1},
                                {3, 3},
                                {2, 3},
                                0,
                                false}),
    [](const auto& info) { return std::string(info.param.name); });

// A copy is refused with the cursor on the begin mark or inside the block, and allowed on the end
// mark. The cursor stays where it was, and blanks fill the gap when it stands beyond its line:
// column 6 in "xy" gives "xy   ab". Stream copies break lines that grow too long: behind 250
// characters only 5 of a 100-character tail fit, and 95 go on below. Column copies are all or
// nothing, and padding counts: 254 blanks and a piece of 2 make 256, so the last case rings and
// changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Copy, BlockEdits,
    ::testing::Values(
        BlockCase{"OneLineToOtherLine",
                  T,
                  false,
                  {1, 3},
                  {1, 6},
                  {2, 5},
                  CopyBlock,
                  {T[0], "abcd234efghij", T[2], T[3], T[4]},
                  {2, 5},
                  {2, 5},
                  {2, 8}},
        BlockCase{"OneLineBeyondShortLinePads",
                  {"abc", "xy"},
                  false,
                  {1, 1},
                  {1, 3},
                  {2, 6},
                  CopyBlock,
                  {"abc", "xy   ab"},
                  {2, 6},
                  {2, 6},
                  {2, 8}},
        BlockCase{"OneLineCursorOnEnd",
                  T,
                  false,
                  {1, 3},
                  {1, 6},
                  {1, 6},
                  CopyBlock,
                  {"0123423456789", T[1], T[2], T[3], T[4]},
                  {1, 6},
                  {1, 6},
                  {1, 9}},
        BlockCase{"OneLineCursorOnBeginRefused",
                  T,
                  false,
                  {1, 3},
                  {1, 6},
                  {1, 3},
                  CopyBlock,
                  T,
                  {1, 3},
                  {1, 3},
                  {1, 6},
                  0,
                  false},
        BlockCase{"OneLineCursorInsideRefused",
                  T,
                  false,
                  {1, 3},
                  {1, 6},
                  {1, 4},
                  CopyBlock,
                  T,
                  {1, 4},
                  {1, 3},
                  {1, 6},
                  0,
                  false},
        BlockCase{"StreamCursorOnBeginRefused",
                  T,
                  false,
                  {2, 3},
                  {4, 5},
                  {2, 3},
                  CopyBlock,
                  T,
                  {2, 3},
                  {2, 3},
                  {4, 5},
                  0,
                  false},
        BlockCase{"StreamCursorInsideRefused",
                  T,
                  false,
                  {2, 3},
                  {4, 5},
                  {3, 1},
                  CopyBlock,
                  T,
                  {3, 1},
                  {2, 3},
                  {4, 5},
                  0,
                  false},
        BlockCase{"StreamBefore",
                  T,
                  false,
                  {2, 3},
                  {4, 5},
                  {1, 5},
                  CopyBlock,
                  {"0123cdefghij", "ABCDEFGHIJ", "klmn456789", T[1], T[2], T[3], T[4]},
                  {1, 5},
                  {1, 5},
                  {3, 5}},
        BlockCase{"StreamOnEnd",
                  T,
                  false,
                  {2, 3},
                  {4, 5},
                  {4, 5},
                  CopyBlock,
                  {T[0], T[1], T[2], "klmncdefghij", "ABCDEFGHIJ", "klmnopqrst", T[4]},
                  {4, 5},
                  {4, 5},
                  {6, 5}},
        BlockCase{"StreamAfter",
                  T,
                  false,
                  {2, 3},
                  {4, 5},
                  {5, 3},
                  CopyBlock,
                  {T[0], T[1], T[2], T[3], "KLcdefghij", "ABCDEFGHIJ", "klmnMNOPQRST"},
                  {5, 3},
                  {5, 3},
                  {7, 5}},
        BlockCase{"WholeLinesAtColumnOne",
                  {"one", "two", "three"},
                  false,
                  {1, 1},
                  {2, 1},
                  {3, 1},
                  CopyBlock,
                  {"one", "two", "one", "three"},
                  {3, 1},
                  {3, 1},
                  {4, 1}},
        BlockCase{"ColumnIntoOwnLines",
                  T,
                  true,
                  {2, 3},
                  {4, 6},
                  {1, 8},
                  CopyBlock,
                  {"0123456cde789", "abcdefgCDEhij", "ABCDEFGmnoHIJ", T[3], T[4]},
                  {1, 8},
                  {1, 8},
                  {3, 11}},
        BlockCase{"ColumnCursorInsideRefused",
                  T,
                  true,
                  {2, 3},
                  {4, 6},
                  {3, 4},
                  CopyBlock,
                  T,
                  {3, 4},
                  {2, 3},
                  {4, 6},
                  0,
                  false},
        BlockCase{"ColumnCursorOnBeginRefused",
                  T,
                  true,
                  {2, 3},
                  {4, 6},
                  {2, 3},
                  CopyBlock,
                  T,
                  {2, 3},
                  {2, 3},
                  {4, 6},
                  0,
                  false},
        // The end mark lies just right of the rectangle: the copy goes in
        // there, and its last line is appended below the text.
        BlockCase{"ColumnCursorOnEnd",
                  T,
                  true,
                  {2, 3},
                  {4, 6},
                  {4, 6},
                  CopyBlock,
                  {T[0], T[1], T[2], "klmnocdepqrst", "KLMNOCDEPQRST", "     mno"},
                  {4, 6},
                  {4, 6},
                  {6, 9}},
        // Near the end of the text the copy appends the lines it needs.
        BlockCase{"ColumnNearEndAppendsLines",
                  T,
                  true,
                  {2, 3},
                  {4, 6},
                  {5, 2},
                  CopyBlock,
                  {T[0], T[1], T[2], T[3], "KcdeLMNOPQRST", " CDE", " mno"},
                  {5, 2},
                  {5, 2},
                  {7, 5}},
        BlockCase{"ColumnPadsShortPieces",
                  {"abcdef", "ab", "abcdef", "xyz"},
                  true,
                  {1, 2},
                  {3, 5},
                  {4, 4},
                  CopyBlock,
                  {"abcdef", "ab", "abcdef", "xyzbcd", "   b", "   bcd"},
                  {4, 4},
                  {4, 4},
                  {6, 7}},
        // The rest of the cursor line does not fit behind the copy's last
        // line: it goes on in a line of its own.
        BlockCase{
            "TailPastLimitKeepsOverflow",
            {"AB", Rep('C', 250), Rep('d', 200)},
            false,
            {1, 1},
            {2, 251},
            {3, 101},
            CopyBlock,
            {"AB", Rep('C', 250), Rep('d', 100) + "AB", Rep('C', 250) + Rep('d', 5), Rep('d', 95)},
            {3, 101},
            {3, 101},
            {4, 251},
            1},
        // The first line cannot join the cursor line: it stands on its own,
        // and the marks are set as though it had joined.
        BlockCase{"RefusedJoinMarksAsIfJoined",
                  {Rep('q', 250), "short"},
                  false,
                  {2, 1},
                  {2, 6},
                  {1, 251},
                  CopyBlock,
                  {Rep('q', 250), "short", "short"},
                  {1, 251},
                  {1, 251},
                  {1, 256},
                  1},
        BlockCase{"RefusedJoinOverLinesMarksAsIfJoined",
                  {"xyz", Rep('b', 160), "q", Rep('a', 200)},
                  false,
                  {2, 1},
                  {3, 2},
                  {4, 101},
                  CopyBlock,
                  {"xyz", Rep('b', 160), "q", Rep('a', 100), Rep('b', 160), Rep('q', 1) + Rep('a', 100)},
                  {4, 101},
                  {4, 101},
                  {5, 2},
                  1},
        // An end mark beyond the end of its line: over several lines it
        // keeps its column, on one line its distance from the begin.
        BlockCase{"EndBeyondLineKeepsItsColumn",
                  {"abcdefgh", "ij", "qrstuvwx", "yz"},
                  false,
                  {1, 3},
                  {2, 6},
                  {3, 2},
                  CopyBlock,
                  {"abcdefgh", "ij", "qcdefgh", "ijrstuvwx", "yz"},
                  {3, 2},
                  {3, 2},
                  {4, 6}},
        BlockCase{"OneLineEndBeyondLineKeepsTheWidth",
                  {"abcd", "qrstuvwx"},
                  false,
                  {1, 2},
                  {1, 9},
                  {2, 2},
                  CopyBlock,
                  {"abcd", "qbcdrstuvwx"},
                  {2, 2},
                  {2, 2},
                  {2, 9}},
        // A column piece would push characters past 255: nothing changes.
        BlockCase{"ColumnPastLimitRefused",
                  {Rep('q', 254), "abc", "def"},
                  true,
                  {2, 1},
                  {3, 4},
                  {1, 10},
                  CopyBlock,
                  {Rep('q', 254), "abc", "def"},
                  {1, 10},
                  {2, 1},
                  {3, 4},
                  1,
                  false},
        BlockCase{"ColumnPaddingPastLimitRefused",
                  {"abc", "def", ""},
                  true,
                  {1, 1},
                  {2, 3},
                  {3, 255},
                  CopyBlock,
                  {"abc", "def", ""},
                  {3, 255},
                  {1, 1},
                  {2, 3},
                  1,
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Move, BlockEdits,
    ::testing::Values(
        BlockCase{"OneLineToOtherLine",
                  T,
                  false,
                  {1, 3},
                  {1, 6},
                  {2, 5},
                  MoveBlock,
                  {"0156789", "abcd234efghij", T[2], T[3], T[4]},
                  {2, 5},
                  {2, 5},
                  {2, 8}},
        BlockCase{"OneLineLaterOnSameLine",
                  T,
                  false,
                  {1, 3},
                  {1, 6},
                  {1, 9},
                  MoveBlock,
                  {"0156723489", T[1], T[2], T[3], T[4]},
                  {1, 6},
                  {1, 6},
                  {1, 9}},
        BlockCase{"OneLineCursorOnEndRefused",
                  T,
                  false,
                  {1, 3},
                  {1, 6},
                  {1, 6},
                  MoveBlock,
                  T,
                  {1, 6},
                  {1, 3},
                  {1, 6},
                  0,
                  false},
        BlockCase{"OneLineCursorOnBeginIsInside",
                  T,
                  false,
                  {1, 3},
                  {1, 6},
                  {1, 3},
                  MoveBlock,
                  T,
                  {1, 3},
                  {1, 3},
                  {1, 6},
                  0,
                  false},
        BlockCase{"StreamCursorInsideRefused",
                  T,
                  false,
                  {2, 3},
                  {4, 5},
                  {3, 3},
                  MoveBlock,
                  T,
                  {3, 3},
                  {2, 3},
                  {4, 5},
                  0,
                  false},
        BlockCase{"StreamBefore",
                  T,
                  false,
                  {2, 3},
                  {4, 5},
                  {1, 5},
                  MoveBlock,
                  {"0123cdefghij", "ABCDEFGHIJ", "klmn456789", "abopqrst", "KLMNOPQRST"},
                  {1, 5},
                  {1, 5},
                  {3, 5}},
        BlockCase{"StreamBeforeOnFirstLine",
                  T,
                  false,
                  {2, 3},
                  {4, 5},
                  {2, 1},
                  MoveBlock,
                  {T[0], "cdefghij", "ABCDEFGHIJ", "klmnabopqrst", T[4]},
                  {2, 1},
                  {2, 1},
                  {4, 5}},
        BlockCase{"StreamCursorOnBeginRefused",
                  T,
                  false,
                  {2, 3},
                  {4, 5},
                  {2, 3},
                  MoveBlock,
                  T,
                  {2, 3},
                  {2, 3},
                  {4, 5},
                  0,
                  false},
        BlockCase{"StreamCursorOnEndRefused",
                  T,
                  false,
                  {2, 3},
                  {4, 5},
                  {4, 5},
                  MoveBlock,
                  T,
                  {4, 5},
                  {2, 3},
                  {4, 5},
                  0,
                  false},
        // After the block on its last line: the block goes in at the
        // character the cursor stood on.
        BlockCase{"StreamAfterOnLastLine",
                  T,
                  false,
                  {2, 3},
                  {4, 5},
                  {4, 8},
                  MoveBlock,
                  {T[0], "abopqcdefghij", "ABCDEFGHIJ", "klmnrst", T[4]},
                  {2, 6},
                  {2, 6},
                  {4, 5}},
        BlockCase{"StreamToLaterLine",
                  T,
                  false,
                  {2, 3},
                  {4, 5},
                  {5, 3},
                  MoveBlock,
                  {T[0], "abopqrst", "KLcdefghij", "ABCDEFGHIJ", "klmnMNOPQRST"},
                  {3, 3},
                  {3, 3},
                  {5, 5}},
        // The first line cannot join the cursor line: it stands on its own,
        // and the marks are set as though it had joined.
        BlockCase{"RefusedJoinMarksAsIfJoined",
                  {Rep('q', 250), "short"},
                  false,
                  {2, 1},
                  {2, 6},
                  {1, 251},
                  MoveBlock,
                  {Rep('q', 250), "short", ""},
                  {1, 251},
                  {1, 251},
                  {1, 256},
                  1},
        BlockCase{"RefusedJoinOverLinesMarksAsIfJoined",
                  {"xyz", Rep('b', 160), "q", Rep('a', 200)},
                  false,
                  {2, 1},
                  {3, 2},
                  {4, 101},
                  MoveBlock,
                  {"xyz", "", Rep('a', 100), Rep('b', 160), Rep('q', 1) + Rep('a', 100)},
                  {3, 101},
                  {3, 101},
                  {4, 2},
                  1},
        BlockCase{"EndBeyondLineKeepsItsColumn",
                  {"abcdefgh", "ij", "qrstuvwx", "yz"},
                  false,
                  {1, 3},
                  {2, 6},
                  {3, 2},
                  MoveBlock,
                  {"ab", "qcdefgh", "ijrstuvwx", "yz"},
                  {2, 2},
                  {2, 2},
                  {3, 6}},
        BlockCase{"OneLineEndBeyondLineKeepsTheWidth",
                  {"abcd", "qrstuvwx"},
                  false,
                  {1, 2},
                  {1, 9},
                  {2, 2},
                  MoveBlock,
                  {"a", "qbcdrstuvwx"},
                  {2, 2},
                  {2, 2},
                  {2, 9}},
        BlockCase{"ColumnToOtherLines",
                  T,
                  true,
                  {2, 3},
                  {4, 6},
                  {1, 8},
                  MoveBlock,
                  {"0123456cde789", "abfghijCDE", "ABFGHIJmno", "klpqrst", T[4]},
                  {1, 8},
                  {1, 8},
                  {3, 11}},
        // At the left column inside the rectangle: it moves down in its
        // own lines.
        BlockCase{"ColumnDownWithinOwnLines",
                  T,
                  true,
                  {2, 3},
                  {4, 6},
                  {3, 3},
                  MoveBlock,
                  {T[0], "abfghij", "ABcdeFGHIJ", "klCDEpqrst", "KLmnoMNOPQRST"},
                  {3, 3},
                  {3, 3},
                  {5, 6}},
        BlockCase{"ColumnInsideNotAtLeftRefused",
                  T,
                  true,
                  {2, 3},
                  {4, 6},
                  {3, 4},
                  MoveBlock,
                  T,
                  {3, 4},
                  {2, 3},
                  {4, 6},
                  0,
                  false},
        BlockCase{"ColumnRightOnOwnLine",
                  T,
                  true,
                  {2, 3},
                  {4, 6},
                  {3, 9},
                  MoveBlock,
                  {T[0], "abfghij", "ABFGHcdeIJ", "klpqrCDEst", "KLMNOmnoPQRST"},
                  {3, 6},
                  {3, 6},
                  {5, 9}},
        BlockCase{"ColumnOnEndRefused",
                  T,
                  true,
                  {2, 3},
                  {4, 6},
                  {4, 6},
                  MoveBlock,
                  T,
                  {4, 6},
                  {2, 3},
                  {4, 6},
                  0,
                  false},
        BlockCase{"ColumnPastLimitRefused",
                  {Rep('q', 254), "abc", "def"},
                  true,
                  {2, 1},
                  {3, 4},
                  {1, 10},
                  MoveBlock,
                  {Rep('q', 254), "abc", "def"},
                  {1, 10},
                  {2, 1},
                  {3, 4},
                  1,
                  false},
        // Moving the rectangle within its own lines frees the room it needs.
        BlockCase{"ColumnInOwnFullLinesFits",
                  {Rep('q', 252) + "abc", Rep('r', 252) + "def"},
                  true,
                  {1, 253},
                  {2, 256},
                  {1, 2},
                  MoveBlock,
                  {"qabc" + Rep('q', 251), "rdef" + Rep('r', 251)},
                  {1, 2},
                  {1, 2},
                  {2, 5}},
        // The cursor after the block on its last line, beyond what fits
        // once head and tail are joined: it goes with its character into
        // the line of the rest.
        BlockCase{"CursorCharacterInOverflowLine",
                  {Rep('a', 220), Rep('x', 5) + Rep('b', 99) + "Z"},
                  false,
                  {1, 201},
                  {2, 6},
                  {2, 105},
                  MoveBlock,
                  {Rep('a', 200) + Rep('b', 55), Rep('b', 44) + Rep('a', 20), Rep('x', 5) + "Z"},
                  {2, 45},
                  {2, 45},
                  {3, 6},
                  1}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The cursor row after a stream block above it went away.

struct RowCase {
  // Becomes the test name, so it may hold only letters and digits and must differ from the others
  // in the table.
  const char* name;
  Command command;
  // Lies below the block in each row of the table, so the lines that go away are above it and its
  // line number shrinks by ten.
  Pos cursor;
  int row;
  Pos newCursor;
  int newRow;
};

// Prints the name, as the default output for a struct with a function pointer would be bytes that
// differ from run to run.
void PrintTo(const RowCase& c, std::ostream* out) { *out << c.name; }

// A suite of its own, because its rows need a start row and a text longer than the window, and all
// share one block.
class BlockRows : public BlockState, public ::testing::WithParamInterface<RowCase> {};

// Takes ten lines away above the cursor and checks that it stays on its text line and in the
// expected window row. The wanted text is not compared here; the tables above do that for both
// commands.
TEST_P(BlockRows, CursorKeepsItsTextLine) {
  const RowCase& c = GetParam();
  Lines text;
  // Forty lines leave text below every cursor position in the table, so the end of the text has no
  // influence on the rows.
  for (int i = 1; i <= 40; ++i) text.push_back("line " + std::to_string(i));
  // The third argument sets the window row. Without it the view at the start, and with it the
  // expected row, would not be fixed.
  EditState& s = Start(text, c.cursor, c.row);
  Mark(s, {10, 1}, {20, 1});
  c.command(s);
  EXPECT_EQ((Pos{s.LineNo, s.CursorCol}), c.newCursor);
  EXPECT_EQ(s.CursorRow, c.newRow);
  // No CommitLine comes before this, unlike in the edit tests: the command itself must leave
  // LineBuffer holding the text of the new cursor line.
  EXPECT_EQ(s.LineBuffer.View(), HeapView(s.CurNode->Text));
  ExpectConsistent(s);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, BlockRows,
    ::testing::Values(
        // Lines 10 to 19 go; line 30 becomes line 20.
        RowCase{"DeleteLastLineInView", DeleteBlock, {30, 3}, 15, {20, 3}, 5},
        RowCase{"DeleteLastLineAboveView", DeleteBlock, {30, 3}, 5, {20, 3}, 5},
        RowCase{"DeleteRowWouldLeaveWindow", DeleteBlock, {21, 3}, 3, {11, 3}, 11},
        RowCase{"MoveWholeBlockInView", MoveBlock, {25, 3}, 22, {15, 3}, 12},
        RowCase{"MoveBeginAboveView", MoveBlock, {30, 3}, 15, {20, 3}, 15}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// A full text heap.

TEST_F(BlockState, MoveOfIncompleteCopyIsRefused) {
  Lines text = {"first", "middle one", "middle two", "last"};
  // Column 5 is just behind "last" and behind the end mark in column 3, so the position itself is
  // a valid target and only the heap can be the reason for a refusal.
  EditState& s = Start(text, {4, 5});
  Mark(s, {1, 2}, {4, 3});
  // Too little room for the middle lines: the copy would leave them out.
  LeaveFree(5000);
  // A move also removes the original, so going on with a copy that lacks the middle lines would
  // lose them for good. It has to give up before the first line is taken out.
  MoveBlock(s);
  // Compares with the lines it started from: any part of the copy already put in must have been
  // taken out again.
  EXPECT_EQ(Text(), text);
  EXPECT_EQ(machine_->bellCount, 1);
  // The marks must be back around the original block and not around the place of the attempted
  // copy, so that the user can try again.
  EXPECT_EQ((Pos{s.BlockBegin.Line, s.BlockBegin.Col}), (Pos{1, 2}));
  EXPECT_EQ((Pos{s.BlockEnd.Line, s.BlockEnd.Col}), (Pos{4, 3}));
  EXPECT_TRUE(s.BlockBegin.Set && s.BlockEnd.Set);
  // Text that was put in and taken out again must not leave the flag set, or quitting would ask
  // about a text that is unchanged.
  EXPECT_FALSE(text_.ModifiedFlag);
}

// A copy, unlike a move, may stop short, since the original is still there. The same block and the
// same free space as in the move test above therefore give a changed text here.
TEST_F(BlockState, IncompleteCopyIsMarkedAsShortAsItIs) {
  EditState& s = Start({"first", "middle one", "middle two", "last", "target"}, {5, 1});
  Mark(s, {1, 2}, {4, 3});
  LeaveFree(5000);
  CopyBlock(s);
  // The first piece "irst" and the last piece "la" arrive, and the two middle lines are missing.
  // "la" is joined with the rest of the cursor line, "target".
  EXPECT_EQ(Text(), (Lines{"first", "middle one", "middle two", "last", "irst", "latarget"}));
  EXPECT_EQ((Pos{s.BlockBegin.Line, s.BlockBegin.Col}), (Pos{5, 1}));
  EXPECT_EQ((Pos{s.BlockEnd.Line, s.BlockEnd.Col}), (Pos{6, 3}));
}

// Deleting is a way to get room again, so it must work when there is none left: nothing is free,
// and still the three lines become one.
TEST_F(BlockState, DeleteWorksOnAFullHeap) {
  EditState& s = Start({Rep('a', 100), Rep('b', 100), Rep('c', 100)}, {1, 1});
  // Keeps 50 characters of the first line and 50 of the third. The joined line has 100, no more
  // than the first line had before.
  Mark(s, {1, 51}, {3, 51});
  LeaveFree(0);
  DeleteBlock(s);
  EXPECT_EQ(Text(), (Lines{Rep('a', 50) + Rep('c', 50)}));
  // No bell, because neither the full heap nor the line limit stands in the way here.
  EXPECT_EQ(machine_->bellCount, 0);
}

TEST_F(BlockState, CopyThatTheHeapCannotHoldChangesNothing) {
  const Lines text = {"0123456789", "abcdefghij", "ABCDEFGHIJ"};
  // Both modes run in one test on the same fixture, so each pass has to clean up what the next one
  // would stumble over: the filler and the text.
  for (bool column : {false, true}) {
    // The two passes share their line numbers, so the trace tells which mode a failure belongs to.
    SCOPED_TRACE(column ? "column" : "stream");
    EditState& s = Start(text, {3, 4});
    session_.ColumnMode = column;
    Mark(s, {1, 2}, {2, 5});
    // The amounts differ by mode: the stream copy has to fail with 40 bytes free, the column copy
    // already with 200. The filler goes in after Start and Mark, so that loading the text still
    // has the whole heap.
    LeaveFree(column ? 200 : 40);
    // The counter runs on from the first pass to the second, so the bell is measured as a
    // difference and not against 1.
    const int bells = machine_->bellCount;
    CopyBlock(s);
    CommitLine(s);
    EXPECT_EQ(Text(), text);
    EXPECT_EQ(machine_->bellCount, bells + 1);
    // The filler would otherwise still take up the heap when the second pass loads its text.
    ReleaseFiller();
    text_.Free();
  }
}

// Covers the second place where a move can run out of room: the copy of the block is made, and
// putting it in fails. The text must come back whole, whichever steps were already done.
TEST_F(BlockState, MoveThatTheHeapCannotHoldChangesNothing) {
  const Lines text = {"0123456789", "abcdefghij", "ABCDEFGHIJ"};
  // The cursor is on the line below the block, so the position is a valid target and the refusal
  // can come only from the heap.
  EditState& s = Start(text, {3, 4});
  Mark(s, {1, 2}, {2, 5});
  // Room for the copy of the block, not for putting it back.
  LeaveFree(2 * (sizeof(LineNode) + 12) + 200);
  // Two nodes with 12 bytes of text each, one for either line of the block, and 200 bytes on top.
  // Counting with sizeof keeps the amount right if LineNode changes its size.
  MoveBlock(s);
  EXPECT_EQ(Text(), text);
  // One bell for the whole command, although it is made of several steps.
  EXPECT_EQ(machine_->bellCount, 1);
  // The block must still be marked, as it is still in the text and the command can be given again.
  EXPECT_TRUE(s.BlockBegin.Set && s.BlockEnd.Set);
}

}  // namespace
