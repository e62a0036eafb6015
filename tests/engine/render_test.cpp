// The painted screen: text rows, attributes, control characters, the status
// row and the key help line, through the whole program.
#include "engine/render.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/keyboard.h"
#include "editor_machine.h"
#include "engine/editstate.h"
#include "engine/linelist.h"
#include "harness.h"
#include "test_script.h"

namespace {

using namespace pc::keys;

TEST(Render, ShowsFirstLinesUnderStatusRow) {
  std::string file;
  for (int i = 1; i <= 30; ++i) file += "line " + std::to_string(i) + "\r\n";
  EditorHarness h(file);
  ASSERT_EQ(h.Run(), -1);
  for (int row = 2; row <= 24; ++row) {
    EXPECT_EQ(h.Row(row), Padded("line " + std::to_string(row - 1))) << h.Dump();
    for (int col = 1; col <= 80; ++col) ASSERT_EQ(h.Attr(col, row), 0x1B) << col << "," << row;
  }
}

}  // namespace

namespace {

// Painting operations called directly on a started machine, for the cases
// that no key of this program reaches yet (marked blocks, huge line
// numbers) and for the repaint's key poll.
class PaintTest : public ::testing::Test {
 protected:
  // No edit loop runs here, so the window geometry is set by hand. RowOffset 1 puts text row 1 on
  // screen row 2, and WindowRows 24 ends the window above row 25.
  void SetUp() override {
    InitEditorScreen();
    s.TextWidth = 80;
    s.WindowRows = 24;
    s.PageRows = 22;
    s.RowOffset = 1;
  }
  // Attributes of window row 2 (text row 1), one character a cell:
  // T text, B block, C control, S status, ? other.
  std::string AttrRow(int row) const {
    std::string out;
    for (int col = 1; col <= 80; ++col) {
      const std::uint8_t a = h.Attr(col, row);
      // The first equal color wins, so two palette entries with the same value would both show as
      // the earlier letter.
      out.push_back(a == session.Colors.Text      ? 'T'
                    : a == session.Colors.Block   ? 'B'
                    : a == session.Colors.Control ? 'C'
                    : a == session.Colors.Status  ? 'S'
                                                  : '?');
    }
    return out;
  }
  // The marks hold no line pointer, so the highlight has to come from line numbers and columns.
  // The initializers take the column before the line, the reverse of the parameters.
  void Mark(int beginLine, int beginCol, int endLine, int endCol) {
    s.BlockBegin = {nullptr, beginCol, beginLine, true};
    s.BlockEnd = {nullptr, endCol, endLine, true};
  }

