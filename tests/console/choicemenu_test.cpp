// The choice menu on the headless machine: grid layout, the walks of the
// cursor codes, first letters, the flags for leaving, and show only.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "console/choicemenu.h"
#include "console/console.h"
#include "console/headless.h"
#include "console/keyboard.h"
#include "console/platform.h"
#include "console/snapshot.h"

namespace {

using namespace pc::keys;

// The low byte, 0x20, is the character and the high byte is the scan code, as the PC BIOS delivers
// a key. The letter keys in the tables below are queued as bare characters with a high byte of 0.
constexpr std::uint16_t Space = 0x3920;

// Items as the menu reads them: a length byte and the characters, `size`
// bytes from one item to the next.
std::vector<std::uint8_t> MakeItems(std::initializer_list<std::string> texts, int size = 12) {
  std::vector<std::uint8_t> bytes;
  for (const std::string& t : texts) {
    std::vector<std::uint8_t> item(static_cast<std::size_t>(size), 0);
    item[0] = static_cast<std::uint8_t>(t.size());
    std::copy(t.begin(), t.end(), item.begin() + 1);
    bytes.insert(bytes.end(), item.begin(), item.end());
  }
  return bytes;
}

// These tables live as long as the program, so the walk cases can hold pointers to them.
const auto PromptItems = MakeItems({"YES", "NO", "CANCEL"});
// In two columns the rows are one/four, two/five and three alone. Right from "four" therefore goes
// on to "two" in the next row, while Right from "three" has nowhere to go. "two" and "three" share
// a first letter for the letter walks.
const auto FiveItems = MakeItems({"one", "two", "three", "four", "five"});
// Three columns need three rows, and the third column holds only item 7. Left from 3 looks for the
// end of the row above, finds no third cell there and lands on 5.
const auto SevenItems = MakeItems({"a1", "b2", "c3", "d4", "e5", "f6", "g7"});
// Items 1, 2 and 4 start with an A of either case, so from item 1 the letter steps to 2, then 4,
// then back to 1.
const auto FruitItems = MakeItems({"Apple", "Avocado", "Banana", "apricot"});
const auto SingleItem = MakeItems({"OK"});

class ChoiceMenuTest : public ::testing::Test {
 protected:
  // The machine has to run before the Init calls, because InitConsole reads the cursor position
  // and the attribute on the screen.
  void SetUp() override {
    machine_ = &pc::StartHeadless({});
    ConsoleAttr = 0x07;
    InitConsole();
    InitKeyboard();
    InitCursorShape();
    InitChoiceMenu();
  }
  // GoogleTest calls this even after a failed ASSERT in the test body, so the next test starts
  // with no machine left running.
  void TearDown() override { pc::StopMachine(); }

  // Queues the keys before the menu is called: ChoiceMenu reads them while it runs and returns
  // only when one of them ends it.
  void Keys(std::initializer_list<std::uint16_t> keys) {
    for (std::uint16_t k : keys) machine_->Key(k);
  }

