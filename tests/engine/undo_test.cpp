// Undo (^U) and redo (^^) through the whole editor: each kind of change
// taken back to exactly what stood before it (text, cursor, block marks,
// ModifiedFlag, window) and done again to exactly what stood after it;
// the history across F2 and other new editing passes; the bell when there
// is nothing to take back or do again; a new change that ends what can be
// done again; where the cursor is shown; edits the editor refuses and keys
// that change nothing, which leave nothing to take back; and a heap too
// small for the whole history.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "casename.h"
#include "console/headless.h"
#include "harness.h"
#include "test_script.h"
#include "undo_script.h"

namespace {

using namespace pc::keys;

constexpr std::uint16_t CtrlK = Ctrl('K'), CtrlQ = Ctrl('Q'), CtrlN = Ctrl('N'),
                        CtrlT = Ctrl('T'), CtrlY = Ctrl('Y'), CtrlL = Ctrl('L');

// In a case's keys: ^K R of the case's block file (its name typed, Enter).
constexpr std::uint16_t ReadBlockFileKey = 0xFFFE;
// In a case's keys: the case's paste.
constexpr std::uint16_t PasteKey = 0xFFFD;

const Lines T = {"alpha beta gamma", "    indented line", "third line here", "last"};

// ^K B at `b`, ^K K at `e`, then the cursor to `cursor`.
Keys MarkBlock(Pos b, Pos e, Pos cursor) {
  return Join({Go(b), {CtrlK, 'B'}, Go(e), {CtrlK, 'K'}, Go(cursor)});
}

// ^Q A with its three answers.
Keys ReplaceKeys(std::string_view pattern, std::string_view replacement, std::string_view options) {
  return Join({{CtrlQ, 'A'}, Typed(pattern), {Enter}, Typed(replacement), {Enter}, Typed(options),
               {Enter}});
}

struct UndoCase {
  const char* name;
  Keys setup;   // leads to the state before the change
  Keys change;  // the change: one step of the history
  std::string file = FileOf(T);
  std::string paste = "";
  std::string blockFile = "";
};

void PrintTo(const UndoCase& c, std::ostream* out) { *out << c.name; }

// The keys, with the markers turned into what they stand for.
void Script(EditorHarness& h, const UndoCase& c, const Keys& keys) {
  for (std::uint16_t key : keys) {
    if (key == PasteKey) {
      h.Paste(c.paste);
    } else if (key == ReadBlockFileKey) {
      const std::string name = (h.Dir() / "block.txt").string();
      ASSERT_LE(name.size(), 40u) << "the block file's name must fit the prompt";
      Feed(h, Join({{CtrlK, 'R'}, Typed(name), {Enter}}));
    } else {
      Feed(h, {key});
    }
  }
}

class UndoEachChange : public ::testing::TestWithParam<UndoCase> {};

TEST_P(UndoEachChange, UndoRestoresBeforeAndRedoRestoresAfter) {
  const UndoCase& c = GetParam();
  EditorHarness h(c.file);
  if (!c.blockFile.empty()) WriteFileBytes(h.Dir() / "block.txt", c.blockFile);
  EditorView before, after, undone, redone, undoneAgain;
  Script(h, c, c.setup);
  ObserveInto(h, before);
  Script(h, c, c.change);
  ObserveInto(h, after);
  h.Key(UndoKey);
  ObserveInto(h, undone);
  h.Key(RedoKey);
  ObserveInto(h, redone);
  h.Key(UndoKey);
  ObserveInto(h, undoneAgain);
  // Back at the text as loaded, the editor ends without asking.
  h.Key(Esc);
  const int code = h.Run();

  ASSERT_NE(after.text, before.text) << "the change changed nothing: a fault of the case";
  EXPECT_EQ(undone, before) << "^U must give back exactly the state before the change";
  EXPECT_EQ(redone, after) << "^^ must give back exactly the state after the change";
  EXPECT_EQ(undoneAgain, before) << "^U after ^^";
  EXPECT_EQ(h.machine().bellCount, 0);
  EXPECT_EQ(code, before.modified ? -1 : 0) << "the quit dialog asks only about a changed text";
}

INSTANTIATE_TEST_SUITE_P(
    Changes, UndoEachChange,
    ::testing::Values(
        // Typing.
        UndoCase{"typed run", Go({1, 7}), Typed("NEW ")},
        UndoCase{"typed run beyond the end pads", Go({4, 8}), Typed("xy")},
        UndoCase{"typed run overwriting", Join({{Ins}, Go({1, 1})}), Typed("ALP")},
        UndoCase{"typed run moves the marks", MarkBlock({1, 12}, {3, 6}, {1, 3}), Typed("xyz")},
        // Deletion.
        UndoCase{"Backspace run", Go({1, 11}), Repeat(Backspace, 5)},
        UndoCase{"Backspace run moves the marks", MarkBlock({1, 12}, {2, 3}, {1, 11}),
                 Repeat(Backspace, 3)},
        UndoCase{"Del run", Go({1, 7}), Repeat(Del, 5)},
        UndoCase{"Del run over a mark", MarkBlock({1, 9}, {3, 2}, {1, 7}), Repeat(Del, 4)},
        UndoCase{"Ctrl T", Go({1, 7}), {CtrlT}},
        UndoCase{"Ctrl Y middle line", Go({2, 5}), {CtrlY}},
        UndoCase{"Ctrl Y first line", Go({1, 5}), {CtrlY}},
        UndoCase{"Ctrl Y last line empties it", Go({4, 3}), {CtrlY}},
        UndoCase{"Ctrl Y moves the marks below", MarkBlock({3, 1}, {4, 3}, {1, 4}), {CtrlY}},
        UndoCase{"Ctrl Y removes the marked line",
                 Join({Go({2, 1}), {CtrlK, 'L'}, Go({2, 1})}), {CtrlY}},
        UndoCase{"Ctrl Q Y", Go({1, 7}), {CtrlQ, 'Y'}},
        UndoCase{"Ctrl Q Y moves the marks", MarkBlock({1, 9}, {2, 2}, {1, 3}), {CtrlQ, 'Y'}},
        UndoCase{"Ctrl Q L", Join({Go({1, 7}), Typed("XY")}), {CtrlQ, 'L'}},
        UndoCase{"Ctrl Q L after deleting", Join({Go({3, 1}), {CtrlT, CtrlT}}), {CtrlQ, 'L'}},
        // Lines split and joined.
        UndoCase{"Ctrl N", Go({1, 7}), {CtrlN}},
        UndoCase{"Ctrl N moves the marks", MarkBlock({1, 9}, {3, 2}, {1, 7}), {CtrlN}},
        UndoCase{"Enter with indentation", Go({2, 14}), {Enter}},
        UndoCase{"Enter at the end of an indented line", Go({2, 18}), {Enter}},
        UndoCase{"Enter without indentation", Join({{CtrlQ, 'I'}, Go({2, 14})}), {Enter}},
        UndoCase{"join by Del at the line end", Go({1, 17}), {Del}},
        UndoCase{"join by Del beyond the line end", Go({4, 7}), {Del},
                 FileOf({"ab", "cd", "ef", "last", "more"})},
        UndoCase{"join by Ctrl T at the line end", Go({1, 17}), {CtrlT}},
        UndoCase{"join by Backspace at column 1", Go({3, 1}), {Backspace}},
        UndoCase{"join moves the marks", MarkBlock({2, 5}, {3, 7}, {2, 18}), {Del}},
        // Blocks.
        UndoCase{"Ctrl K C one line", MarkBlock({1, 7}, {1, 11}, {3, 1}), {CtrlK, 'C'}},
        UndoCase{"Ctrl K C over lines", MarkBlock({1, 7}, {2, 9}, {4, 3}), {CtrlK, 'C'}},
        UndoCase{"Ctrl K C padding a short line", MarkBlock({1, 7}, {1, 11}, {4, 10}),
                 {CtrlK, 'C'}},
        UndoCase{"Ctrl K C column block",
                 Join({{CtrlK, 'N'}, MarkBlock({1, 1}, {3, 4}, {1, 10})}), {CtrlK, 'C'}},
        UndoCase{"Ctrl K V one line", MarkBlock({1, 7}, {1, 12}, {3, 1}), {CtrlK, 'V'}},
        UndoCase{"Ctrl K V over lines", MarkBlock({1, 7}, {2, 5}, {4, 2}), {CtrlK, 'V'}},
        UndoCase{"Ctrl K V upwards", MarkBlock({3, 7}, {4, 2}, {1, 1}), {CtrlK, 'V'}},
        UndoCase{"Ctrl K V column block",
                 Join({{CtrlK, 'N'}, MarkBlock({1, 1}, {2, 4}, {3, 1})}), {CtrlK, 'V'}},
        UndoCase{"Ctrl K Y one line", MarkBlock({1, 7}, {1, 12}, {1, 14}), {CtrlK, 'Y'}},
        UndoCase{"Ctrl K Y over lines", MarkBlock({1, 7}, {3, 6}, {3, 10}), {CtrlK, 'Y'}},
        UndoCase{"Ctrl K Y whole lines", Join({Go({2, 1}), {CtrlK, 'L'}, Go({1, 3})}),
                 {CtrlK, 'Y'}},
        UndoCase{"Ctrl K Y column block",
                 Join({{CtrlK, 'N'}, MarkBlock({1, 2}, {3, 5}, {2, 3})}), {CtrlK, 'Y'}},
        UndoCase{"Ctrl K R", Go({2, 5}), {ReadBlockFileKey}, FileOf(T), "", "one\r\ntwo"},
        UndoCase{"Ctrl K R replacing a block", MarkBlock({1, 1}, {1, 6}, {3, 3}),
                 {ReadBlockFileKey}, FileOf(T), "", "block file"},
        // Find and replace: the whole run is one change.
        UndoCase{"Ctrl Q A asked once", Go({1, 1}), Join({ReplaceKeys("a", "X", ""), {'j'}})},
        UndoCase{"Ctrl Q A asked global", Go({2, 3}),
                 Join({ReplaceKeys("a", "XY", "g"), Typed("njjnjn")})},
        UndoCase{"Ctrl Q A not asked once", Go({1, 8}), ReplaceKeys("a", "", "n")},
        UndoCase{"Ctrl Q A not asked global", Go({3, 2}), ReplaceKeys("e", "EE", "gn")},
        UndoCase{"Ctrl Q A global backwards", Go({2, 3}), ReplaceKeys("l", "L", "gnb")},
        UndoCase{"Ctrl Q A ended by Ctrl U at the question", Go({1, 1}),
                 Join({ReplaceKeys("a", "X", "g"), {'j', 'j', Ctrl('U')}})},
        UndoCase{"Ctrl L asked", Join({ReplaceKeys("a", "X", ""), {'j'}}), {CtrlL, 'j'}},
        UndoCase{"Ctrl L not asked global", ReplaceKeys("a", "aa", "gn"), {CtrlL}},
        // Pasting.
        UndoCase{"paste", Go({2, 5}), {PasteKey}, FileOf(T), "one\ntwo\n  three"},
        UndoCase{"paste into a line", Go({1, 7}), {PasteKey}, FileOf(T), "inserted "},
        // A Unix text keeps the blanks at the ends of lines the user did
        // not change; a change taken back gives them back.
        UndoCase{"Unix typed run", Go({1, 3}), Typed("xy"), "keep  \nthis\n\tand  \n"},
        UndoCase{"Unix Ctrl Y", Go({1, 1}), {CtrlY}, "keep  \nthis\n\tand  \n"},
        UndoCase{"Unix join by Del", Go({1, 7}), {Del}, "keep  \nthis  \nend\n"},
        UndoCase{"Unix Ctrl K Y", MarkBlock({1, 3}, {2, 2}, {3, 1}), {CtrlK, 'Y'},
                 "keep  \nthis  \nend\n"}),
    ByCaseName{});

// The history goes on across F2 (every F2 starts a new run of the command
// loop): the ModifiedFlag is clear exactly at the state that was saved,
// and undo never writes the file.
TEST(Undo, GoesBackPastASaveWithTheFlagClearOnlyAtTheSavedState) {
  EditorHarness h(FileOf(T));
  EditorView loaded, typedA, saved, typedB, u1, u2, r1, r2;
  ObserveInto(h, loaded);
  Feed(h, Join({Go({1, 1}), Typed("A")}));
  ObserveInto(h, typedA);
  h.Key(F2);
  ObserveInto(h, saved);
  Feed(h, Join({{Down}, Typed("B")}));
  ObserveInto(h, typedB);
  h.Key(UndoKey);
  ObserveInto(h, u1);
  h.Key(UndoKey);
  ObserveInto(h, u2);
  h.Key(RedoKey);
  ObserveInto(h, r1);
  h.Key(RedoKey);
  ObserveInto(h, r2);
  // Back at the saved state: Esc ends without asking.
  h.Key(UndoKey).Key(Esc);
  const int code = h.Run();

  ASSERT_TRUE(typedA.modified);
  ASSERT_FALSE(saved.modified);
  ASSERT_TRUE(typedB.modified);
  EXPECT_EQ(u1.text, saved.text);
  EXPECT_EQ(u1.cursor, (Pos{2, 2})) << "where B was typed";
  EXPECT_FALSE(u1.modified) << "this is the state that was saved";
  EXPECT_EQ(u2.text, loaded.text);
  EXPECT_EQ(u2.cursor, (Pos{1, 1}));
  EXPECT_TRUE(u2.modified) << "the loaded text is no longer the file's";
  EXPECT_EQ(r1.text, saved.text);
  EXPECT_EQ(r1.cursor, (Pos{1, 2}));
  EXPECT_FALSE(r1.modified);
  EXPECT_EQ(r2, typedB);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(h.FileBytes(), FileOf({"Aalpha beta gamma", T[1], T[2], T[3]}));
  EXPECT_EQ(h.machine().bellCount, 0);
}

// Every run of the command loop starts without a block: marks removed by a
// change before an F2 (or any other key that starts a new editing pass) do
// not come back with the text.
TEST(Undo, MarksDoNotComeBackAcrossANewEditingPass) {
  for (const Keys& pass : {Keys{F2}, Keys{F1}, Keys{CtrlK, 'Q'}}) {
    EditorHarness h(FileOf(T));
    EditorView marked, undone;
    Feed(h, MarkBlock({1, 7}, {1, 12}, {2, 1}));
    ObserveInto(h, marked);
    Feed(h, Join({{CtrlK, 'Y'}, pass, {UndoKey}}));
    ObserveInto(h, undone);
    h.Run();

    ASSERT_TRUE(marked.begin.set && marked.end.set);
    EXPECT_EQ(undone.text, marked.text) << "after key " << pass[0];
    EXPECT_EQ(undone.cursor, marked.cursor) << "after key " << pass[0];
    EXPECT_FALSE(undone.begin.set) << "after key " << pass[0];
    EXPECT_FALSE(undone.end.set) << "after key " << pass[0];
    EXPECT_EQ(undone.modified, pass[0] == F2) << "the file holds the text without the block";
  }
}

// A global replace whose replacements do not all fit (a line may not grow
// beyond 255 characters: those are refused with the bell) is still one
// change, taken back and done again whole.
TEST(Undo, AReplaceRunWithRefusedReplacementsIsOneChange) {
  const Lines text = {std::string(240, 'b') + "a a a", "a"};
  EditorHarness h(FileOf(text));
  EditorView before, after, undone, redone;
  ObserveInto(h, before);
  Feed(h, ReplaceKeys("a", "xxxxxxxx", "gn"));
  ObserveInto(h, after);
  h.Key(UndoKey);
  ObserveInto(h, undone);
  h.Key(RedoKey);
  ObserveInto(h, redone);
  h.Run();

  ASSERT_EQ(after.text[1], "xxxxxxxx");
  ASSERT_NE(after.text[0].find(" a"), std::string::npos) << "some replacements must be refused";
  EXPECT_EQ(h.machine().bellCount, 2) << "the refusals only";
  EXPECT_EQ(undone, before);
  EXPECT_EQ(redone, after);
}

TEST(Undo, BellWhenThereIsNothingToUndoOrRedo) {
  EditorHarness h(FileOf(T));
  EditorView loaded, afterUndo, afterRedo, typed, allUndone, allRedone;
  int bells[6] = {};
  Feed(h, Go({2, 3}));
  ObserveInto(h, loaded);
  h.Key(UndoKey);
  ObserveInto(h, afterUndo);
  CountBellsInto(h, bells[0]);
  h.Key(RedoKey);
  ObserveInto(h, afterRedo);
  CountBellsInto(h, bells[1]);
  // Two changes, both taken back, then one ^U too many; both done again,
  // then one ^^ too many.
  Feed(h, Join({Typed("xy"), {Down}, {CtrlY}}));
  ObserveInto(h, typed);
  Feed(h, {UndoKey, UndoKey});
  CountBellsInto(h, bells[2]);
  h.Key(UndoKey);
  ObserveInto(h, allUndone);
  CountBellsInto(h, bells[3]);
  Feed(h, {RedoKey, RedoKey});
  CountBellsInto(h, bells[4]);
  h.Key(RedoKey);
  ObserveInto(h, allRedone);
  CountBellsInto(h, bells[5]);
  h.Run();

  EXPECT_EQ(bells[0], 1);
  EXPECT_EQ(afterUndo, loaded);
  EXPECT_EQ(bells[1], 2);
  EXPECT_EQ(afterRedo, loaded);
  EXPECT_EQ(bells[2], 2) << "both changes could be taken back";
  EXPECT_EQ(bells[3], 3);
  EXPECT_EQ(allUndone.text, loaded.text);
  EXPECT_EQ(allUndone.cursor, loaded.cursor);
  EXPECT_FALSE(allUndone.modified);
  EXPECT_EQ(bells[4], 3) << "both changes could be done again";
  EXPECT_EQ(bells[5], 4);
  EXPECT_EQ(allRedone, typed);
}

TEST(Undo, ANewChangeEndsRedo) {
  EditorHarness h(FileOf(T));
  EditorView typedB, afterRedo, allUndone;
  int bellsBefore = 0, bellsAfter = 0;
  Feed(h, Join({Go({1, 1}), Typed("a"), {UndoKey}, Typed("b")}));
  ObserveInto(h, typedB);
  CountBellsInto(h, bellsBefore);
  h.Key(RedoKey);
  ObserveInto(h, afterRedo);
  CountBellsInto(h, bellsAfter);
  Feed(h, {UndoKey, UndoKey});
  ObserveInto(h, allUndone);
  h.Run();

  EXPECT_EQ(typedB.text[0], "balpha beta gamma");
  EXPECT_EQ(bellsAfter, bellsBefore + 1) << "the a taken back is gone for good";
  EXPECT_EQ(afterRedo, typedB);
  EXPECT_EQ(allUndone.text, T);
  EXPECT_FALSE(allUndone.modified);
}

// A typed run ends at any other key, a move (Tab among them) too; a run
// typed again after it is a change of its own.
struct RunEndCase {
  const char* name;
  std::uint16_t move;
  Lines afterFirstRun;  // the text once the second run is taken back
  int secondRunCol;
};
void PrintTo(const RunEndCase& c, std::ostream* out) { *out << c.name; }

class UndoTypedRuns : public ::testing::TestWithParam<RunEndCase> {};

TEST_P(UndoTypedRuns, EndAtAMove) {
  const RunEndCase& c = GetParam();
  EditorHarness h(FileOf(T));
  EditorView backspaces, second, first;
  Feed(h, Join({Go({1, 1}), Typed("ab"), {c.move}, Typed("cd"), {Down, Backspace, Backspace}}));
  h.Key(UndoKey);
  ObserveInto(h, backspaces);
  h.Key(UndoKey);
  ObserveInto(h, second);
  h.Key(UndoKey);
  ObserveInto(h, first);
  h.Run();

  EXPECT_EQ(backspaces.text[1], T[1]) << "the Backspace run is taken back first";
  EXPECT_EQ(backspaces.cursor, (Pos{2, c.secondRunCol + 2}));
  EXPECT_EQ(second.text, c.afterFirstRun);
  EXPECT_EQ(second.cursor, (Pos{1, c.secondRunCol}));
  EXPECT_EQ(first.text, T);
  EXPECT_EQ(first.cursor, (Pos{1, 1}));
  EXPECT_EQ(h.machine().bellCount, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Moves, UndoTypedRuns,
    ::testing::Values(
        RunEndCase{"Right", Right, {"abalpha beta gamma", T[1], T[2], T[3]}, 4},
        RunEndCase{"Tab", Tab, {"abalpha beta gamma", T[1], T[2], T[3]}, 8},
        RunEndCase{"Left", Left, {"abalpha beta gamma", T[1], T[2], T[3]}, 2}),
    ByCaseName{});

// Undo and redo show the cursor as a jump to a match does: a line above
// the window on the top row, one below it on the lowest cursor row, one in
// the window where it is; sideways the view scrolls to the cursor column.
TEST(Undo, ShowsTheCursorAsAJumpDoes) {
  EditorHarness h(NumberedText(100));
  EditorView above, inView, below, sideways;
  Feed(h, Join({Go({5, 3}), Typed("X"), {CtrlQ, 'C', UndoKey}}));
  ObserveInto(h, above);
  h.Key(RedoKey);
  ObserveInto(h, inView);
  Feed(h, Join({Go({90, 2}), Typed("Y"), {CtrlQ, 'R', UndoKey}}));
  ObserveInto(h, below);
  Feed(h, Join({Go({1, 1}), Repeat(Right, 199), Typed("Z"), {Home, UndoKey}}));
  ObserveInto(h, sideways);
  h.Run();

  // The screen row of text row r is r + 1; the lowest cursor row is 22.
  const auto rowText = [](const EditorView& v, int screenRow) {
    std::string text;
    for (int col = 0; col < 80; ++col) {
      text += v.window[static_cast<std::size_t>((screenRow - 1) * 160 + col * 2)];
    }
    return Trimmed(text);
  };
  EXPECT_EQ(above.cursor, (Pos{5, 3}));
  EXPECT_EQ(rowText(above, 2), "L005") << "above the window: on the top row";
  EXPECT_EQ((std::pair{above.cursorCol, above.cursorRow}), (std::pair{3, 2}));
  EXPECT_EQ(inView.cursor, (Pos{5, 4}));
  EXPECT_EQ(rowText(inView, 2), "L0X05") << "in the window: the view stays";
  EXPECT_EQ((std::pair{inView.cursorCol, inView.cursorRow}), (std::pair{4, 2}));
  EXPECT_EQ(below.cursor, (Pos{90, 2}));
  EXPECT_EQ(rowText(below, 23), "L090") << "below the window: on the lowest cursor row";
  EXPECT_EQ((std::pair{below.cursorCol, below.cursorRow}), (std::pair{2, 23}));
  EXPECT_EQ(sideways.cursor, (Pos{1, 200}));
  EXPECT_EQ((std::pair{sideways.cursorCol, sideways.cursorRow}), (std::pair{80, 2}))
      << "the cursor column in view, in the last window column";
}

// A key held down (the next one typed before the repaint ends) removes or
// splits line after line as before; undo takes all of it back.
struct HeldCase {
  const char* name;
  Keys keys;
  Lines afterKeys;
};
void PrintTo(const HeldCase& c, std::ostream* out) { *out << c.name; }

class UndoHeldKey : public ::testing::TestWithParam<HeldCase> {};

TEST_P(UndoHeldKey, TakesBackEveryLine) {
  const HeldCase& c = GetParam();
  EditorHarness h(NumberedText(6));
  EditorView before, after, undone;
  Feed(h, Go({2, 3}));
  ObserveInto(h, before);
  Feed(h, c.keys);
  ObserveInto(h, after);
  for (std::size_t i = 0; i < c.keys.size(); ++i) h.Key(UndoKey);
  ObserveInto(h, undone);
  h.Run();

  EXPECT_EQ(after.text, c.afterKeys);
  EXPECT_EQ(undone.text, before.text);
  EXPECT_EQ(undone.cursor, before.cursor);
  EXPECT_FALSE(undone.modified);
}

INSTANTIATE_TEST_SUITE_P(
    Held, UndoHeldKey,
    ::testing::Values(HeldCase{"Ctrl Y", {CtrlY, CtrlY, CtrlY}, {"L001", "L005", "L006"}},
                      HeldCase{"Ctrl N", {CtrlN, CtrlN, CtrlN},
                               {"L001", "L0", "", "", "02", "L003", "L004", "L005", "L006"}}),
    ByCaseName{});

// An edit the editor refuses (a line would grow beyond 255 characters)
// changes nothing and leaves no step: ^U takes back the change before it.
struct RefusedCase {
  const char* name;
  Lines text;
  Keys refused;  // from the start of the text
};
void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

class UndoAfterRefusal : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(UndoAfterRefusal, LeavesNoStep) {
  const RefusedCase& c = GetParam();
  Lines text = c.text;
  text.push_back("last");
  EditorHarness h(FileOf(text));
  EditorView loaded, changed, refused, undone;
  int bellsRefused = 0, bellsUndone = 0, bellsEnd = 0;
  Feed(h, Go({static_cast<std::int32_t>(text.size()), 1}));
  ObserveInto(h, loaded);
  Feed(h, Typed("Q"));
  ObserveInto(h, changed);
  Feed(h, Join({{CtrlQ, 'R'}, c.refused}));
  ObserveInto(h, refused);
  CountBellsInto(h, bellsRefused);
  h.Key(UndoKey);
  ObserveInto(h, undone);
  CountBellsInto(h, bellsUndone);
  h.Key(UndoKey);
  CountBellsInto(h, bellsEnd);
  h.Key(Esc);
  const int code = h.Run();

  EXPECT_EQ(refused.text, changed.text) << "the edit must be refused";
  EXPECT_EQ(bellsRefused, 1);
  EXPECT_EQ(undone.text, loaded.text) << "^U takes back the Q";
  EXPECT_EQ(undone.cursor, loaded.cursor);
  EXPECT_FALSE(undone.modified);
  EXPECT_EQ(bellsUndone, 1);
  EXPECT_EQ(bellsEnd, 2) << "nothing more to take back";
  EXPECT_EQ(code, 0);
}

// Keys that change nothing leave no step and the text unchanged: ^U rings
// the bell, and leaving does not ask.
struct NoChangeCase {
  const char* name;
  std::string file;
  Keys keys;
};
void PrintTo(const NoChangeCase& c, std::ostream* out) { *out << c.name; }

class UndoNoChange : public ::testing::TestWithParam<NoChangeCase> {};

TEST_P(UndoNoChange, LeavesNoStep) {
  const NoChangeCase& c = GetParam();
  EditorHarness h(c.file);
  EditorView loaded, after;
  int bellsBefore = 0, bellsAfter = 0;
  ObserveInto(h, loaded);
  Feed(h, c.keys);
  ObserveInto(h, after);
  CountBellsInto(h, bellsBefore);
  h.Key(UndoKey);
  CountBellsInto(h, bellsAfter);
  h.Key(Esc);
  const int code = h.Run();

  EXPECT_EQ(after.text, loaded.text);
  EXPECT_FALSE(after.modified);
  EXPECT_EQ(bellsAfter, bellsBefore + 1) << "nothing to take back";
  EXPECT_EQ(code, 0) << "an unchanged text ends without asking";
}

const std::string DosText = "ab\r\ncd";
const std::string UnixText = "ab\ncd\n";

INSTANTIATE_TEST_SUITE_P(
    Keys, UndoNoChange,
    ::testing::Values(
        NoChangeCase{"DOS Del beyond the last line", DosText, {Down, End, Right, Del}},
        NoChangeCase{"DOS Del at the end of the last line", DosText, {Down, End, Del}},
        NoChangeCase{"DOS Ctrl T beyond the last line", DosText, {Down, End, Right, CtrlT}},
        NoChangeCase{"Unix Ctrl Q Y beyond the end", UnixText, {End, Right, CtrlQ, 'Y'}},
        NoChangeCase{"Unix Ctrl Q L on an unchanged line", UnixText, {Right, CtrlQ, 'L'}},
        NoChangeCase{"Unix Backspace at the start", UnixText, {Backspace}},
        NoChangeCase{"Unix Backspace beyond the end", UnixText, {End, Right, Right, Backspace}},
        NoChangeCase{"Unix Enter overwriting on the last line", UnixText, {Down, Ins, Enter}},
        NoChangeCase{"Unix Ctrl K Y without a block", UnixText, {CtrlK, 'B', CtrlK, 'Y', Ctrl('U')}},
        NoChangeCase{"Unix replace not found", UnixText,
                     Join({ReplaceKeys("zz", "y", "g"), {Esc}})}),
    ByCaseName{});

// A key that stores the working line while the cursor stays on it (a
// scroll, a repaint, a jump within the line's window) changes nothing: a
// blank typed at the end of the line goes, but the typing before it is
// still the last step.
struct StoreCase {
  const char* name;
  Keys keys;
};
void PrintTo(const StoreCase& c, std::ostream* out) { *out << c.name; }

class UndoAfterStore : public ::testing::TestWithParam<StoreCase> {};

TEST_P(UndoAfterStore, TakesBackTheTyping) {
  for (const char* typed : {"x ", "  "}) {
    EditorHarness h("ab");
    EditorView loaded, undone;
    ObserveInto(h, loaded);
    Feed(h, Join({{End}, Typed(typed), GetParam().keys, {UndoKey}}));
    ObserveInto(h, undone);
    h.Run();

    EXPECT_EQ(undone.text, loaded.text) << "typed \"" << typed << "\"";
    EXPECT_EQ(undone.cursor, (Pos{1, 3})) << "typed \"" << typed << "\"";
    EXPECT_FALSE(undone.modified) << "typed \"" << typed << "\"";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, UndoAfterStore,
    ::testing::Values(StoreCase{"Ctrl W", {Ctrl('W')}}, StoreCase{"Ctrl Z", {Ctrl('Z')}},
                      StoreCase{"PgDn", {PgDn}}, StoreCase{"Ctrl K H", {CtrlK, 'H'}},
                      StoreCase{"Ctrl K N", {CtrlK, 'N'}}, StoreCase{"Ctrl K T", {CtrlK, 'T'}},
                      StoreCase{"Ctrl Q E", {CtrlQ, 'E'}}, StoreCase{"Ctrl Q C", {CtrlQ, 'C'}},
                      StoreCase{"find not found", Join({{CtrlQ, 'F'}, Typed("a"), {Enter, Enter, Esc}})},
                      StoreCase{"find backwards", Join({{CtrlQ, 'F'}, Typed("a"), {Enter, 'b', Enter}})},
                      StoreCase{"Left", {Left}}, StoreCase{"Ctrl Q D", {CtrlQ, 'D'}}),
    ByCaseName{});

// Deleting only blanks at the end of the working line, which storing the
// line drops anyway, changes nothing: ^U takes back the typing before it.
struct BlankDeleteCase {
  const char* name;
  std::string file;
  Keys keys;  // from the start of the text
  Pos typedAt;
};
void PrintTo(const BlankDeleteCase& c, std::ostream* out) { *out << c.name; }

class UndoAfterBlankDelete : public ::testing::TestWithParam<BlankDeleteCase> {};

TEST_P(UndoAfterBlankDelete, TakesBackTheTyping) {
  const BlankDeleteCase& c = GetParam();
  EditorHarness h(c.file);
  EditorView loaded, undone;
  ObserveInto(h, loaded);
  Feed(h, Join({c.keys, {UndoKey}}));
  ObserveInto(h, undone);
  h.Run();

  EXPECT_EQ(undone.text, loaded.text);
  EXPECT_EQ(undone.cursor, c.typedAt);
  EXPECT_FALSE(undone.modified);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, UndoAfterBlankDelete,
    ::testing::Values(
        BlankDeleteCase{"DOS Del", "ab", {End, 'x', ' ', Left, Del}, {1, 3}},
        BlankDeleteCase{"Unix Del", "ab\n", {End, 'x', ' ', Left, Del}, {1, 3}},
        BlankDeleteCase{"new file Del", "", {'b', ' ', Left, Del}, {1, 1}},
        BlankDeleteCase{"DOS Ctrl T", "ab", {End, 'x', ' ', ' ', Left, Left, CtrlT}, {1, 3}},
        BlankDeleteCase{"Unix Ctrl T", "ab\n", {End, 'x', ' ', ' ', Left, Left, CtrlT}, {1, 3}},
        BlankDeleteCase{"DOS Ctrl Q Y", "ab", {End, 'x', ' ', ' ', Left, Left, CtrlQ, 'Y'}, {1, 3}}),
    ByCaseName{});

const std::string A200(200, 'a');
const std::string A255(255, 'a');

INSTANTIATE_TEST_SUITE_P(
    Refusals, UndoAfterRefusal,
    ::testing::Values(
        RefusedCase{"insert into a full line", {A255}, {'y'}},
        RefusedCase{"overwrite in a full line", {A255}, {Ins, 'y', Ins}},
        RefusedCase{"type at column 255", {"abc"}, Join({Repeat(Right, 260), {'x'}})},
        RefusedCase{"type at column 256", {A255, "b"}, {CtrlRight, 'x'}},
        RefusedCase{"Backspace join to 255", {A200, std::string(55, 'b')}, {Down, Backspace}},
        RefusedCase{"Del join to 255", {A200, std::string(54, 'b')}, {End, Del}},
        RefusedCase{"Ctrl T join to 255", {A200, std::string(55, 'b')}, {End, CtrlT}}),
    ByCaseName{});

}  // namespace

namespace {

// A paste of `lines` lines of about 60 characters, told apart by `n`.
std::string PastedLines(int n, int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) {
    text += "paste " + std::to_string(n) + " line " + std::to_string(i) +
            ": the quick brown fox jumps over the lazy dog\n";
  }
  return text;
}

// The history shares the text's memory. Pasting and deleting far more text
// than the heap holds costs only the oldest steps: the text stays whole,
// the newest steps can be taken back and done again, the memory warning
// does not come up, and ^U rings the bell where the kept history ends.
TEST(UndoMemory, OldestStepsGoWhenTheHeapIsShort) {
  constexpr int Cycles = 40;
  constexpr int PasteLines = 300;  // about 20 KB a paste: 800 KB in all
  EditorHarness::Options options;
  options.heapBudget = 300'000;
  EditorHarness h(FileOf(T), true, options);
  EditorView end, lastUndone, secondUndone, oldest, redone;
  int bellsBefore = 0, bellsAfter = 0;
  Feed(h, Go({2, 1}));
  for (int n = 0; n < Cycles; ++n) {
    h.Pause().Paste(PastedLines(n, PasteLines));
    // The paste is the block: ^K Y takes it out again.
    Feed(h, {PauseKey, CtrlK, 'Y'});
  }
  ObserveInto(h, end);
  CountBellsInto(h, bellsBefore);
  h.Key(UndoKey);
  ObserveInto(h, lastUndone);
  h.Key(UndoKey);
  ObserveInto(h, secondUndone);
  constexpr int Presses = 2 * Cycles + 10;
  for (int i = 2; i < Presses; ++i) h.Pause().Key(UndoKey);
  ObserveInto(h, oldest);
  CountBellsInto(h, bellsAfter);
  for (int i = 0; i < Presses; ++i) h.Pause().Key(RedoKey);
  ObserveInto(h, redone);
  h.Run();

  EXPECT_EQ(end.text, T) << "the text must be whole";
  EXPECT_EQ(end.window.find("SpeicherVoll!"), std::string::npos);
  Lines withPaste = T;
  const Lines pasted = [] {
    Lines lines;
    std::string all = PastedLines(Cycles - 1, PasteLines);
    for (std::size_t at = 0; at < all.size();) {
      const std::size_t eol = all.find('\n', at);
      lines.push_back(all.substr(at, eol - at));
      at = eol + 1;
    }
    return lines;
  }();
  withPaste.insert(withPaste.begin() + 1, pasted.begin(), pasted.end());
  EXPECT_EQ(lastUndone.text, withPaste) << "^U brings back the last block deleted";
  EXPECT_EQ(secondUndone.text, T) << "and then takes back its paste";
  const int undone = Presses - (bellsAfter - bellsBefore);
  EXPECT_GE(undone, 2);
  EXPECT_LT(undone, 2 * Cycles) << "800 KB of steps cannot all stay in a 300 KB heap";
  // Back at the oldest step kept: before a paste, or before the ^K Y of one.
  const bool beforePaste = oldest.text == T;
  const bool beforeDelete = oldest.text.size() == T.size() + PasteLines &&
                            oldest.text.front() == T.front() &&
                            Lines(oldest.text.end() - 3, oldest.text.end()) == Lines(T.begin() + 1, T.end());
  EXPECT_TRUE(beforePaste || beforeDelete) << ::testing::PrintToString(oldest);
  EXPECT_EQ(redone.text, T);
  EXPECT_EQ(redone.window.find("SpeicherVoll!"), std::string::npos);
}

}  // namespace