  EditorHarness h;
  // Must stay ahead of the references and `s`: members are initialized in declaration order, and
  // those bind to this object.
  Session session;
  Text& text = session.Text;
  int& col = session.CursorCol;
  int& row = session.CursorRow;
  std::int32_t& lineNo = session.LineNo;
  EditState s{session};
};

// Expands runs into one letter a cell. Counts must add up to 80 to match AttrRow, as 4 + 5 + 71
// do.
std::string Spans(std::initializer_list<std::pair<char, int>> runs) {
  std::string out;
  for (auto [ch, n] : runs) out.append(static_cast<std::size_t>(n), ch);
  return out;
}

struct BlockCase {
  const char* name;
  int beginLine, beginCol, endLine, endCol;
  bool columnMode;
  int leftOffset;
  std::int32_t lineNo;  // of the painted line
  std::string attrs;
};

const std::vector<BlockCase> BlockCases = {
    {"SingleLineFiveToTen", 1, 5, 1, 10, false, 0, 1, Spans({{'T', 4}, {'B', 5}, {'T', 71}})},
    {"FirstLineOfSpan", 1, 5, 3, 2, false, 0, 1, Spans({{'T', 4}, {'B', 76}})},
    {"InsideSpan", 1, 5, 3, 2, false, 0, 2, Spans({{'B', 80}})},
    {"LastLineOfSpan", 1, 5, 3, 3, false, 0, 3, Spans({{'B', 2}, {'T', 78}})},
    {"AfterSpan", 1, 5, 3, 3, false, 0, 4, Spans({{'T', 80}})},
    {"ColumnModeSameColumnsEveryLine", 1, 5, 3, 8, true, 0, 2,
     Spans({{'T', 4}, {'B', 3}, {'T', 73}})},
    {"BeginRightOfWindow", 1, 90, 1, 95, false, 0, 1, Spans({{'T', 80}})},
    {"EndRightOfWindow", 1, 70, 1, 120, false, 0, 1, Spans({{'T', 69}, {'B', 11}})},
    {"ScrolledBlock", 1, 15, 1, 20, false, 10, 1, Spans({{'T', 4}, {'B', 5}, {'T', 71}})},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BlockCase.
void PrintTo(const BlockCase& c, std::ostream* out) { *out << c.name; }

// WithParamInterface adds just the parameter; TestWithParam would bring in a second Test base
// beside PaintTest's.
class BlockPaintTest : public PaintTest, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(BlockPaintTest, HighlightsColumns) {
  const BlockCase& c = GetParam();
  Mark(c.beginLine, c.beginCol, c.endLine, c.endCol);
  session.ColumnMode = c.columnMode;
  s.LeftOffset = c.leftOffset;
  // The 200 characters fill the window even at offset 10, where text columns 11 to 90 show.
  DrawLine(s, ShortString(std::string(200, 'w')), s.LeftOffset + 1, 1, c.lineNo);
  EXPECT_EQ(AttrRow(2), c.attrs);
}

INSTANTIATE_TEST_SUITE_P(MarkedBlock, BlockPaintTest, ::testing::ValuesIn(BlockCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PaintTest, OneMarkHighlightsNothing) {
  Mark(1, 5, 1, 10);
  s.BlockEnd.Set = false;
  DrawLine(s, ShortString("abcdefghijkl"), 1, 1, 1);
  EXPECT_EQ(AttrRow(2), Spans({{'T', 80}}));
}

TEST_F(PaintTest, ControlCharactersAndScrolledLine) {
  // The zero byte is added as a char, since a C string literal would end at it. Control codes show
  // as the character 0x40 higher: tab 9 as I, 0 as @, 0x1B as [.
  std::string line = std::string("a\tb") + '\0' + "\x1b";
  DrawLine(s, ShortString(line), 1, 1, 1);
  EXPECT_EQ(h.Row(2).substr(0, 6), "aIb@[ ");
  EXPECT_EQ(AttrRow(2).substr(0, 6), "TCTCCT");

  std::string wide;
  for (int i = 1; i <= 120; ++i) wide.push_back(static_cast<char>('A' + i % 26));
  s.LeftOffset = 10;
  DrawLine(s, ShortString(wide), 11, 2, 2);
  EXPECT_EQ(h.Row(3), wide.substr(10, 80));
  s.LeftOffset = 0;
  // Painted over the full row above, so leftover letters would show if the rest were not blanked.
  DrawLine(s, ShortString("short"), 1, 2, 2);
  EXPECT_EQ(h.Row(3), Padded("short"));
  EXPECT_EQ(AttrRow(3), Spans({{'T', 80}}));
}

TEST_F(PaintTest, RedrawBelowTextPaintsBlankRowsToTheLastTextRow) {
  for (int r = 1; r <= 25; ++r) {
    // A cell is two bytes, character then attribute; this fills the characters and leaves the
    // attributes alone.
    for (int c = 1; c <= 80; ++c) pc::ScreenMemory()[((r - 1) * 80 + c - 1) * 2] = 'z';
  }
  // With no line to draw, text rows 5 and on, screen rows 6 to 24, become blank.
  RedrawFrom(s, nullptr, 5);
  EXPECT_EQ(h.Row(5), std::string(80, 'z')) << "text row 4 is above the repaint";
  for (int r = 6; r <= 24; ++r) EXPECT_EQ(h.Row(r), std::string(80, ' ')) << h.Dump();
  EXPECT_EQ(h.Row(25), std::string(80, 'z')) << "the window ends at row 24";
  EXPECT_EQ(s.LastKey, 0);
}

// While RepeatKey is set, that key arriving stops the repaint; any other
// key is read and lost.
TEST_F(PaintTest, RepeatKeyCutsRepaintShort) {
  ASSERT_TRUE(BuildList(text, Lines(30, "line")));
  // 25 is the code of ^Y, the key typed next.
  session.RepeatKey = 25;
  h.Key(Ctrl('Y'));
  h.machine().WaitInput(0);  // the key is typed during the repaint
  RedrawFrom(s, text.Head(), 1);
  EXPECT_EQ(s.LastKey, 25);
  EXPECT_EQ(h.Row(2), std::string(80, ' ')) << "stopped before the first row";

  h.Key('q');
  h.machine().WaitInput(0);
  RedrawFrom(s, text.Head(), 1);
  // LastKey still held 25 from the first repaint, so the second one must have reset it.
  EXPECT_EQ(s.LastKey, 0);
  EXPECT_EQ(h.Row(24), Padded("line"));
  EXPECT_FALSE(KeyWaiting()) << "the other key was read and dropped";
}

struct PositionCase {
  std::int32_t lineNo;
  int col;
  std::string row;  // the status row up to its last non-blank
};

// The line number has a field of five and the column one of four. 123456 therefore moves the later
// labels by one cell, and 2147483647, the largest 32-bit value, by five.
const std::vector<PositionCase> PositionCases = {
    {1, 1, "   Line 1    Col 1   Insert    Indent"},
    {12345, 7, "   Line 12345Col 7   Insert    Indent"},
    {123456, 256, "   Line 123456Col 256 Insert    Indent"},
    {2147483647, 80, "   Line 2147483647Col 80  Insert    Indent"},
};

void PrintTo(const PositionCase& c, std::ostream* out) {
  *out << "line " << c.lineNo << " col " << c.col;
}

class PositionTest : public PaintTest, public ::testing::WithParamInterface<PositionCase> {};

// Numbers of more than five digits push the labels after them right.
TEST_P(PositionTest, StatusRowColumns) {
  const PositionCase& c = GetParam();
  s.LineNo = c.lineNo;
  s.CursorCol = c.col;
  s.ShowStatus = true;
  DrawStatusRow(s);
  ShowPosition(s);
  EXPECT_EQ(h.Row(1), Padded(c.row));
  EXPECT_EQ(AttrRow(1), Spans({{'S', 80}}));
}

INSTANTIATE_TEST_SUITE_P(Numbers, PositionTest, ::testing::ValuesIn(PositionCases),
                         [](const auto& info) {
                           // Test names must be unique, so two cases may not share a line number.
                           return "Line" + std::to_string(info.param.lineNo);
                         });

TEST_F(PaintTest, LabelsMoveBackWhenNumberShrinks) {
  s.LineNo = 100000;
  DrawStatusRow(s);
  ShowPosition(s);
  s.LineNo = 99999;
  // Only ShowPosition runs again, so it must itself pull the labels back one cell and clear what
  // the longer row left.
  ShowPosition(s);
  EXPECT_EQ(h.Row(1).substr(0, 40), "   Line 99999Col 1   Insert    Indent   ");
}

TEST_F(PaintTest, TogglesRewriteModeWords) {
  DrawStatusRow(s);
  ToggleInsert(s);
  ToggleIndent(s);
  EXPECT_EQ(h.Row(1).substr(20, 20), " Overwrite          ");
  EXPECT_FALSE(session.InsertMode);
  EXPECT_FALSE(session.IndentMode);
  EXPECT_EQ(session.CurrentAttr, session.Colors.Text);
  // "Insert" is three letters shorter than "Overwrite", whose tail must be blanked.
  ToggleInsert(s);
  ToggleIndent(s);
  EXPECT_EQ(h.Row(1).substr(20, 20), " Insert    Indent   ");
}

}  // namespace
