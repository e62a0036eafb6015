// The status-row answers: which first key recalls, replaces or abandons the
// previous answer, the 32-character limit, Backspace, the echo; and the
// options prompt that turns an answer into the search options.
#include "engine/prompt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/headless.h"
#include "console/keyboard.h"
#include "editor_machine.h"
#include "engine/editstate.h"
#include "engine/render.h"
#include "test_script.h"

namespace {

using namespace pc::keys;

constexpr int AnswerCol = 9;  // just after "Suchen: "

class PromptTest : public ::testing::Test {
 protected:
  // The prompt text leaves the cursor in column 9, and that is where the tests expect the echo,
  // since ReadAnswer is given no column. The status colour is set before anything is written, so
  // the prompt row is in it from the start.
  void SetUp() override {
    machine_ = &StartEditorMachine();
    UseStatusColor(session_);
    MoveCursor(1, 1);
    ConsoleWrite("Suchen: ");
    ClearToLineEnd();
  }
  void TearDown() override { pc::StopMachine(); }

  // All keys are queued before the prompt is called and none arrive while it runs, so a script
  // must itself contain what ends the prompt.
  void Press(const Keys& keys) {
    for (std::uint16_t key : keys) machine_->Key(key);
  }
  // Keys typed but not read by the prompt.
  std::string Leftover() {
    // Both sources are drained, the queue of the key reader and the keys still waiting at the
    // keyboard. The call consumes what it returns, and the cast keeps only the low byte of each
    // 16-bit key.
    std::string keys;
    while (!QueuedKeys().empty() || KeyWaiting()) keys.push_back(static_cast<char>(NextKey()));
    return keys;
  }
  // Columns count from 1 as on the screen, string positions from 0.
  std::string RowFrom(int col, int width) {
    return pc::ScreenRowText(1).substr(static_cast<std::size_t>(col - 1),
                                       static_cast<std::size_t>(width));
  }

  // Must stay declared before s_, which is constructed from it.
  Session session_;
  EditState s_{session_};
  pc::HeadlessBackend* machine_ = nullptr;
};

struct AnswerCase {
  const char* name;
  std::string previous;
  Keys keys;
  std::string answer;
  std::string echo;  // what row 1 shows from the answer column on
  std::string leftover;
};

void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.name; }

// WithParamInterface adds only the parameter: PromptTest already brings the testing::Test base,
// and TestWithParam would bring a second one.
class AnswerTable : public PromptTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(AnswerTable, ReadsAnswer) {
  const AnswerCase& c = GetParam();
  // The argument works both ways: it goes in as the previous answer, which Ctrl-R can recall, and
  // comes back as the new one.
  ShortString answer(c.previous);
  Press(c.keys);
  ReadAnswer(s_, answer);
  EXPECT_EQ(answer.Str(), c.answer);
  std::string echo = c.echo;
  // The blanks matter: 40 columns reach past the 32-character limit, so a character left behind by
  // Backspace or echoed beyond the limit fails the comparison.
  echo.resize(40, ' ');
  EXPECT_EQ(RowFrom(AnswerCol, 40), echo);
  EXPECT_EQ(Leftover(), c.leftover);
}

const std::string Full(32, 'q');

