// The command loop through the whole program: the column moves, Tab,
// sideways scrolling, the literal-character prefix, the keys that end a run,
// the working line, and the low-memory warning.
#include "engine/commandloop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/keyboard.h"
#include "console/textheap.h"
#include "editor_machine.h"
#include "engine/linelist.h"
#include "engine/render.h"
#include "harness.h"
#include "test_script.h"

namespace {

using namespace pc::keys;

// A line of 255 characters whose column c holds the digit of c - 1.
const std::string Digits = [] {
  std::string s;
  for (int i = 0; i < 255; ++i) s.push_back(static_cast<char>('0' + i % 10));
  return s;
}();

// Column moves, table-driven: keys from column 1, then where the cursor is.
struct MoveCase {
  const char* name;
  Keys keys;
  int textCol;     // the column on the status row
  int screenCol;   // the hardware cursor
  int firstShown;  // text column shown in window column 1
};

const std::vector<MoveCase> MoveCases = {
    {"RightOnce", {Right}, 2, 2, 1},
    {"CtrlDIsRight", {Ctrl('D'), Ctrl('D')}, 3, 3, 1},
    {"LeftStopsAtColumnOne", {Left, Ctrl('S')}, 1, 1, 1},
    {"RightToEighty", Repeat(Right, 79), 80, 80, 1},
    {"RightPastEightyScrollsByOne", Repeat(Right, 80), 81, 80, 2},
    {"RightStopsAt255", Repeat(Right, 300), 255, 80, 176},
    {"LeftWithinViewDoesNotScroll", Join({Repeat(Right, 80), Repeat(Left, 79)}), 2, 1, 2},
    {"LeftFromFirstVisibleColumnScrolls", Join({Repeat(Right, 80), Repeat(Left, 80)}), 1, 1, 1},
    {"LeftScrollsToCursorColumn", Join({Repeat(Right, 254), Repeat(Left, 80)}), 175, 1, 175},
    {"TabFromOneToEight", {Tab}, 8, 8, 1},
    {"TabFromEightToSixteen", {Tab, Tab}, 16, 16, 1},
    {"CtrlIIsTab", {Ctrl('I'), Ctrl('I'), Ctrl('I')}, 24, 24, 1},
    {"TabFrom245To248", Join({Repeat(Right, 244), {Tab}}), 248, 80, 169},
    {"TabFrom246Stays", Join({Repeat(Right, 245), {Tab}}), 246, 80, 167},
};

void PrintTo(const MoveCase& c, std::ostream* out) { *out << c.name; }

class MoveTest : public ::testing::TestWithParam<MoveCase> {};

TEST_P(MoveTest, CursorAndView) {
  const MoveCase& c = GetParam();
  EditorHarness h(Digits + "\r\nsecond");
  Feed(h, c.keys);
  ASSERT_EQ(h.Run(), -1);
  EXPECT_EQ(h.Row(1).substr(17, 3), (std::to_string(c.textCol) + "  ").substr(0, 3)) << h.Dump();
  EXPECT_EQ(h.CursorCol(), c.screenCol) << h.Dump();
  EXPECT_EQ(h.CursorRow(), 2);
  // Row 2 shows the line from text column firstShown on.
  std::string shown = Digits.substr(c.firstShown - 1, 80);
  shown.resize(80, ' ');
  EXPECT_EQ(h.Row(2), shown) << h.Dump();
  EXPECT_FALSE(h.EditSession().Text.ModifiedFlag);
}

INSTANTIATE_TEST_SUITE_P(Keys, MoveTest, ::testing::ValuesIn(MoveCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLoop, EmptyFileShowsOneEmptyLine) {
  EditorHarness h("");
  ASSERT_EQ(h.Run(), -1);
  EXPECT_EQ(h.Lines(), std::vector<std::string>{""});
  EXPECT_FALSE(h.EditSession().Text.ModifiedFlag);
  EXPECT_EQ(h.CursorCol(), 1);
  EXPECT_EQ(h.CursorRow(), 2);
  for (int row = 2; row <= 24; ++row) {
    EXPECT_EQ(h.Row(row), std::string(80, ' ')) << h.Dump();
    EXPECT_EQ(h.Attr(1, row), 0x1B);
  }
}

TEST(CommandLoop, LeavingLineDropsTrailingBlanksWithoutModifying) {
  EditorHarness h("abc   \r\n  \r\nx");
  h.Key(F1);  // ends the run: the working line is stored back
  ASSERT_EQ(h.Run(), -1);
  EXPECT_EQ(h.Lines(), (std::vector<std::string>{"abc", "  ", "x"}));
  EXPECT_FALSE(h.EditSession().Text.ModifiedFlag);
}

// F1 and other untranslated keys end the run and the shell runs it again:
// a repaint that changes nothing.
TEST(CommandLoop, UntranslatedKeysOnlyRepaint) {
  for (std::uint16_t key : {F1, pc::keys::Scan(61) /* F3 */, pc::keys::Scan(30) /* Alt+A */}) {
    EditorHarness h("one\r\ntwo");
    h.Key(Right).Key(Right).Key(key).Key(Down);
    ASSERT_EQ(h.Run(), -1);
    EXPECT_EQ(h.Row(2).substr(0, 4), "one ") << h.Dump();
    EXPECT_EQ(h.Row(3).substr(0, 4), "two ");
    EXPECT_EQ(h.CursorCol(), 3) << "the position survives the new run";
    EXPECT_EQ(h.Lines(), (std::vector<std::string>{"one", "two"}));
    EXPECT_FALSE(h.EditSession().Text.ModifiedFlag);
    EXPECT_EQ(h.FileBytes(), "one\r\ntwo");
  }
}

// The repaint is real: a cell spoiled behind the editor's back is painted
// again by F1, while a plain cursor move leaves it as it is.
TEST(CommandLoop, UntranslatedKeyRepaintsTheWindow) {
  for (const bool pressF1 : {true, false}) {
    EditorHarness h("one\r\ntwo");
    h.Pause();
    h.machine().Call([] { pc::ScreenMemory()[2 * pc::StandardRowBytes] = 'Z'; });  // row 3, column 1
    h.Key(pressF1 ? F1 : Right);
    ASSERT_EQ(h.Run(), -1);
    EXPECT_EQ(h.Row(3).substr(0, 3), pressF1 ? "two" : "Zwo") << h.Dump();
  }
}

TEST(CommandLoop, LiteralPrefixShowsIndicatorWhileWaiting) {
  EditorHarness h("abc");
  h.Key(Ctrl('P'));
  ASSERT_EQ(h.Run(), -1);
  EXPECT_EQ(h.Row(1).substr(0, 2), "^P") << h.Dump();
  EXPECT_EQ(h.Attr(1, 1), 0x30);
}

// ^P keeps the low five bits of the next key; LF, CR and Ctrl-Z are dropped.
struct LiteralCase {
  const char* name;
  std::uint16_t key;
  std::string line;  // the line afterwards
};

const std::vector<LiteralCase> LiteralCases = {
    {"LeftBracketGivesEsc", '[',
     "\x1b"
     "abc"},
    {"LetterGivesControlCode", 'a',
     "\x01"
     "abc"},
    {"CapitalLetterToo", 'B',
     "\x02"
     "abc"},
    {"EscItself", Esc,
     "\x1b"
     "abc"},
    {"MIsRefused", 'M', "abc"},
    {"JIsRefused", 'j', "abc"},
    {"ZIsRefused", 'Z', "abc"},
};

void PrintTo(const LiteralCase& c, std::ostream* out) { *out << c.name; }

class LiteralTest : public ::testing::TestWithParam<LiteralCase> {};

TEST_P(LiteralTest, InsertsControlCharacter) {
  const LiteralCase& c = GetParam();
  EditorHarness h("abc");
  h.Key(Ctrl('P')).Key(c.key);
  ASSERT_EQ(h.Run(), -1) << "a literal never ends the loop";
  EXPECT_EQ(h.Row(1).substr(0, 2), "  ") << h.Dump();
  ASSERT_EQ(h.Lines().size(), 1u);
  EXPECT_EQ(h.Lines()[0], c.line);
  EXPECT_EQ(h.EditSession().Text.ModifiedFlag, c.line != "abc");
  if (c.line != "abc") {
    EXPECT_EQ(h.Char(1, 2), static_cast<std::uint8_t>(c.line[0] + 64));
    EXPECT_EQ(h.Attr(1, 2), 0x1E) << "control characters show in the Control attribute";
    EXPECT_EQ(h.CursorCol(), 2);
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, LiteralTest, ::testing::ValuesIn(LiteralCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLoop, EscAndF10EndUnchangedTextWithZero) {
  for (std::uint16_t key : {Esc, F10}) {
    EditorHarness h("keep\r\n");
    h.Key(Right).Key(key);
    EXPECT_EQ(h.Run(), 0);
    EXPECT_TRUE(h.Ended());
    EXPECT_EQ(h.FileBytes(), "keep\r\n");
  }
}

// Below 10000 free bytes the loop warns before every key, with the bell.
TEST(CommandLoop, LowMemoryWarnsBeforeEveryKey) {
  EditorHarness h("abc", true, {.heapBudget = 10005});
  h.Key(Right).Key(Right);
  ASSERT_EQ(h.Run(), -1);
  EXPECT_EQ(h.Row(1).substr(0, 13), "SpeicherVoll!") << h.Dump();
  EXPECT_EQ(h.machine().bellCount, 3);
  EXPECT_EQ(h.Lines(), std::vector<std::string>{"abc"});
  EXPECT_EQ(h.CursorCol(), 3);
}

TEST(CommandLoop, NoWarningWithEnoughMemory) {
  EditorHarness h("abc", true, {.heapBudget = 20000});
  h.Key(Right);
  ASSERT_EQ(h.Run(), -1);
  EXPECT_EQ(h.Row(1).substr(0, 8), "   Line ") << h.Dump();
  EXPECT_EQ(h.machine().bellCount, 0);
}

}  // namespace

namespace {

// The loop's own operations on an EditState, on a started machine.
class LoopStateTest : public ::testing::Test {
 protected:
  void SetUp() override { InitEditorScreen(); }
  void MakeList(int count, const std::string& prefix = "line ") {
    Lines lines;
    for (int i = 1; i <= count; ++i) lines.push_back(prefix + std::to_string(i));
    ASSERT_TRUE(BuildList(text, lines));
  }

  EditorHarness h;
  Session session;
  Text& text = session.Text;
  int& col = session.CursorCol;
  int& row = session.CursorRow;
  std::int32_t& lineNo = session.LineNo;
  EditState s{session};
};

TEST_F(LoopStateTest, RunPastEndOfTextLandsOnLastLine) {
  MakeList(5);
  lineNo = 100;
  row = 20;
  h.Key(Esc);
  const std::uint8_t exitKey = RunEditor(session, true);
  EXPECT_EQ(lineNo, 5);
  EXPECT_EQ(row, 5);
  EXPECT_EQ(exitKey, 27);
  EXPECT_EQ(h.Row(2).substr(0, 6), "line 1") << h.Dump();
  EXPECT_EQ(h.Row(7), std::string(80, ' '));
}

TEST_F(LoopStateTest, RunAtColumn100ShowsCursorInColumn79) {
  MakeList(3, std::string(120, '.') + " ");
  col = 100;
  row = 2;
  lineNo = 2;
  EXPECT_THROW(RunEditor(session, true), pc::ScriptExhausted);
  EXPECT_EQ(h.CursorCol(), 79) << h.Dump();
  EXPECT_EQ(h.CursorRow(), 3);
  EXPECT_EQ(h.Row(1).substr(3, 20), "Line 2    Col 100 In");
  EXPECT_EQ(h.Row(2)[0], '.') << "text column 22 in window column 1";
}

TEST_F(LoopStateTest, CommitTrimsAndKeepsOldTextWhenHeapIsFull) {
  ResetTextHeap(300);
  MakeList(1, "abc");
  s.CurNode = text.Head();
  s.LineBuffer = ShortString("   ");
  EXPECT_TRUE(CommitLine(s));
  EXPECT_EQ(HeapView(text.Head()->Text), "") << "a line of blanks becomes empty";

  std::vector<HeapString> filler;
  for (HeapString p = nullptr; NewHeapString("", p); p = nullptr) filler.push_back(p);
  s.LineBuffer = ShortString("new text  ");
  EXPECT_FALSE(CommitLine(s));
  EXPECT_EQ(HeapView(text.Head()->Text), "") << "the stored text stays";
  EXPECT_EQ(s.LineBuffer.Str(), "new text") << "the working line is kept for the caller";
  EXPECT_EQ(h.machine().bellCount, 1);
  EXPECT_FALSE(text.ModifiedFlag);

  for (HeapString& p : filler) FreeHeapString(p);
  EXPECT_TRUE(CommitLine(s));
  EXPECT_EQ(HeapView(text.Head()->Text), "new text");
}

TEST_F(LoopStateTest, TopNodeStepsBackCursorRowMinusOne) {
  MakeList(10);
  s.CurNode = text.Head()->Next->Next->Next->Next;  // line 5
  s.CursorRow = 3;
  EXPECT_EQ(TopNode(s), text.Head()->Next->Next);
  s.CursorRow = 1;
  EXPECT_EQ(TopNode(s), s.CurNode);
}

// Marks after an edit at column 5 of line 3 (the cursor column is the
// reference), table-driven: the mark before, the deltas, the mark after.
struct MarkCase {
  const char* name;
  int cursorCol;
  int colDelta, lineDelta;
  BlockMark before, after;
};

const std::vector<MarkCase> MarkCases = {
    {"InsertMovesLaterMark", 6, 1, 0, {nullptr, 8, 3, true}, {nullptr, 9, 3, true}},
    {"InsertKeepsMarkAtFive", 6, 1, 0, {nullptr, 5, 3, true}, {nullptr, 5, 3, true}},
    {"InsertKeepsMarkAtSix", 6, 1, 0, {nullptr, 6, 3, true}, {nullptr, 6, 3, true}},
    {"RemovalPullsMarkInside", 5, -3, 0, {nullptr, 6, 3, true}, {nullptr, 5, 3, true}},
    {"RemovalShiftsMarkAfter", 5, -3, 0, {nullptr, 9, 3, true}, {nullptr, 6, 3, true}},
    {"DeletedLineMarkToColumnOne", 5, 0, -1, {nullptr, 9, 3, true}, {nullptr, 1, 3, true}},
    {"LaterLineMovesUp", 5, 0, -1, {nullptr, 9, 7, true}, {nullptr, 9, 6, true}},
    {"EarlierLineStays", 5, 0, 2, {nullptr, 9, 1, true}, {nullptr, 9, 1, true}},
};

void PrintTo(const MarkCase& c, std::ostream* out) { *out << c.name; }

class MarkTest : public LoopStateTest, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(MarkTest, EndMarkFollowsEdit) {
  const MarkCase& c = GetParam();
  lineNo = 3;
  col = c.cursorCol;
  // A begin mark at line 1 column 1 keeps the block valid.
  s.BlockBegin = {nullptr, 1, 1, true};
  s.BlockEnd = c.before;
  AdjustMarks(s, c.colDelta, c.lineDelta);
  EXPECT_EQ(s.BlockEnd.Col, c.after.Col);
  EXPECT_EQ(s.BlockEnd.Line, c.after.Line);
  EXPECT_TRUE(s.BlockEnd.Set);
}

INSTANTIATE_TEST_SUITE_P(Edits, MarkTest, ::testing::ValuesIn(MarkCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoopStateTest, EditDropsSingleMark) {
  lineNo = 3;
  col = 5;
  s.BlockBegin = {nullptr, 2, 3, true};
  AdjustMarks(s, 1, 0);
  EXPECT_FALSE(s.BlockBegin.Set);
  EXPECT_FALSE(s.BlockEnd.Set);
}

}  // namespace
