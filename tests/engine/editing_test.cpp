// The editing commands: typing in both modes with padding and the 255
// limits, the deletions and joins with their length limits, splitting,
// Enter with indentation, the held-down ^Y and ^N, the movement of the block
// marks, and edits refused without loss when the text heap is full.
#include "engine/editing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/headless.h"
#include "console/textheap.h"
#include "edit_fixture.h"
#include "engine/commandloop.h"
#include "engine/editstate.h"
#include "engine/movement.h"
#include "engine/quick.h"
#include "harness.h"
#include "shell/shell.h"
#include "test_script.h"

namespace {

using pc::keys::Ctrl;
using pc::keys::CtrlPgUp;
using pc::keys::Del;
using pc::keys::Down;
using pc::keys::End;
using pc::keys::Enter;
using pc::keys::F2;
using pc::keys::Ins;
using pc::keys::Left;
using pc::keys::Up;
// The key, not the command of the same name.
constexpr std::uint16_t BackspaceKey = pc::keys::Backspace;
// These cover the control keys that the key lists below use most; ^F and one ^G are spelled out
// with Ctrl where they occur.
constexpr std::uint16_t CtrlD = Ctrl('D'), CtrlG = Ctrl('G'), CtrlN = Ctrl('N'), CtrlT = Ctrl('T'),
                        CtrlY = Ctrl('Y'), CtrlQ = Ctrl('Q');

// ---------------------------------------------------------------------------
// Through the whole editor: text in, keys, text and cursor out.

struct EditCase {
  // Also becomes the test's name through the lambda at the end of the table, so it must be unique
  // in the table and made of letters, digits or underscores only.
  const char* name;
  Lines text;
  // Fed in one go before the run, so a key can already be waiting while the editor still repaints
  // for the one before it. PauseKey in a list separates two commands that would otherwise be taken
  // as one held-down key.
  Keys keys;
  Lines expected;
  // Line and column count from 1. The column may lie beyond the text: five ^D on "abc" end at
  // column 6 and leave the line as it is.
  int lineNo;
  int col;
  // The bell count of the whole run, so a refused edit must ring exactly once and an accepted one
  // not at all.
  int bells;
  // Not the same as "the text differs". A character refused because the line is full or the column
  // too far right still leaves this true, while a join refused for its length leaves it false.
  bool modified;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EditCase. Without it a failure would be reported with a raw dump of the structure's bytes.
void PrintTo(const EditCase& c, std::ostream* out) { *out << c.name; }

class EditCommands : public ::testing::TestWithParam<EditCase> {};

// Builds a file from the lines, feeds the keys through the whole editor and then compares text,
// cursor, bell and modified flag. The text is checked first, with a dump, because a wrong text
// usually explains the other differences.
TEST_P(EditCommands, ChangeTheTextAsTyped) {
  const EditCase& c = GetParam();
  EditorHarness h(FileOf(c.text));
  Feed(h, c.keys);
  // The scripts in this table do not leave the editor, and such a run gives -1; TrailingBlanks,
  // whose scripts end with F2 and Esc, expects 0. ASSERT stops here because the checks below only
  // mean something after a run that went as planned.
  ASSERT_EQ(h.Run(), -1);
  EXPECT_EQ(h.Lines(), c.expected) << h.Dump();
  EXPECT_EQ(h.EditSession().LineNo, c.lineNo);
  EXPECT_EQ(h.EditSession().CursorCol, c.col);
  EXPECT_EQ(h.machine().bellCount, c.bells);
  EXPECT_EQ(h.EditSession().Text.ModifiedFlag, c.modified);
}

// The base for the join limit: 200 characters plus a line of 54 make 254, which is accepted, and
// plus 55 make 255, which is refused.
const std::string A200(200, 'a');
// One character short of a full line, so exactly one more can be inserted.
const std::string A254(254, 'a');
// A full line. Neither inserting nor overwriting is accepted on it, and ^F puts the cursor behind
// it at column 256.
const std::string A255(255, 'a');

// Typing may fill a line to 255 characters, but a join may make at most 254. Nine ^D take the
// cursor from column 1 to 10, so x typed on "abc" gets six blanks before it and leaves the cursor
// at 11. Del joins after padding through the cursor column: with 199 characters and the cursor at
// 200 that is 199 + 1 + 54 = 254, accepted, while 200 + 1 + 54 = 255 is refused. ^T pads only up
// to the cursor, so 200 + 54 still fits.
INSTANTIATE_TEST_SUITE_P(
    Editing, EditCommands,
    ::testing::Values(
        // Typing.
        EditCase{"TypeBeyondTheEndPads",
                 {"abc"},
                 Join({Repeat(CtrlD, 9), {'x'}}),
                 {"abc      x"},
                 1,
                 11,
                 0,
                 true},
        EditCase{"TypeInserts", {"abc"}, {CtrlD, 'x'}, {"axbc"}, 1, 3, 0, true},
        EditCase{"OverwriteReplaces", {"abc"}, {Ins, CtrlD, 'x'}, {"axc"}, 1, 3, 0, true},
        EditCase{"OverwriteBeyondTheEndPads",
                 {"abc"},
                 Join({{Ins}, Repeat(CtrlD, 4), {'x'}}),
                 {"abc x"},
                 1,
                 6,
                 0,
                 true},
        EditCase{"OverwriteAtTheEndAppends", {"abc"}, {Ins, End, 'x'}, {"abcx"}, 1, 5, 0, true},
        EditCase{"InsertFillsTheLineTo255",
                 {A254},
                 {End, Left, 'x'},
                 {std::string(253, 'a') + "xa"},
                 1,
                 255,
                 0,
                 true},
        EditCase{"InsertIntoFullLineRefused", {A255}, {'y'}, {A255}, 1, 1, 1, true},
        EditCase{"OverwriteInFullLineRefused", {A255}, {Ins, 'y'}, {A255}, 1, 1, 1, true},
        EditCase{"TypeAtColumn255Refused",
                 {"abc"},
                 Join({Repeat(CtrlD, 260), {'x'}}),
                 {"abc"},
                 1,
                 255,
                 1,
                 true},
        EditCase{
            "TypeAtColumn256Refused", {A255, "b"}, {Ctrl('F'), 'x'}, {A255, "b"}, 1, 256, 1, true},
        // Backspace.
        EditCase{"BackspaceAtTextStart", {"abc"}, {BackspaceKey}, {"abc"}, 1, 1, 0, false},
        EditCase{"BackspaceDeletesLeft", {"abc"}, {End, BackspaceKey}, {"ab"}, 1, 3, 0, true},
        EditCase{"BackspaceBeyondTheEndOnlyMoves",
                 {"abc"},
                 Join({Repeat(CtrlD, 5), {BackspaceKey}}),
                 {"abc"},
                 1,
                 5,
                 0,
                 false},
        EditCase{"BackspaceJoinsWithLineAbove",
                 {"abc", "def", "g"},
                 {Down, BackspaceKey},
                 {"abcdef", "g"},
                 1,
                 4,
                 0,
                 true},
        EditCase{"BackspaceJoinTo254",
                 {A200, std::string(54, 'b')},
                 {Down, BackspaceKey},
                 {A200 + std::string(54, 'b')},
                 1,
                 201,
                 0,
                 true},
        EditCase{"BackspaceJoinTo255Refused",
                 {A200, std::string(55, 'b')},
                 {Down, BackspaceKey},
                 {A200, std::string(55, 'b')},
                 1,
                 201,
                 1,
                 false},
        // ^G.
        EditCase{"DelDeletesUnderCursor", {"abc"}, {CtrlD, Del}, {"ac"}, 1, 2, 0, true},
        EditCase{
            "DelJoinsWithBlankAtCursor", {"abc", "def"}, {End, Del}, {"abc def"}, 1, 4, 0, true},
        EditCase{"DelJoinsFarBeyondTheEnd",
                 {"ab", "cd"},
                 Join({Repeat(CtrlD, 4), {CtrlG}}),
                 {"ab   cd"},
                 1,
                 5,
                 0,
                 true},
        EditCase{"DelOnLastLineChangesNothing",
                 {"abc"},
                 Join({Repeat(CtrlD, 5), {Del}}),
                 {"abc"},
                 1,
                 6,
                 0,
                 false},
        EditCase{"DelJoinTo254",
                 {std::string(199, 'a'), std::string(54, 'b')},
                 {End, Del},
                 {std::string(199, 'a') + ' ' + std::string(54, 'b')},
                 1,
                 200,
                 0,
                 true},
        EditCase{"DelJoinTo255Refused",
                 {A200, std::string(54, 'b')},
                 {End, Del},
                 {A200, std::string(54, 'b')},
                 1,
                 201,
                 1,
                 false},
        // ^T.
        EditCase{
            "WordDeleteJoinsAtCursor", {"abc", "def"}, {End, CtrlT}, {"abcdef"}, 1, 4, 0, true},
        EditCase{"WordDeleteOnLastLineChangesNothing",
                 {"abc"},
                 Join({Repeat(CtrlD, 5), {CtrlT}}),
                 {"abc"},
                 1,
                 6,
                 0,
                 false},
        EditCase{"WordDeleteWordAndBlanks", {"foo bar"}, {CtrlT}, {"bar"}, 1, 1, 0, true},
        EditCase{"WordDeleteRestOfWord", {"foo bar"}, {CtrlD, CtrlT}, {"fbar"}, 1, 2, 0, true},
        EditCase{"WordDeleteBlanks",
                 {"foo   bar"},
                 Join({Repeat(CtrlD, 3), {CtrlT}}),
                 {"foobar"},
                 1,
                 4,
                 0,
                 true},
        EditCase{"WordDeletePunctuationAndBlanks",
                 {"foo, bar"},
                 Join({Repeat(CtrlD, 3), {CtrlT}}),
                 {"foobar"},
                 1,
                 4,
                 0,
                 true},
        EditCase{
            "WordDeleteCodePageLetters", {"\x84\x94\x81\xe1 x"}, {CtrlT}, {"x"}, 1, 1, 0, true},
        EditCase{"WordDeleteJoinTo254",
                 {A200, std::string(54, 'b')},
                 {End, CtrlT},
                 {A200 + std::string(54, 'b')},
                 1,
                 201,
                 0,
                 true},
        EditCase{"WordDeleteJoinTo255Refused",
                 {A200, std::string(55, 'b')},
                 {End, CtrlT},
                 {A200, std::string(55, 'b')},
                 1,
                 201,
                 1,
                 false},
        // ^Y.
        EditCase{"LineDeleteMiddle",
                 {"one", "two", "three"},
                 {Down, CtrlD, CtrlY},
                 {"one", "three"},
                 2,
                 1,
                 0,
                 true},
        EditCase{"LineDeleteFirstMakesNextTheHead",
                 {"one", "two", "three"},
                 {CtrlY},
                 {"two", "three"},
                 1,
                 1,
                 0,
                 true},
        EditCase{"LineDeleteLastOnlyEmptiesIt",
                 {"one", "two"},
                 {Down, CtrlD, CtrlY},
                 {"one", ""},
                 2,
                 1,
                 0,
                 true},
        EditCase{"LineDeleteNeverRemovesTheLastLine",
                 {"one", "two"},
                 {CtrlY, PauseKey, CtrlY, PauseKey, CtrlY},
                 {""},
                 1,
                 1,
                 0,
                 true},
        // ^N.
        EditCase{"SplitKeepsTheCursor",
                 {"abcdef"},
                 {CtrlD, CtrlD, CtrlN},
                 {"ab", "cdef"},
                 1,
                 3,
                 0,
                 true},
        EditCase{"SplitBeyondTheEndAddsEmptyLine",
                 {"ab", "cd"},
                 {End, CtrlD, CtrlN},
                 {"ab", "", "cd"},
                 1,
                 4,
                 0,
                 true},
        EditCase{"SplitHeldDownAddsEmptyLines",
                 {"abcdef"},
                 {CtrlD, CtrlD, CtrlN, CtrlN, CtrlN},
                 {"ab", "", "", "cdef"},
                 1,
                 3,
                 0,
                 true},
        EditCase{"SplitDropsOtherKeyDuringRepaint",
                 {"abcdef"},
                 {CtrlD, CtrlD, CtrlN, 'x'},
                 {"ab", "cdef"},
                 1,
                 3,
                 0,
                 true},
        // Enter.
        EditCase{"EnterIndentsLikeTheLineAbove",
                 {"    foo bar"},
                 Join({Repeat(CtrlD, 8), {Enter}}),
                 {"    foo", "    bar"},
                 2,
                 5,
                 0,
                 true},
        EditCase{"EnterAtLineEndLeavesEmptyIndentedLine",
                 {"    foo"},
                 {End, Enter, 'x'},
                 {"    foo", "    x"},
                 2,
                 6,
                 0,
                 true},
        EditCase{"EnterWithoutIndentMode",
                 {"    foo bar"},
                 Join({Repeat(CtrlD, 8), {CtrlQ, 'i', Enter}}),
                 {"    foo", "bar"},
                 2,
                 1,
                 0,
                 true},
        EditCase{"EnterTabDoesNotIndent", {"\tfoo"}, {End, Enter}, {"\tfoo", ""}, 2, 1, 0, true},
        EditCase{"EnterInsideIndentation",
                 {"    foo"},
                 {CtrlD, CtrlD, Enter},
                 {"", "  foo"},
                 2,
                 1,
                 0,
                 true},
        EditCase{"EnterOverwriteOnLastLine",
                 {"abc"},
                 {Ins, CtrlD, CtrlD, Enter},
                 {"abc"},
                 1,
                 1,
                 0,
                 false},
        EditCase{"EnterOverwriteMovesDown",
                 {"  abc", "def"},
                 {Ins, CtrlD, CtrlD, Enter},
                 {"  abc", "def"},
                 2,
                 1,
                 0,
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

// Trailing blanks by the text's format: a DOS text drops them from every
// line the cursor leaves; a Unix text keeps them in a line nobody changed.
// The cursor goes to the same column in both.
struct BlanksCase {
  // Used as the test's name, with the same demand for unique names of letters, digits or
  // underscores as in EditCase.
  const char* name;
  // The raw bytes, not a list of lines, because the line ends decide the format: "\n" makes it a
  // Unix text and "\r\n" a DOS text.
  std::string file;
  Keys keys;  // before F2
  // The exact bytes expected in the file after F2, line ends included. A last line without a line
  // end must come back without one.
  std::string saved;
  // The cursor column after the run. It shows that End stops behind the last character that is not
  // a blank even when the blanks after it stay in the text.
  int col;
};

void PrintTo(const BlanksCase& c, std::ostream* out) { *out << c.name; }

class TrailingBlanks : public ::testing::TestWithParam<BlanksCase> {};

// Compares the saved file instead of the list in memory, so the blanks are judged after both the
// commit of the line and the writing of the file.
TEST_P(TrailingBlanks, FollowTheTextsFormat) {
  const BlanksCase& c = GetParam();
  EditorHarness h(c.file);
  Feed(h, c.keys);
  // F2 saves, which also commits the line the cursor is on; that is why a case with an empty key
  // list still tests something. Esc then ends the run, hence the result 0 below.
  h.Key(F2).Key(pc::keys::Esc);
  EXPECT_EQ(h.Run(), 0) << h.Dump();
  EXPECT_EQ(h.FileBytes(), c.saved);
  EXPECT_EQ(h.EditSession().CursorCol, c.col);
}

// In "ab  \nnext  \n", ^G removes the a, so the first line has changed and is saved as "b", while
// the second, only visited, keeps its blanks. Typing x and taking it back leaves the line equal to
// what was stored, so it counts as unchanged. "hard break" has 10 characters, so End gives column
// 11 in both formats, and a line of blanks only gives column 1. Five ^D and one Left make column 1
// + 5 - 1 = 5, beyond the blanks, and still change nothing.
INSTANTIATE_TEST_SUITE_P(
    Formats, TrailingBlanks,
    ::testing::Values(
        BlanksCase{"UnixLineCommittedAtF2Keeps", "hard break  \nnext\n", {}, "hard break  \nnext\n",
                   1},
        BlanksCase{"UnixLineLeftUnchangedKeeps", "hard break  \nnext  \n", {Down, Down, Up, Up},
                   "hard break  \nnext  \n", 1},
        BlanksCase{"UnixLineMovedAlongKeeps", "ab  \n", {CtrlD, CtrlD, CtrlD, CtrlD, CtrlD, Left, Down},
                   "ab  \n", 5},
        BlanksCase{"UnixEditedLineDrops", "ab  \nnext  \n", {Ctrl('G'), Down}, "b\nnext  \n", 1},
        BlanksCase{"UnixBlanksTypedAtTheEndAreDropped", "ab\n", {End, ' ', ' ', Down}, "ab\n", 5},
        BlanksCase{"UnixLineEditedBackToItselfKeeps", "ab  \n", {'x', BackspaceKey, Down},
                   "ab  \n", 1},
        BlanksCase{"DosLineCommittedAtF2Drops", "hard break  \r\nnext", {}, "hard break\r\nnext",
                   1},
        BlanksCase{"DosLineLeftUnchangedDrops", "ab  \r\nnext  ", {Down}, "ab\r\nnext", 1},
        // The line end (End, ^Q D) and the text end (^Q C) put the cursor
        // after the last character that is not a blank in both formats.
        BlanksCase{"UnixEndKeeps", "hard break  \nnext\n", {End}, "hard break  \nnext\n", 11},
        BlanksCase{"UnixEndAndLeaveKeeps", "hard break  \nnext\n", {End, Down},
                   "hard break  \nnext\n", 11},
        BlanksCase{"UnixQuickDKeeps", "ab  \n", {CtrlQ, 'D'}, "ab  \n", 3},
        BlanksCase{"UnixEndOnBlanksOnlyKeeps", "   \nnext\n", {End, Down}, "   \nnext\n", 1},
        BlanksCase{"DosEndDrops", "hard break  \r\nnext", {End}, "hard break\r\nnext", 11},
        BlanksCase{"DosQuickDDrops", "ab  \r\nnext", {CtrlQ, 'D', Down}, "ab\r\nnext", 3},
        BlanksCase{"UnixTextEndKeeps", "first\nhard break  ", {CtrlQ, 'C'}, "first\nhard break  ",
                   11},
        BlanksCase{"UnixTextEndAndLeaveKeeps", "first\nhard break  ", {CtrlQ, 'C', Up},
                   "first\nhard break  ", 11},
        BlanksCase{"DosTextEndDrops", "first\r\nhard break  ", {CtrlQ, 'C'}, "first\r\nhard break",
                   11},
        BlanksCase{"DosTextEndAndLeaveDrops", "first\r\nhard break  ", {CtrlQ, 'C', Up},
                   "first\r\nhard break", 11}),
    [](const auto& info) { return std::string(info.param.name); });

// Looks at the screen after typing in the middle of a line. The x goes in at column 2 and the y at
// 3, which leaves the cursor at 4.
TEST(Editing, TypedCharacterIsShownAtOnce) {
  EditorHarness h("abc");
  h.Key(CtrlD).Text("xy");
  ASSERT_EQ(h.Run(), -1);
  // The first text line is on screen row 2. The blank after the c is compared too, so that no
  // stray character is left behind the text.
  EXPECT_EQ(h.Row(2).substr(0, 6), "axybc ");
  EXPECT_EQ(h.CursorCol(), 4);
}

// After a join the lines below move up one row, and the row that the last line had must be
// cleared.
TEST(Editing, JoinRepaintsTheRowsBelow) {
  EditorHarness h(FileOf({"abc", "def", "ghi", "jkl"}));
  h.Key(Down).Key(BackspaceKey);
  ASSERT_EQ(h.Run(), -1);
  EXPECT_EQ(h.Row(2).substr(0, 7), "abcdef ");
  EXPECT_EQ(h.Row(3).substr(0, 4), "ghi ");
  EXPECT_EQ(h.Row(4).substr(0, 4), "jkl ");
  // Row 5 showed "jkl" before the join. Comparing the full width of 80 columns catches leftovers
  // anywhere in the row.
  EXPECT_EQ(h.Row(5), std::string(80, ' '));
}

// ---------------------------------------------------------------------------
// Held-down ^Y: the keys arrive during the repaint.

std::vector<std::string>* SeenTopRows = nullptr;
// The handler that was installed before WatchingHandler. WatchingHandler passes every request on
// to it, so the editor gets its keys as usual. Both variables stand outside the test because the
// handler is given nothing but the registers.
pc::KeyboardHandler WrappedHandler = nullptr;

// Notes what the top text row shows whenever the editor asks the keyboard.
void WatchingHandler(pc::KeyboardRegs& regs) {
  // Recorded before the request is passed on, so the entry shows the screen as it stood when the
  // editor asked. Four characters are enough to tell labels such as "L001" apart.
  SeenTopRows->push_back(pc::ScreenRowText(2).substr(0, 4));
  WrappedHandler(regs);
}

// Watches the screen from inside the keyboard handler. The final screen alone could not show
// whether the editor had repainted between two deletions.
TEST(Editing, HeldDeleteLineRemovesLinesWithoutRepaintingInBetween) {
  std::vector<std::string> seen;
  EditorHarness h(FileOf(NumberedLines(30)));
  // Set before the handler is installed, because WatchingHandler writes through this pointer on
  // every request.
  SeenTopRows = &seen;
  h.machine().Call([] {
    // The old handler must be read before it is replaced; in the other order WatchingHandler would
    // call itself without end.
    WrappedHandler = pc::GetKeyboardVector();
    pc::SetKeyboardVector(WatchingHandler);
  });
  // Five deletions starting at the first line take away L001 to L005, so 25 of the 30 lines remain
  // and L006 is first.
  for (int i = 0; i < 5; ++i) h.Key(CtrlY);
  ASSERT_EQ(h.Run(), -1);
  const Lines lines = h.Lines();
  // ASSERT and not EXPECT, because front() on an empty list is undefined.
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_EQ(lines.front(), "L006");
  // Every time the repaint looked for the next ^Y the screen still showed
  // the first line: nothing was painted until the keys stopped coming, and
  // then the top row went straight to the line that is now first.
  const auto firstPainted =
      std::find_if(seen.begin(), seen.end(), [](const std::string& row) { return row != "L001"; });
  // The distance counts the requests made while L001 was still on top: at least one for each of
  // the five ^Y.
  EXPECT_GE(firstPainted - seen.begin(), 5);
  // Needed for the check that follows, as all_of is true for an empty range and would pass if the
  // new first line had never been seen.
  ASSERT_NE(firstPainted, seen.end());
  EXPECT_TRUE(
      std::all_of(firstPainted, seen.end(), [](const std::string& row) { return row == "L006"; }));
  EXPECT_EQ(h.Row(2).substr(0, 4), "L006");
  // The text rows run from 2 to 24, which is 23 rows; with L006 on the first, the last shows L006
  // + 22 = L028.
  EXPECT_EQ(h.Row(24).substr(0, 4), "L028");
  // The pointer is to a vector local to this test, so it is cleared before that vector goes away.
  SeenTopRows = nullptr;
}

// The drop takes the x alone: the ^Y after it still deletes a line, which makes three deletions
// from four keys.
TEST(Editing, OtherKeyDuringHeldDeleteLineIsDropped) {
  EditorHarness h(FileOf(NumberedLines(10)));
  h.Key(CtrlY).Key(CtrlY).Key('x').Key(CtrlY);
  ASSERT_EQ(h.Run(), -1);
  // Three lines went; the x was read during a repaint and dropped.
  EXPECT_EQ(h.Lines(), (Lines{"L004", "L005", "L006", "L007", "L008", "L009", "L010"}));
  EXPECT_EQ(h.EditSession().LineNo, 1);
  EXPECT_EQ(h.EditSession().CursorCol, 1);
}

// A key that arrives as two codes is dropped whole: F2 must neither save
// nor leave its scan code behind to be typed, and End must not move.
TEST(Editing, TwoCodeKeyDuringHeldDeleteLineIsDroppedWhole) {
  // A new harness for each key keeps a key that was wrongly acted on from spoiling the next round.
  // The key is printed with every check, since the loop gives the failures no names of their own.
  for (const std::uint16_t key : {F2, End, CtrlPgUp}) {
    EditorHarness h(FileOf(NumberedLines(10)));
    // The pause lets the repaint after ^Y finish first. Without it the z could be read during that
    // repaint and dropped, like the x in the test above, and the check would not show where typing
    // continues.
    h.Key(CtrlY).Key(key).Pause().Key('z');
    ASSERT_EQ(h.Run(), -1);
    // One line went, and the z lands at column 1: nothing of the dropped
    // key was typed or acted on.
    EXPECT_EQ(h.Lines(), (Lines{"zL002", "L003", "L004", "L005", "L006", "L007", "L008", "L009",
                                "L010"}))
        << "key " << key;
    // Column 2 is column 1 plus the typed z. Had End been acted on, the z would stand behind
    // "L002" and the cursor further right.
    EXPECT_EQ(h.EditSession().CursorCol, 2) << "key " << key;
    EXPECT_EQ(h.EditSession().LineNo, 1) << "key " << key;
    // The file must still hold all ten lines; an F2 that was acted on would have saved the text
    // without L001.
    EXPECT_EQ(h.FileBytes(), FileOf(NumberedLines(10))) << "key " << key;
  }
}

// Enter in overwrite mode on the last line stays on the line; its row must
// show what was typed over it, not the text stored before.
TEST(Editing, EnterOverwriteOnLastLineShowsTheTypedText) {
  EditorHarness h(FileOf({"abc"}));
  h.Key(Ins).Text("XY").Key(Enter);
  ASSERT_EQ(h.Run(), -1);
  EXPECT_EQ(h.Row(2).substr(0, 4), "XYc ") << h.Dump();
  EXPECT_EQ(h.Lines(), (Lines{"XYc"}));
}

// The ^Y that arrives when the last line has become current ends the run;
// the last line is kept as it is.
TEST(Editing, HeldDeleteLineStopsAtTheLastLine) {
  // The first ^Y removes "two" and makes "three" the last line, and the second arrives while that
  // is being repainted. After a pause the second ^Y would be a new command and empty the line, as
  // LineDeleteNeverRemovesTheLastLine shows.
  EditorHarness h(FileOf({"one", "two", "three"}));
  h.Key(Down).Key(CtrlY).Key(CtrlY);
  ASSERT_EQ(h.Run(), -1);
  EXPECT_EQ(h.Lines(), (Lines{"one", "three"}));
}

// ---------------------------------------------------------------------------
// On the EditState: block marks and a full text heap.

class EditStateTest : public EditStateFixture {};

using Command = void (*)(EditState&);

// One command called directly on an EditState, with no keys and no command loop, so the marks can
// be put anywhere beforehand and read back afterwards.
struct MarkCase {
  const char* name;
  Lines text;
  // A Pos is written line first, then column. BlockMark takes them the other way round, so take
  // care when copying numbers from one to the other.
  Pos cursor;
  Pos begin;
  Pos end;
  // Either a command of the engine itself or one of the small wrappers below, which first set the
  // state that the command expects from the command loop.
  Command command;
  Lines expected;
  // Both marks after the command; dropped: both unset.
  Pos newBegin;
  Pos newEnd;
  // Left out in the cases where the marks survive. When it is true the two positions above are not
  // looked at, and the table fills them with zeros.
  bool dropped = false;
};

void PrintTo(const MarkCase& c, std::ostream* out) { *out << c.name; }

// EditStateTest already derives from testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base and make the class ambiguous.
class MarkMoves : public EditStateTest, public ::testing::WithParamInterface<MarkCase> {};

// Start builds the text and the state, Mark sets both marks with null nodes, and the command runs
// once. Text and marks are checked together, since a mark position only makes sense against the
// text it belongs to.
TEST_P(MarkMoves, MarksFollowTheText) {
  const MarkCase& c = GetParam();
  EditState& s = Start(c.text, c.cursor);
  Mark(s, c.begin, c.end);
  c.command(s);
  // Text() reads the list, but a change such as a typed character stays in the line buffer until
  // the line is committed. Without this call the list would still show the old line.
  CommitLine(s);
  EXPECT_EQ(Text(), c.expected);
  // A block that has become empty loses both marks, not just one, and there are no positions left
  // to compare.
  if (c.dropped) {
    EXPECT_FALSE(s.BlockBegin.Set);
    EXPECT_FALSE(s.BlockEnd.Set);
    return;
  }
  ASSERT_TRUE(s.BlockBegin.Set && s.BlockEnd.Set);
  EXPECT_EQ(s.BlockBegin.Line, c.newBegin.line);
  EXPECT_EQ(s.BlockBegin.Col, c.newBegin.col);
  EXPECT_EQ(s.BlockEnd.Line, c.newEnd.line);
  EXPECT_EQ(s.BlockEnd.Col, c.newEnd.col);
}

// TypeChar takes its character from LastKey, where the command loop would have left it, and not
// from a parameter.
void TypeX(EditState& s) {
  s.LastKey = 'x';
  TypeChar(s);
}
// Insert mode belongs to the session and stays off after the call. That does not reach other
// tests, because each has a session of its own.
void OverwriteX(EditState& s) {
  s.Session.InsertMode = false;
  TypeX(s);
}
void DeleteLineKey(EditState& s) {
  // 25 is the control code of ^Y, as if the command loop had just read that key.
  s.LastKey = 25;
  DeleteLine(s);
}
void SplitKey(EditState& s) {
  // 14 is the control code of ^N, the key whose repetition continues a split.
  s.Session.RepeatKey = 14;
  SplitLine(s, true);
}

// ^T at column 5 of "abcdefg,x" removes columns 5 to 7: a mark at 6 falls back to 5 and one at 9
// moves to 9 - 3 = 6. In "abcdefgh" marks at 5 and 6 both end at 5, the block is empty and is
// dropped. A split at column 3 sends a mark at 5 to 5 - 3 + 1 = 3 on the next line. For Del at
// column 4 of "abc" the padded line is 4 long, so {2, 2} becomes {1, 6}. With Enter at column 9,
// {1, 10} becomes {2, 2} and the indentation moves it to {2, 6}.
INSTANTIATE_TEST_SUITE_P(Editing, MarkMoves,
                         ::testing::Values(
                             // Typing at column 5: marks right of the new cursor column move.
                             MarkCase{"TypeMovesMarksRightOfCursor",
                                      {"abcdefghij"},
                                      {1, 5},
                                      {1, 6},
                                      {1, 8},
                                      TypeX,
                                      {"abcdxefghij"},
                                      {1, 6},
                                      {1, 9}},
                             MarkCase{"OverwriteMovesNoMark",
                                      {"abcdefghij"},
                                      {1, 2},
                                      {1, 3},
                                      {1, 5},
                                      OverwriteX,
                                      {"axcdefghij"},
                                      {1, 3},
                                      {1, 5}},
                             // Removing 3 characters at column 5 pulls a mark inside them to 5.
                             MarkCase{"WordDeletePullsMarks",
                                      {"abcdefg,x"},
                                      {1, 5},
                                      {1, 6},
                                      {1, 9},
                                      DeleteWord,
                                      {"abcd,x"},
                                      {1, 5},
                                      {1, 6}},
                             MarkCase{"DeleteCharMovesMarksLeft",
                                      {"abcdef"},
                                      {1, 2},
                                      {1, 3},
                                      {1, 5},
                                      DeleteChar,
                                      {"acdef"},
                                      {1, 2},
                                      {1, 4}},
                             MarkCase{"WordDeleteDropsEmptiedBlock",
                                      {"abcdefgh"},
                                      {1, 5},
                                      {1, 5},
                                      {1, 6},
                                      DeleteWord,
                                      {"abcd"},
                                      {0, 0},
                                      {0, 0},
                                      true},
                             // Split at column 3.
                             MarkCase{"SplitMovesMarkRightOfCursorDown",
                                      {"abcdef", "xyz"},
                                      {1, 3},
                                      {1, 2},
                                      {1, 5},
                                      SplitKey,
                                      {"ab", "cdef", "xyz"},
                                      {1, 2},
                                      {2, 3}},
                             MarkCase{"SplitLeavesMarkAtCursor",
                                      {"abcdef", "xyz"},
                                      {1, 3},
                                      {1, 3},
                                      {2, 2},
                                      SplitKey,
                                      {"ab", "cdef", "xyz"},
                                      {1, 3},
                                      {3, 2}},
                             // Joins: the appended line's marks go onto the line above, shifted
                             // by its length before the join (padding included).
                             MarkCase{"BackspaceJoinMovesMarks",
                                      {"abc", "defgh", "x"},
                                      {2, 1},
                                      {2, 2},
                                      {3, 1},
                                      Backspace,
                                      {"abcdefgh", "x"},
                                      {1, 5},
                                      {2, 1}},
                             MarkCase{"DeleteCharJoinMovesMarks",
                                      {"abc", "def", "x"},
                                      {1, 4},
                                      {1, 2},
                                      {2, 2},
                                      DeleteChar,
                                      {"abc def", "x"},
                                      {1, 2},
                                      {1, 6}},
                             MarkCase{"WordDeleteJoinMovesMarks",
                                      {"abc", "def", "x"},
                                      {1, 6},
                                      {1, 2},
                                      {2, 2},
                                      DeleteWord,
                                      {"abc  def", "x"},
                                      {1, 2},
                                      {1, 7}},
                             MarkCase{"RefusedJoinLeavesMarks",
                                      {std::string(200, 'a'), std::string(55, 'b')},
                                      {2, 1},
                                      {2, 2},
                                      {2, 5},
                                      Backspace,
                                      {std::string(200, 'a'), std::string(55, 'b')},
                                      {2, 2},
                                      {2, 5}},
                             // Deleting line 2: its marks go to column 1, later ones up a line.
                             MarkCase{"DeleteLineMovesMarks",
                                      {"one", "two", "three", "four"},
                                      {2, 3},
                                      {2, 3},
                                      {3, 2},
                                      DeleteLineKey,
                                      {"one", "three", "four"},
                                      {2, 1},
                                      {2, 2}},
                             MarkCase{"DeleteLineMovesLaterMarksUp",
                                      {"one", "two", "three", "four"},
                                      {2, 3},
                                      {1, 2},
                                      {4, 2},
                                      DeleteLineKey,
                                      {"one", "three", "four"},
                                      {1, 2},
                                      {3, 2}},
                             // ^QY: marks inside the cut part go to the cursor column.
                             MarkCase{"CutToLineEndPullsMarks",
                                      {"abcdefgh"},
                                      {1, 3},
                                      {1, 2},
                                      {1, 6},
                                      DeleteToLineEnd,
                                      {"ab"},
                                      {1, 2},
                                      {1, 3}},
                             // Enter: the split, then the 4 blanks of indentation.
                             MarkCase{"EnterMovesMarksWithIndentation",
                                      {"    foo bar"},
                                      {1, 9},
                                      {1, 2},
                                      {1, 10},
                                      NewLine,
                                      {"    foo", "    bar"},
                                      {1, 2},
                                      {2, 6}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A mark without its partner is not moved but dropped. The begin mark here lies left of the split,
// where it would stay in place if the end mark were set as well.
TEST_F(EditStateTest, SingleMarkIsDroppedBySplitAndJoin) {
  EditState& s = Start({"abcdef", "xyz"}, {1, 3});
  s.BlockBegin = BlockMark{nullptr, 2, 1, true};
  SplitKey(s);
  EXPECT_FALSE(s.BlockBegin.Set);
  // Set only after the split, on the new second line "cdef", so that the join and not the split is
  // what has to drop it.
  s.BlockEnd = BlockMark{nullptr, 2, 2, true};
  s.CursorCol = 1;
  LineDown(s);
  Backspace(s);
  EXPECT_FALSE(s.BlockEnd.Set);
  // The join undoes the split, so the text is back to its two original lines.
  EXPECT_EQ(Text(), (Lines{"abcdef", "xyz"}));
}

// A full text heap: every edit that needs memory is refused with the bell
// and leaves the text exactly as it was.
TEST_F(EditStateTest, SplitRefusedWithoutRoomForTheNewLine) {
  // No room for the tail, room for the tail but not the node, room for
  // both but not for the shortened head.
  for (std::size_t room : {std::size_t{0}, std::size_t{5}, std::size_t{5} + sizeof(LineNode)}) {
    // The cursor at column 3 would split "abcdef" into "ab" and "cdef". Each round builds its text
    // anew, so the three amounts of memory meet the same starting point.
    EditState& s = Start({"abcdef", "xyz"}, {1, 3});
    // Comes after Start, because building the list takes memory itself; the filler is sized from
    // what is free at this moment.
    LeaveFree(room);
    // The machine is the same in all three rounds and its count goes on rising, so the check
    // compares with the count before the split instead of a fixed number.
    const int bells = machine_->bellCount;
    SplitKey(s);
    EXPECT_EQ(machine_->bellCount, bells + 1) << "room " << room;
    // Whatever the split had already allocated when it failed must be given back. In the last
    // round that is both the tail and the node.
    EXPECT_EQ(HeapFreeBytes(), room);
    EXPECT_FALSE(text_.ModifiedFlag);
    // The buffer must hold the whole line again, not the "ab" that a finished split would leave in
    // it.
    EXPECT_EQ(s.LineBuffer.Str(), "abcdef");
    EXPECT_EQ(Text(), (Lines{"abcdef", "xyz"}));
    NewLine(s);
    EXPECT_EQ(s.LineNo, 1);
    EXPECT_EQ(Text(), (Lines{"abcdef", "xyz"}));
    // Released before the next round, because Start needs memory for its list and LeaveFree keeps
    // track of only one filler.
    ReleaseFiller();
    text_.Free();
    state_.reset();
  }
}

// Tries the three commands that can join lines, Backspace, DeleteChar and DeleteWord, with no byte
// free, and then repeats one of them with memory available.
TEST_F(EditStateTest, JoinRefusedWithoutRoomForTheJoinedLine) {
  EditState& s = Start({"abc", "def"}, {2, 1});
  LeaveFree(0);
  Backspace(s);
  EXPECT_EQ(machine_->bellCount, 1);
  EXPECT_EQ(Text(), (Lines{"abc", "def"}));
  // Backspace has already moved to the line above when the join is refused, so the buffer holds
  // "abc" and not "def".
  EXPECT_EQ(s.LineBuffer.Str(), "abc");
  // Column 4 is just behind "abc". There DeleteChar and DeleteWord both try to join the next line
  // instead of deleting within this one.
  s.CursorCol = 4;
  DeleteChar(s);
  DeleteWord(s);
  EXPECT_EQ(Text(), (Lines{"abc", "def"}));
  ReleaseFiller();
  // The same call as before now succeeds, which shows that the refusals left the state usable. The
  // list is read without CommitLine, so the join has stored its result itself.
  DeleteWord(s);
  EXPECT_EQ(Text(), (Lines{"abcdef"}));
}

// An edit that is only in the line buffer must not be lost when the line cannot be stored: the
// cursor has to stay until there is room.
TEST_F(EditStateTest, EditThatCannotBeStoredKeepsTheCursorOnItsLine) {
  EditState& s = Start({"abc", "def"}, {1, 1});
  LeaveFree(0);
  // Typing changes only the line buffer, so it works on a full heap. Memory is first needed when
  // the longer line goes into the list.
  TypeX(s);
  // Leaving the line means committing it, and that fails here. Moving on regardless would load
  // "def" into the buffer and lose the x.
  LineDown(s);
  EXPECT_EQ(s.LineNo, 1);
  EXPECT_EQ(s.LineBuffer.Str(), "xabc");
  ReleaseFiller();
  // With memory back, the same command stores "xabc" and moves down; the typed character has
  // survived the refusal.
  LineDown(s);
  EXPECT_EQ(s.LineNo, 2);
  EXPECT_EQ(Text(), (Lines{"xabc", "def"}));
}

// The only line of a text is emptied by ^Y and not removed. On a full heap even that is refused
// with one bell, and buffer, list and modified flag stay as they were.
TEST_F(EditStateTest, DeleteLastLineRefusedWithoutRoom) {
  EditState& s = Start({"abc"}, {1, 3});
  LeaveFree(0);
  DeleteLineKey(s);
  EXPECT_EQ(machine_->bellCount, 1);
  EXPECT_FALSE(text_.ModifiedFlag);
  EXPECT_EQ(s.LineBuffer.Str(), "abc");
  EXPECT_EQ(Text(), (Lines{"abc"}));
}

}  // namespace