  // Refers to the machine that StartHeadless returned; the fixture does not own it and ends it
  // through StopMachine. GoogleTest builds a new fixture for each test, so SetUp sets it anew.
  pc::HeadlessBackend* machine_ = nullptr;
};

// --- The prompt's row of three ----------------------------------------------

TEST_F(ChoiceMenuTest, PromptRowLayoutAndAttributes) {
  // Window column 15 is screen column 11 + 15 - 1 = 25, and window row 4 is screen row 7 + 4 - 1 =
  // 10. The menu's position counts within this window.
  SetTextWindow(11, 7, 69, 11);
  // Differs from the 0x07 of the untouched screen, so that a blank written too far would show in
  // the attribute check behind the last field.
  ConsoleAttr = 0x4F;
  std::uint16_t choice = 1;
  ChoiceMenu(15, 4, 11, 3, 12, PromptItems.data(), 3, choice, true, 0x4F, 0x70, false);
  EXPECT_EQ(choice, 1);
  // Window columns 15, 26, 37 of row 4 are screen columns 25, 36, 47 of row 10.
  const std::string row = pc::ScreenRowText(10);
  // Each name is centred in its field of 11, with an odd blank going to the right: "NO" leaves
  // nine blanks, four before it and five after. The substr offsets count from 0, screen columns
  // from 1.
  EXPECT_EQ(row.substr(24, 11), "    YES    ");
  EXPECT_EQ(row.substr(35, 11), "    NO     ");
  EXPECT_EQ(row.substr(46, 11), "  CANCEL   ");
  for (int x = 25; x <= 35; ++x) EXPECT_EQ(pc::ScreenAttr(x, 10), 0x70) << x;
  for (int x = 36; x <= 57; ++x) EXPECT_EQ(pc::ScreenAttr(x, 10), 0x4F) << x;
  EXPECT_EQ(pc::ScreenAttr(58, 10), 0x07);  // nothing written past the last field
  // The cursor rests at the start of the chosen field, not on the first letter of the centred
  // name.
  EXPECT_EQ(ConsoleX(), 15);
  EXPECT_EQ(ConsoleY(), 4);
}

// One run of the menu: the choice it starts with, the keys it reads and the choice it leaves. The
// low byte of the result is the item; 0x100 is added for leaving backwards, 0x200 for leaving
// forwards and 0x8000 for the question mark. Up on item 2 of the prompt thus gives 0x102, and a
// plain 0 means the menu was abandoned.
struct WalkCase {
  const char* name;
  const std::vector<std::uint8_t>* items;
  int count;
  int columns;
  std::uint16_t start;
  // Must be exactly the keys the menu consumes: with one too few the menu reads from an empty
  // script, which throws, and one too many fails the ScriptDone check.
  std::vector<std::uint16_t> keys;
  std::uint16_t result;
};

// GoogleTest finds this by argument-dependent lookup and prints the case by its name instead of
// its raw bytes.
void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from ChoiceMenuTest.
class ChoiceMenuWalkTest : public ChoiceMenuTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(ChoiceMenuWalkTest, EndsWithExpectedChoice) {
  const WalkCase& c = GetParam();
  for (std::uint16_t k : c.keys) machine_->Key(k);
  // A copy, because the menu writes its result into the variable it is given and the case itself
  // is const.
  std::uint16_t choice = c.start;
  ChoiceMenu(2, 2, 11, c.columns, 12, c.items->data(), c.count, choice, false, 0x4F, 0x70, false);
  EXPECT_EQ(choice, c.result) << std::hex << "got 0x" << choice << " want 0x" << c.result;
  // Catches a menu that returns the right choice too early, for example one that ends at the first
  // of two Space keys.
  EXPECT_TRUE(machine_->ScriptDone()) << "the menu ended before its last key";
}

// In one row of several items Left and Right stop at the ends while Space wraps round. Up and Down
// have no row to go to and leave with a flag, Esc is ignored, and a first letter ends the menu at
// once. A start of 0 or 7 lies outside 1 to 3 and becomes 1; of 0x8102 only the low byte, 2, is
// kept.
INSTANTIATE_TEST_SUITE_P(
    Prompt, ChoiceMenuWalkTest,
    ::testing::Values(
        WalkCase{"EnterTakesPreselected", &PromptItems, 3, 3, 1, {Enter}, 1},
        WalkCase{"EscIgnored", &PromptItems, 3, 3, 1, {Esc, Esc, Enter}, 1},
        WalkCase{"SpaceOnce", &PromptItems, 3, 3, 1, {Space, Enter}, 2},
        WalkCase{"SpaceTwice", &PromptItems, 3, 3, 1, {Space, Space, Enter}, 3},
        WalkCase{"SpaceWraps", &PromptItems, 3, 3, 1, {Space, Space, Space, Enter}, 1},
        WalkCase{"RightAtCancelStays", &PromptItems, 3, 3, 3, {Right, Enter}, 3},
        WalkCase{"LeftAtYesStays", &PromptItems, 3, 3, 1, {Left, Enter}, 1},
        WalkCase{"RightWalks", &PromptItems, 3, 3, 1, {Right, Right, Enter}, 3},
        WalkCase{"LeftWalks", &PromptItems, 3, 3, 3, {Left, Enter}, 2},
        WalkCase{"UpFlagsBack", &PromptItems, 3, 3, 2, {Up}, 0x102},
        WalkCase{"DownFlagsForward", &PromptItems, 3, 3, 3, {Down}, 0x203},
        WalkCase{"QuestionFlagsHelp", &PromptItems, 3, 3, 1, {'?'}, 0x8001},
        WalkCase{"SmallY", &PromptItems, 3, 3, 3, {'y'}, 1},
        WalkCase{"CapitalY", &PromptItems, 3, 3, 3, {'Y'}, 1},
        WalkCase{"SmallN", &PromptItems, 3, 3, 1, {'n'}, 2},
        WalkCase{"CapitalN", &PromptItems, 3, 3, 1, {'N'}, 2},
        WalkCase{"SmallC", &PromptItems, 3, 3, 1, {'c'}, 3},
        WalkCase{"CapitalC", &PromptItems, 3, 3, 1, {'C'}, 3},
        WalkCase{"LetterOfCurrentItemEnds", &PromptItems, 3, 3, 2, {'n'}, 2},
        WalkCase{"LetterWithoutItemIgnored", &PromptItems, 3, 3, 1, {'x', Space, Enter}, 2},
        WalkCase{"UntranslatedKeyIgnored", &PromptItems, 3, 3, 1, {F1, Enter}, 1},
        WalkCase{"HomeArrivesAsTwoCodes", &PromptItems, 3, 3, 2, {Home, Enter}, 1},
        WalkCase{"PgUpFirst", &PromptItems, 3, 3, 3, {PgUp, Enter}, 1},
        WalkCase{"PgDnLast", &PromptItems, 3, 3, 1, {PgDn, Enter}, 3},
        WalkCase{"ChoiceZeroStartsAtOne", &PromptItems, 3, 3, 0, {Enter}, 1},
        WalkCase{"ChoiceAboveCountStartsAtOne", &PromptItems, 3, 3, 7, {Enter}, 1},
        WalkCase{"FlagsInHighByteDropped", &PromptItems, 3, 3, 0x8102, {Enter}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// With one item there is nowhere to walk, so all four arrows leave, Up and Left backwards, Down
// and Right forwards. Esc abandons here, although it is ignored in a row of several items.
INSTANTIATE_TEST_SUITE_P(
    SingleItem, ChoiceMenuWalkTest,
    ::testing::Values(WalkCase{"EscAbandons", &SingleItem, 1, 1, 1, {Esc}, 0},
                      WalkCase{"UpBack", &SingleItem, 1, 1, 1, {Up}, 0x101},
                      WalkCase{"LeftBack", &SingleItem, 1, 1, 1, {Left}, 0x101},
                      WalkCase{"DownForward", &SingleItem, 1, 1, 1, {Down}, 0x201},
                      WalkCase{"RightForward", &SingleItem, 1, 1, 1, {Right}, 0x201}),
    [](const auto& info) { return std::string(info.param.name); });

// Five items, two columns: three rows; items 1-3 in the first column.
INSTANTIATE_TEST_SUITE_P(
    FiveInTwoColumns, ChoiceMenuWalkTest,
    ::testing::Values(WalkCase{"RightFrom1", &FiveItems, 5, 2, 1, {Right, Enter}, 4},
                      WalkCase{"RightFrom4", &FiveItems, 5, 2, 4, {Right, Enter}, 2},
                      WalkCase{"RightFrom5", &FiveItems, 5, 2, 5, {Right, Enter}, 3},
                      WalkCase{"RightFrom2", &FiveItems, 5, 2, 2, {Right, Enter}, 5},
                      WalkCase{"RightFrom3Stays", &FiveItems, 5, 2, 3, {Right, Enter}, 3},
                      WalkCase{"LeftFrom1Stays", &FiveItems, 5, 2, 1, {Left, Enter}, 1},
                      WalkCase{"LeftFrom2", &FiveItems, 5, 2, 2, {Left, Enter}, 4},
                      WalkCase{"LeftFrom3", &FiveItems, 5, 2, 3, {Left, Enter}, 5},
                      WalkCase{"LeftFrom4", &FiveItems, 5, 2, 4, {Left, Enter}, 1},
                      WalkCase{"LeftFrom5", &FiveItems, 5, 2, 5, {Left, Enter}, 2},
                      WalkCase{"DownRunsDownColumns", &FiveItems, 5, 2, 3, {Down, Enter}, 4},
                      WalkCase{"DownAtLastStays", &FiveItems, 5, 2, 5, {Down, Enter}, 5},
                      WalkCase{"UpRunsBack", &FiveItems, 5, 2, 4, {Up, Enter}, 3},
                      WalkCase{"UpAtFirstStays", &FiveItems, 5, 2, 1, {Up, Enter}, 1},
                      WalkCase{"EscAbandons", &FiveItems, 5, 2, 3, {Esc}, 0},
                      WalkCase{"SpaceWraps", &FiveItems, 5, 2, 5, {Space, Enter}, 1},
                      WalkCase{"LetterDoesNotEnd", &FiveItems, 5, 2, 1, {'t', Enter}, 2},
                      WalkCase{"LetterSteps", &FiveItems, 5, 2, 1, {'t', 't', Enter}, 3},
                      WalkCase{"LetterWraps", &FiveItems, 5, 2, 4, {'t', Enter}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// Seven items, three columns: rows 1,4,7 / 2,5 / 3,6.
INSTANTIATE_TEST_SUITE_P(
    SevenInThreeColumns, ChoiceMenuWalkTest,
    ::testing::Values(WalkCase{"RightFrom4", &SevenItems, 7, 3, 4, {Right, Enter}, 7},
                      WalkCase{"RightFrom5ToNextRow", &SevenItems, 7, 3, 5, {Right, Enter}, 3},
                      WalkCase{"RightFrom7ToNextRow", &SevenItems, 7, 3, 7, {Right, Enter}, 2},
                      WalkCase{"RightFrom6Stays", &SevenItems, 7, 3, 6, {Right, Enter}, 6},
                      WalkCase{"LeftFrom2", &SevenItems, 7, 3, 2, {Left, Enter}, 7},
                      WalkCase{"LeftFrom3SkipsMissingCell", &SevenItems, 7, 3, 3, {Left, Enter}, 5}),
    [](const auto& info) { return std::string(info.param.name); });

// One column turns the row's rules round: Up and Down are for walking, and Left and Right leave
// with a flag. A first letter only moves the highlight, so these cases need Enter to end.
INSTANTIATE_TEST_SUITE_P(
    SingleColumn, ChoiceMenuWalkTest,
    ::testing::Values(WalkCase{"LeftBack", &FruitItems, 4, 1, 3, {Left}, 0x103},
                      WalkCase{"RightForward", &FruitItems, 4, 1, 2, {Right}, 0x202},
                      WalkCase{"DownWalks", &FruitItems, 4, 1, 1, {Down, Down, Enter}, 3},
                      WalkCase{"EscAbandons", &FruitItems, 4, 1, 2, {Esc}, 0},
                      WalkCase{"LetterStepsThroughMatches", &FruitItems, 4, 1, 1, {'a', Enter}, 2},
                      WalkCase{"LetterStepsAgain", &FruitItems, 4, 1, 1, {'a', 'a', Enter}, 4},
                      WalkCase{"LetterComesRound", &FruitItems, 4, 1, 1, {'A', 'A', 'A', Enter}, 1},
                      WalkCase{"LetterCaseFolded", &FruitItems, 4, 1, 1, {'b', Enter}, 3},
                      WalkCase{"QuestionMark", &FruitItems, 4, 1, 4, {'?'}, 0x8004}),
    [](const auto& info) { return std::string(info.param.name); });

// The same row ignores Esc by default, as the EscIgnored case shows. No key follows the Esc here,
// so a menu that ignored it would run into the empty script.
TEST_F(ChoiceMenuTest, MenuEscapeLetsEscAbandonOneRow) {
  Keys({Esc});
  std::uint16_t choice = 2;
  ChoiceMenu(1, 1, 11, 3, 12, PromptItems.data(), 3, choice, false, 0x4F, 0x70, false,
             {.MenuEscape = true});
  EXPECT_EQ(choice, 0);
  // Pins the default that the other calls in these tests rely on when they pass no options.
  EXPECT_FALSE(ChoiceMenuOptions{}.MenuEscape);
}

TEST_F(ChoiceMenuTest, HighlightFollowsChoice) {
  Keys({Space, Enter});
  std::uint16_t choice = 1;
  ChoiceMenu(1, 1, 11, 3, 12, PromptItems.data(), 3, choice, false, 0x4F, 0x70, false);
  ASSERT_EQ(choice, 2);
  // The fields cover columns 1 to 11, 12 to 22 and 23 to 33. Checking both edges of the second one
  // and its neighbours shows that the old highlight was taken back and the new one fills its field
  // exactly.
  EXPECT_EQ(pc::ScreenAttr(1, 1), 0x4F);
  EXPECT_EQ(pc::ScreenAttr(12, 1), 0x70);
  EXPECT_EQ(pc::ScreenAttr(22, 1), 0x70);
  EXPECT_EQ(pc::ScreenAttr(23, 1), 0x4F);
  EXPECT_EQ(ConsoleX(), 12);
  EXPECT_EQ(ConsoleY(), 1);
}

// The letter ends the menu without Enter, yet the screen must already show the new choice. Column
// 5 lies in the first field and column 25 in the third, which starts at 23.
TEST_F(ChoiceMenuTest, FirstLetterMovesHighlightBeforeEnding) {
  Keys({'c'});
  std::uint16_t choice = 1;
  ChoiceMenu(1, 1, 11, 3, 12, PromptItems.data(), 3, choice, false, 0x4F, 0x70, false);
  ASSERT_EQ(choice, 3);
  EXPECT_EQ(pc::ScreenAttr(5, 1), 0x4F);
  EXPECT_EQ(pc::ScreenAttr(25, 1), 0x70);
  EXPECT_EQ(ConsoleX(), 23);
}

TEST_F(ChoiceMenuTest, ShowOnlyDrawsAndReturnsWithoutKeys) {
  // An empty script: reading a key would throw ScriptExhausted.
  std::uint16_t choice = 0x8105;
  ChoiceMenu(1, 1, 11, 3, 12, PromptItems.data(), 3, choice, true, 0x4F, 0x70, false);
  EXPECT_EQ(choice, 1);
  EXPECT_EQ(pc::ScreenRowText(1).substr(0, 33), "    YES        NO       CANCEL   ");
  // Here the low byte, 3, is valid and stays; only the flag 0x200 goes.
  choice = 0x0203;
  ChoiceMenu(1, 1, 11, 3, 12, PromptItems.data(), 3, choice, true, 0x4F, 0x70, false);
  EXPECT_EQ(choice, 3);
  EXPECT_EQ(pc::ScreenAttr(25, 1), 0x70);
}

TEST_F(ChoiceMenuTest, GridFillsColumnByColumnWithoutPadding) {
  std::uint16_t choice = 4;
  // Five items in two columns make three rows, so item 4 heads the second column at 3 + 10 = 13.
  ChoiceMenu(3, 2, 10, 2, 12, FiveItems.data(), 5, choice, true, 0x1F, 0x70, false);
  // Column 1 at window column 3 holds items 1-3 in rows 2-4; column 2 at 13.
  EXPECT_EQ(pc::ScreenRowText(2).substr(2, 14), "one       four");
  EXPECT_EQ(pc::ScreenRowText(3).substr(2, 14), "two       five");
  EXPECT_EQ(pc::ScreenRowText(4).substr(2, 6), "three ");
  EXPECT_EQ(pc::ScreenAttr(3, 2), 0x1F);
  // The highlight covers only the four letters of "four", columns 13 to 16, unlike the full-width
  // field of a single row.
  EXPECT_EQ(pc::ScreenAttr(13, 2), 0x70);
  EXPECT_EQ(pc::ScreenAttr(16, 2), 0x70);
  EXPECT_EQ(pc::ScreenAttr(17, 2), 0x07);  // no blanks around items off a single row
  EXPECT_EQ(ConsoleX(), 13);
  EXPECT_EQ(ConsoleY(), 2);
}

// The intensity is bit 0x08 of the attribute: 0x17 becomes 0x1F on a normal item and 0x70 becomes
// 0x78 on the highlighted one. Choice 2 puts both kinds on the screen.
TEST_F(ChoiceMenuTest, MarkFirstLettersInvertsIntensity) {
  std::uint16_t choice = 2;
  ChoiceMenu(1, 1, 10, 1, 12, FruitItems.data(), 4, choice, true, 0x17, 0x70, true);
  EXPECT_EQ(pc::ScreenAttr(1, 1), 0x1F);
  EXPECT_EQ(pc::ScreenAttr(2, 1), 0x17);
  EXPECT_EQ(pc::ScreenAttr(1, 2), 0x78);
  EXPECT_EQ(pc::ScreenAttr(2, 2), 0x70);
}

TEST_F(ChoiceMenuTest, LongItemPrintsAtMostFieldWidthPlusOne) {
  const auto items = MakeItems({"ABCDEFGH", "xy"});
  std::uint16_t choice = 1;
  // The fields are drawn from left to right. "xy" centred in four columns is " xy ", and its
  // leading blank lands on column 5.
  ChoiceMenu(1, 1, 4, 2, 12, items.data(), 2, choice, true, 0x1F, 0x70, false);
  // The second field starts at column 5 and overwrites the fifth character.
  EXPECT_EQ(pc::ScreenRowText(1).substr(0, 8), "ABCD xy ");
}

TEST_F(ChoiceMenuTest, LengthByteCannotReachPastItsItem) {
  auto items = MakeItems({"YES", "NO"}, 4);
  // The items are 4 bytes apart, so at most 3 characters belong to each. Taking the 200 at its
  // word would run through "NO" and past the end of the 8-byte vector.
  items[0] = 200;  // a corrupt length
  std::uint16_t choice = 2;
  ChoiceMenu(1, 1, 4, 2, 4, items.data(), 2, choice, true, 0x1F, 0x70, false);
  EXPECT_EQ(pc::ScreenRowText(1).substr(0, 8), "YES  NO ");
}

TEST_F(ChoiceMenuTest, CursorHiddenWhileRunningThenStartShapeAndAttrBack) {
  pc::VideoSetCursorShape(0, 7);  // a block cursor found at start
  // Called again because SetUp had it record the shape from before the block cursor was set.
  InitCursorShape();
  ConsoleAttr = 0x2A;
  pc::CursorState during;
  // Runs from the script while ChoiceMenu is still active, the only moment at which the hidden
  // cursor can be seen. It writes to `during` by reference, so that variable must outlive the
  // call.
  machine_->Call([&] { during = pc::VideoGetCursor(); });
  machine_->Pause();
  Keys({Enter});
  std::uint16_t choice = 1;
  ChoiceMenu(1, 1, 11, 3, 12, PromptItems.data(), 3, choice, false, 0x4F, 0x70, false);
  // A start line greater than the end line leaves no lines to draw, which is how the cursor is
  // hidden.
  EXPECT_EQ(during.startLine, 15);
  EXPECT_EQ(during.endLine, 0);
  const pc::CursorState after = pc::VideoGetCursor();
  EXPECT_EQ(after.startLine, 0);
  EXPECT_EQ(after.endLine, 7);
  EXPECT_EQ(ConsoleAttr, 0x2A);
}

TEST_F(ChoiceMenuTest, NoItemsReturnsAtOnce) {
  std::uint16_t choice = 1;
  // No key is queued yet, so this call must return without reading one; the Enter for the second
  // call is added only afterwards.
  ChoiceMenu(1, 1, 11, 3, 12, PromptItems.data(), 0, choice, false, 0x4F, 0x70, false);
  EXPECT_EQ(choice, 0);
  choice = 2;
  Keys({Enter});
  ChoiceMenu(1, 1, 11, 0, 12, PromptItems.data(), 3, choice, false, 0x4F, 0x70, false);
  EXPECT_EQ(choice, 2);  // no columns asked: one column
}

}  // namespace