// The full-length cases differ in when the prompt ends. Typing the 32nd character ends it at once,
// so "Z" stays unread. Recalling 32 characters does not: one more key is read, and 'x' ends the
// prompt without being added, while Backspace shortens the answer to 31 and 'y' fills it again. F1
// arrives as a zero and then its scan code 59, the semicolon; that expected string needs its
// explicit length because a plain literal would end at the zero.
INSTANTIATE_TEST_SUITE_P(
    Prompt, AnswerTable,
    ::testing::Values(
        AnswerCase{"EnterFirstEmpties", "old", {Enter, 'x'}, "", "", "x"},
        AnswerCase{"BackspaceFirstEmpties", "old", {Backspace}, "", "", ""},
        AnswerCase{"DelFirstEmpties", "old", {Del}, "", "", ""},
        AnswerCase{"CtrlGFirstEmpties", "old", {Ctrl('G')}, "", "", ""},
        AnswerCase{"CtrlJFirstEmpties", "old", {Ctrl('J')}, "", "", ""},
        AnswerCase{"CtrlZFirstEmpties", "old", {Ctrl('Z')}, "", "", ""},
        AnswerCase{"RecallKeepsPrevious", "old", {Ctrl('R'), Enter}, "old", "old", ""},
        AnswerCase{"RecallThenBackspace", "old", {Ctrl('R'), Backspace, Enter}, "ol", "ol", ""},
        AnswerCase{"RecallThenMore", "old",
                   Join({Typed("\x12"
                               "er"),
                         {Enter}}),
                   "older", "older", ""},
        AnswerCase{"FirstKeyReplaces", "old", Join({Typed("new"), {Enter}}), "new", "new", ""},
        AnswerCase{"EscFirstIsTaken", "", {Esc, 'x', Esc, Enter}, "\x1bx", "\x1bx", ""},
        AnswerCase{"ControlFirstIsTaken",
                   "old",
                   {Ctrl('A'), 'b', Enter},
                   "\x01"
                   "b",
                   "\x01"
                   "b",
                   ""},
        AnswerCase{"UntranslatedKeyGivesZeroFirst",
                   "",
                   {F1, Enter},
                   std::string("\0;", 2),
                   std::string("\0;", 2),
                   ""},
        AnswerCase{
            "LaterControlKeysIgnored", "", {'a', Ctrl('A'), Tab, 'b', Enter}, "ab", "ab", ""},
        AnswerCase{"BackspaceOnEmptyWritesNothing",
                   "",
                   {'a', Backspace, Backspace, 'b', Enter},
                   "b",
                   "b",
                   ""},
        AnswerCase{"ThirtyTwoEndWithoutEnter", "", Typed(Full + "Z"), Full, Full, "Z"},
        AnswerCase{"RecallFullThenKeyEnds", Full, {Ctrl('R'), 'x', 'Z'}, Full, Full, "Z"},
        AnswerCase{"RecallFullThenBackspaceGoesOn",
                   Full,
                   {Ctrl('R'), Backspace, 'y', 'Z'},
                   std::string(31, 'q') + "y",
                   std::string(31, 'q') + "y",
                   "Z"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PromptTest, EchoIsInTheStatusAttribute) {
  ShortString answer;
  Press(Join({Typed("ab"), {Enter}}));
  ReadAnswer(s_, answer);
  EXPECT_EQ(pc::ScreenAttr(AnswerCol, 1), session_.Colors.Status);
  EXPECT_EQ(pc::ScreenAttr(AnswerCol + 1, 1), session_.Colors.Status);
}

// Keys behind the Enter must stay queued for whoever reads next.
TEST_F(PromptTest, AnswerEndsAtTheFirstEnter) {
  ShortString answer;
  Press(Join({Typed("ab"), {Enter}, Typed("cd")}));
  ReadAnswer(s_, answer);
  EXPECT_EQ(answer.Str(), "ab");
  EXPECT_EQ(Leftover(), "cd");
}

struct OptionCase {
  const char* name;
  std::string previous;  // OptionText before the prompt
  Keys keys;
  std::string flags;  // letters of the flags set, in the order U W B G N
};

void PrintTo(const OptionCase& c, std::ostream* out) { *out << c.name; }

class OptionTable : public PromptTest, public ::testing::WithParamInterface<OptionCase> {};

// The order is fixed, so expected flags do not depend on the typing order: "nGbWu" gives "UWBGN".
std::string FlagLetters(const SearchOptionSet& o) {
  std::string letters;
  if (o.IgnoreCase) letters += 'U';
  if (o.WholeWords) letters += 'W';
  if (o.Backwards) letters += 'B';
  if (o.Global) letters += 'G';
  if (o.NoAsk) letters += 'N';
  return letters;
}

TEST_P(OptionTable, SetsFlags) {
  const OptionCase& c = GetParam();
  session_.OptionText.Assign(c.previous);
  // With "gu" as the previous answer and only Enter pressed, code that merely added flags would
  // leave "UWBGN" instead of none.
  session_.SearchOptions = SearchOptionSet{true, true, true, true, true};  // every flag must be recomputed
  Press(c.keys);
  ReadOptions(s_);
  EXPECT_EQ(FlagLetters(session_.SearchOptions), c.flags);
  std::string prompt = "Options: ";
  // ReadOptions writes its own prompt from column 1, over the "Suchen: " that SetUp put there.
  EXPECT_EQ(RowFrom(1, 9), prompt);
  EXPECT_EQ(pc::ScreenAttr(1, 1), session_.Colors.Status);
}

// Letters count in either case and anything else is passed over: "x 1,n-b" leaves n and b, hence
// "BN".
INSTANTIATE_TEST_SUITE_P(
    Prompt, OptionTable,
    ::testing::Values(OptionCase{"GlobalAndIgnoreCase", "", Typed("gu\r"), "UG"},
                      OptionCase{"UpperCaseLetters", "", Typed("WB\r"), "WB"},
                      OptionCase{"AllFive", "", Typed("nGbWu\r"), "UWBGN"},
                      OptionCase{"OtherCharactersSkipped", "", Typed("x 1,n-b\r"), "BN"},
                      OptionCase{"UnknownLetterOnly", "", Typed("x\r"), ""},
                      OptionCase{"TwiceSetsOnce", "", Typed("gg\r"), "G"},
                      OptionCase{"EmptyClearsAll", "gu", {Enter}, ""},
                      OptionCase{"RecallRepeatsPrevious", "wb", {Ctrl('R'), Enter}, "WB"}),
    [](const auto& info) { return std::string(info.param.name); });

// The second call starts with "bw" stored; Enter as its first key empties the answer, and the
// stored text with it, so there is nothing left to recall.
TEST_F(PromptTest, OptionAnswerIsKeptForRecall) {
  Press(Typed("bw\r"));
  ReadOptions(s_);
  EXPECT_EQ(session_.OptionText.Str(), "bw");
  Press({Enter});
  ReadOptions(s_);
  EXPECT_EQ(session_.OptionText.Str(), "");
}

}  // namespace
