// Pasting through the whole editor: the text comes in as it was pasted
// (line ends, tabs, indentation, control codes), becomes the block, leaves
// the cursor after it, and is never taken as commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/headless.h"
#include "console/pastetext.h"
#include "harness.h"

namespace {

using pc::keys::Ctrl;
using pc::keys::Enter;
using pc::keys::Esc;
using pc::keys::F2;
using Lines = std::vector<std::string>;

std::string IndentedCode(int lines, std::string_view lineEnd) {
  std::string text;
  for (int i = 0; i < lines; ++i) {
    text += std::string(static_cast<std::size_t>(i % 4), '\t');
    text += (i % 3 == 0 ? "    if (x)" : "\tcall(") + std::to_string(i) + ");";
    text += lineEnd;
  }
  return text;
}

// `text` with its line ends made LF, as a new file is saved.
std::string WithLf(std::string text, std::string_view lineEnd) {
  std::string out;
  for (std::size_t at = 0;;) {
    const std::size_t end = text.find(lineEnd, at);
    if (end == std::string::npos) {
      out += text.substr(at);
      return out;
    }
    out += text.substr(at, end - at) + "\n";
    at = end + lineEnd.size();
  }
}

struct LineEndCase {
  const char* name;
  std::string lineEnd;
};

void PrintTo(const LineEndCase& c, std::ostream* out) { *out << c.name; }

class PasteLineEnds : public testing::TestWithParam<LineEndCase> {};

// Indentation does not grow and tabs stay tabs, whichever line end the
// terminal sends; the saved file (a new one: LF lines) is the pasted text.
TEST_P(PasteLineEnds, ComesInExactlyAsPasted) {
  const std::string pasted = IndentedCode(200, GetParam().lineEnd);
  EditorHarness h("");
  h.Paste(pasted).Key(F2);
  EXPECT_EQ(h.Run(), -1);
  EXPECT_EQ(h.FileBytes(), WithLf(pasted, GetParam().lineEnd));
  EXPECT_EQ(h.machine().bellCount, 0);
}

INSTANTIATE_TEST_SUITE_P(Ends, PasteLineEnds,
                         testing::Values(LineEndCase{"CrLf", "\r\n"}, LineEndCase{"Cr", "\r"},
                                         LineEndCase{"Lf", "\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Paste, GoesInAtTheCursorWithTheCursorAfterIt) {
  EditorHarness h("head tail\r\nnext");
  // Right five times: the cursor before "tail".
  for (int i = 0; i < 5; ++i) h.Key(pc::keys::Right);
  h.Paste("one\ntwo\n  three ").Text("X");
  EXPECT_EQ(h.Run(), -1);
  EXPECT_EQ(h.Lines(), (Lines{"head one", "two", "  three Xtail", "next"}));
}

TEST(Paste, IsTheMarkedBlockThatCtrlKYTakesBack) {
  EditorHarness h("before after");
  for (int i = 0; i < 7; ++i) h.Key(pc::keys::Right);
  h.Paste("pasted\r\nlines\r\n").Key(Ctrl('K')).Key('Y');
  EXPECT_EQ(h.Run(), -1);
  EXPECT_EQ(h.Lines(), (Lines{"before after"}));
}

TEST(Paste, EscAndControlKeysAreText) {
  EditorHarness h("");
  // ^K Y, ^Y, Esc, ^Q C and ^P: had any been a command, the text would be
  // cut or the run would end.
  h.Paste("a\x0bYb\x19" "c\x1b" "d\x11" "Ce\x10").Key(F2).Text("z");
  EXPECT_EQ(h.Run(), -1) << "the editor must still run";
  EXPECT_EQ(h.FileBytes(), "a\x0bYb\x19" "c\x1b" "d\x11" "Ce\x10\n");
  EXPECT_EQ(h.Lines(), (Lines{"a\x0bYb\x19" "c\x1b" "d\x11" "Ce\x10" "z"}));
}

TEST(Paste, NoAutomaticIndentationAndInOverwriteModeToo) {
  EditorHarness h("    indented");
  h.Key(pc::keys::End).Key(Ctrl('V')).Paste("\nfirst\n\tsecond");
  EXPECT_EQ(h.Run(), -1);
  EXPECT_EQ(h.Lines(), (Lines{"    indented", "first", "\tsecond"}));
}

TEST(Paste, LongLinesAreCutAsLoadingCutsThem) {
  const std::string line(600, 'x');
  EditorHarness h("");
  h.Paste("start\n" + line + "\nend");
  EXPECT_EQ(h.Run(), -1);
  EXPECT_EQ(h.Lines(), (Lines{"start", std::string(255, 'x'), std::string(255, 'x'),
                              std::string(90, 'x'), "end"}));
  EXPECT_EQ(h.machine().bellCount, 0);
}

TEST(Paste, Utf8IsConvertedAndWhatTheCodePageLacksIsDroppedWithOneBell) {
  EditorHarness h("");
  // ä ö ü ß and a box corner are in code page 437; the euro sign, an emoji,
  // a smiley (a control-range glyph), Ctrl-Z and a broken sequence are not.
  h.Paste("\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f\xe2\x94\x8c \xe2\x82\xac\xf0\x9f\x98\x80\xe2\x98\xba\x1a\xc3!");
  EXPECT_EQ(h.Run(), -1);
  EXPECT_EQ(h.Lines(), (Lines{"\x84\x94\x81\xe1\xda !"}));
  EXPECT_EQ(h.machine().bellCount, 1);
}

TEST(Paste, TooLargeForTheMemoryGuardIsRefusedWhole) {
  EditorHarness::Options options;
  options.heapBudget = 200'000;
  EditorHarness h("keep\r\nthis", true, options);
  h.Paste(IndentedCode(20'000, "\n"));
  EXPECT_EQ(h.Run(), -1);
  EXPECT_EQ(h.Lines(), (Lines{"keep", "this"}));
  EXPECT_EQ(h.machine().bellCount, 1);
  EXPECT_NE(h.Row(1).find("Not pasted: memory full"), std::string::npos) << h.Dump();
}

TEST(Paste, AnEmptyPasteChangesNothing) {
  EditorHarness h("text");
  h.Paste("").Key(Esc);
  EXPECT_EQ(h.Run(), 0) << "unchanged: Esc ends at once";
  EXPECT_EQ(h.machine().bellCount, 0);
}

TEST(PastedAnswer, IsTheFirstLineWithoutControlCodes) {
  bool dropped = false;
  EXPECT_EQ(PastedAnswer("find me\r\nnot this", false, dropped), "find me");
  EXPECT_FALSE(dropped);
  EXPECT_EQ(PastedAnswer("a\tb\x1b" "c\nd", false, dropped), "abc");
  EXPECT_TRUE(dropped);
}

}  // namespace

namespace {

struct PrefixCase {
  const char* name;
  std::uint16_t prefix;
};

void PrintTo(const PrefixCase& c, std::ostream* out) { *out << c.name; }

class PasteAfterAPrefix : public testing::TestWithParam<PrefixCase> {};

// A paste while ^K, ^Q or ^P waits for its second key ends the prefix and
// is text; the editing pass goes on.
TEST_P(PasteAfterAPrefix, EndsThePrefixAndIsText) {
  EditorHarness h("line");
  h.Key(GetParam().prefix).Paste("ab\x1b").Text("c");
  EXPECT_EQ(h.Run(), -1);
  EXPECT_EQ(h.Lines(), (Lines{"ab\x1b" "cline"}));
  EXPECT_EQ(h.Row(1).substr(0, 2), "  ") << h.Dump();
}

INSTANTIATE_TEST_SUITE_P(Prefixes, PasteAfterAPrefix,
                         testing::Values(PrefixCase{"CtrlK", Ctrl('K')},
                                         PrefixCase{"CtrlQ", Ctrl('Q')},
                                         PrefixCase{"CtrlP", Ctrl('P')}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PasteInAPrompt, FindTakesTheFirstLine) {
  EditorHarness h("one\r\ntwo needle\r\nthree");
  h.Key(Ctrl('Q')).Key('F').Paste("needle\nother lines").Key(Enter).Key(Enter).Text("X");
  EXPECT_EQ(h.Run(), -1);
  EXPECT_EQ(h.Lines(), (Lines{"one", "two needleX", "three"}));
}

TEST(PasteInAPrompt, BlockFileNameTakesTheFirstLine) {
  EditorHarness h("text");
  WriteFileBytes(h.Dir() / "part.txt", "inserted ");
  const std::filesystem::path saved = std::filesystem::current_path();
  std::filesystem::current_path(h.Dir());
  h.Key(Ctrl('K')).Key('R').Paste("part.txt\r\nrest").Key(Enter);
  const int code = h.Run();
  std::filesystem::current_path(saved);
  EXPECT_EQ(code, -1);
  EXPECT_EQ(h.Lines(), (Lines{"inserted text"}));
}

TEST(PasteInAPrompt, DroppedInTheQuitDialog) {
  EditorHarness h("text");
  // A changed text, Esc: the dialog. A paste of "n" is no answer there.
  h.Text("x").Key(Esc).Paste("n").Pause().Text("c");
  EXPECT_EQ(h.Run(), -1) << "CANCEL: still editing";
  EXPECT_EQ(h.Lines(), (Lines{"xtext"}));
}

}  // namespace

namespace {

TEST(Paste, IntoATextHeldAsUtf8BytesKeepsTheBytes) {
  // The euro sign has no code page byte: this text holds its UTF-8 as bytes,
  // and a paste goes in as the bytes it is.
  EditorHarness h("price \xe2\x82\xac" "5\n");
  h.Paste("\xc3\xa4\xe2\x82\xac ");
  EXPECT_EQ(h.Run(), -1);
  EXPECT_EQ(h.Lines()[0], "\xc3\xa4\xe2\x82\xac price \xe2\x82\xac" "5");
  EXPECT_EQ(h.machine().bellCount, 0);
}

TEST(Paste, ALongLineOfUtf8BytesIsCutBetweenCharacters) {
  // 254 bytes of a, then euro signs of three bytes: the cut at 255 would
  // fall inside the first of them.
  std::string euros;
  for (int i = 0; i < 10; ++i) euros += "\xe2\x82\xac";
  EditorHarness h("\xe2\x82\xac\n");
  h.Paste("x\n" + std::string(254, 'a') + euros + "\n");
  EXPECT_EQ(h.Run(), -1);
  const Lines lines = h.Lines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(Lines(lines.begin(), lines.begin() + 4),
            (Lines{"x", std::string(254, 'a'), euros, "\xe2\x82\xac"}));
}

}  // namespace

namespace {

TEST(Paste, DroppedWhileABlockPositionIsPicked) {
  EditorHarness h("one\r\ntwo");
  // ^K Y without a block asks for its begin; a paste there, also after ^Q,
  // goes nowhere, and ^U cancels the pick.
  h.Key(Ctrl('K')).Key('Y').Paste("x\ny").Key(Ctrl('Q')).Paste("z").Key(Ctrl('U')).Text("a");
  EXPECT_EQ(h.Run(), -1);
  EXPECT_EQ(h.Lines(), (Lines{"aone", "two"}));
}

}  // namespace

namespace {

TEST(Paste, ComesThroughTheMouseEmulationsHook) {
  EditorHarness::Options options;
  options.mouse = true;
  EditorHarness h("", true, options);
  h.Paste("\tone\n\ttwo");
  h.machine().Mouse(0, 0, 0);
  h.Text("!");
  EXPECT_EQ(h.Run(), -1);
  EXPECT_EQ(h.Lines(), (Lines{"\tone", "\ttwo!"}));
}

}  // namespace
