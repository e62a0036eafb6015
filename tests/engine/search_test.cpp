// Find, replace and ^L through the whole program: where the cursor lands,
// how the view follows, the messages and questions on the status row, what
// the text becomes, and that the confirmation question waits without
// spinning.
#include "engine/search.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "casename.h"
#include "console/console.h"
#include "console/heapstring.h"
#include "console/keyboard.h"
#include "console/platform.h"
#include "console/textheap.h"
#include "editor_machine.h"
#include "engine/commandloop.h"
#include "engine/editstate.h"
#include "engine/linelist.h"
#include "engine/render.h"
#include "engine/searchscan.h"
#include "harness.h"
#include "shell/shell.h"
#include "test_script.h"

namespace {

using namespace pc::keys;

// Both texts end in a space, which is part of what the status row shows. The tests pass them
// through Padded before comparing them with a row.
constexpr std::string_view NotFound = "Suchbegriff nicht gefunden <ESC> ";
constexpr std::string_view Question = "Ersetzen (J/N)? ";

// Line and column as the status row shows them.
struct Position {
  // 0/0 cannot be a real position, because lines and columns count from 1. StatusPosition returns
  // it when the status row shows something else.
  int line = 0, col = 0;
  friend bool operator==(const Position&, const Position&) = default;
};
std::ostream& operator<<(std::ostream& os, const Position& p) {
  return os << "line " << p.line << " col " << p.col;
}

// Reads fixed places of the row: the word "Line" at offset 3, five characters of line number from
// offset 8, three of column from offset 17. While a prompt, question or message covers the row,
// the word is missing and the result is 0/0, so a test can expect {0, 0} to say that a message is
// up.
Position StatusPosition(const EditorHarness& h) {
  const std::string row = h.Row(1);
  if (row.compare(3, 4, "Line") != 0) return {};
  return {std::stoi(row.substr(8, 5)), std::stoi(row.substr(17, 3))};
}

// "line 1" to "line <count>", `mark` after the number on line `markedLine`.
std::string MarkedText(int count, int markedLine, const std::string& mark) {
  std::string file;
  for (int i = 1; i <= count; ++i) {
    file += "line " + std::to_string(i);
    if (i == markedLine) file += " " + mark;
    // No line break follows the last line, so the text has exactly `count` lines and no empty one
    // after them.
    if (i < count) file += "\r\n";
  }
  return file;
}

// ^Q F with its two answers.
void FindKeys(EditorHarness& h, const std::string& pattern, const std::string& options) {
  // Both answers need their own Enter, also when `options` is empty. If the search itself fails,
  // the message is left waiting for Esc and the keys that follow go to it.
  h.Key(Ctrl('Q')).Text("f").Text(pattern).Key(Enter).Text(options).Key(Enter);
}

// ^Q A with its three answers.
void ReplaceKeys(EditorHarness& h, const std::string& pattern, const std::string& replacement,
                 const std::string& options) {
  // An empty `replacement` is a real answer here and deletes the matches, whereas an empty search
  // text abandons the command at the first prompt.
  h.Key(Ctrl('Q'))
      .Text("a")
      .Text(pattern)
      .Key(Enter)
      .Text(replacement)
      .Key(Enter)
      .Text(options)
      .Key(Enter);
}

// Counts the keyboard peeks from the moment it is installed; more than
// `limit` of them means the editor spins instead of waiting.
namespace peeks {
// Plain globals, because the keyboard vector takes a bare function with no room for state. Install
// sets them anew for the stretch a test wants to measure.
int count = 0;
int limit = 0;
pc::KeyboardHandler next = nullptr;
void Counting(pc::KeyboardRegs& regs) {
  // The request number is in the high byte of AX, as for BIOS interrupt 16h. 01h and 11h ask
  // whether a key is waiting and return at once, so a loop over them is a busy wait. Other
  // requests are passed on uncounted.
  const int request = regs.ax >> 8;
  if ((request == 0x01 || request == 0x11) && ++count > limit) {
    // Throwing is what gets out of a loop that would otherwise not end. With a limit of 1000 it
    // happens on peek 1001, before the request reaches the next handler.
    throw std::runtime_error("the editor polls the keyboard in a loop");
  }
  next(regs);
}
// May be called again while the counter is already installed, as the tests do that first guard the
// whole run and then measure a part of it: that restarts the count under a new limit.
void Install(int maxPeeks) {
  count = 0;
  limit = maxPeeks;
  // The handler is remembered only if it is not Counting itself. Otherwise a second Install would
  // make `next` point back at Counting, and the first request would recurse without end.
  if (pc::GetKeyboardVector() != &Counting) next = pc::GetKeyboardVector();
  pc::SetKeyboardVector(&Counting);
}
}  // namespace peeks

// For a test that waits at the confirmation question: an editor that polls
// there instead of sleeping fails the test rather than hanging it.
void GuardAgainstSpinning(EditorHarness& h) {
  h.machine().Call([] { peeks::Install(1000); });
}

// The scan through the lines runs 16 or 32 bytes wide, by the processor;
// the tests below run with each width this processor has.
struct ScanCase {
  // Selects the search option of the same name, so both ways of comparing letters are tried at
  // both widths.
  bool ignoreCase;
  ScanWidth width;
};

// ScanCaseName turns this output into the test's name, and gtest accepts only letters, digits and
// underscores there. Keep the text free of spaces and different for the four cases, for example
// "IgnoreCaseWide".
void PrintTo(const ScanCase& c, std::ostream* out) {
  *out << (c.ignoreCase ? "IgnoreCase" : "CaseSensitive")
       << (c.width == ScanWidth::Wide ? "Wide" : "Narrow");
}

std::string ScanCaseName(const ::testing::TestParamInfo<ScanCase>& info) {
  return ::testing::PrintToString(info.param);
}

const auto ScanCases =
    ::testing::Values(ScanCase{false, ScanWidth::Narrow}, ScanCase{true, ScanWidth::Narrow},
                      ScanCase{false, ScanWidth::Wide}, ScanCase{true, ScanWidth::Wide});

class ScanTest : public ::testing::TestWithParam<ScanCase> {
 protected:
  // The width is asked for first, so that a case the processor cannot run is skipped before any
  // machine is started.
  void SetUp() override {
    if (!UseScanWidth(GetParam().width)) GTEST_SKIP() << "the processor has no AVX2";
    ResetTextHeap();
    StartEditorMachine();
  }
  void TearDown() override {
    // The lines go back to the heap while the machine is still up.
    text_.Free();
    pc::StopMachine();
    // The chosen width outlives the test, so the widest one the processor has is put back. Without
    // this, later tests would run with whatever width the last case happened to leave.
    if (!UseScanWidth(ScanWidth::Wide)) UseScanWidth(ScanWidth::Narrow);
  }
  // The seed is fixed and gtest builds a new fixture for each test, so a test draws the same
  // sequence on every run. A failing round comes back under the same number, but an added or
  // removed Pick shifts everything drawn after it.
  std::mt19937 random_{12345};
  // Gives 0 to n - 1. `n` must be at least 1, since 0 would divide by zero; callers therefore add
  // to lengths that can be 0, as in Pick(length + 2).
  int Pick(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }
  // A character repeated in `alphabet` comes up more often. The alphabets are kept tiny so that
  // short patterns find many matches and near misses.
  std::string RandomText(int length, std::string_view alphabet) {
    std::string text;
    for (int i = 0; i < length; ++i)
      text += alphabet[static_cast<std::size_t>(Pick(static_cast<int>(alphabet.size())))];
    return text;
  }

  // `text_` refers to this session's own text, so a list built through it is the one SearchNext
  // walks. The session has to be declared first for that reference.
  Session session_;
  ::Text& text_ = session_.Text;
};

// SearchNext straight on a one-line list, against FindFrom and FindLast on
// the same text: every column, line lengths across the steps of the scan
// (the line is the heap's first block, so the scan's reads past its end
// meet the heap's edge), letters in both cases, patterns of 1 to 32.
class SearchScan : public ScanTest {
 protected:
  // SearchNext from column `start` of a text of the one line `text`: the
  // column found, 0 when nothing. In a fresh heap the line is the first
  // block, right under the edge of the heap's memory.
  int SearchFrom(const std::string& text, int start, bool freshHeap = true) {
    // The previous line is given up before the heap is reset, so the list holds no block of a heap
    // that has been started over.
    text_.Free();
    if (freshHeap) ResetTextHeap();
    EXPECT_TRUE(BuildList(text_, {text}));
    int col = start, row = 1;
    std::int32_t line = 1;
    session_.CursorCol = col;
    session_.CursorRow = row;
    session_.LineNo = line;
    EditState s{session_};
    SetupView(s);
    // Set again after SetupView, so the search starts exactly at `start` whatever SetupView did
    // with the column. `start` may lie past the end of the line.
    s.CursorCol = start;
    // The column is where the match begins, counted from 1, so 0 is free to mean nothing found.
    // FindFrom and FindLast use the same convention, which lets the tests compare the numbers
    // directly.
    return SearchNext(s) ? s.CursorCol : 0;
  }
};

TEST_P(SearchScan, AgreesWithPlainSearch) {
  const bool ignoreCase = GetParam().ignoreCase;
  const std::string alphabet = "abAB.x";
  for (int round = 0; round < 4000; ++round) {
    // A quarter of the rounds use lines of 240 to 255 characters, up to the longest a line can be,
    // a quarter use any length from 0 to 255, and the rest stay below 70, where the steps of the
    // scan begin and end most often.
    const int length = round % 4 == 0 ? 240 + Pick(16) : round % 4 == 1 ? Pick(256) : Pick(70);
    const std::string text = RandomText(length, alphabet);
    std::string pattern;
    if (round % 5 == 0 && length > 0) {
      // A long pattern taken from the text, so that it is found.
      const int at = Pick(length);
      // `at` counts from 0, and substr cuts the pattern off at the end of the text. A piece begun
      // near the end is therefore shorter than the length drawn, but has at least one character.
      pattern = text.substr(static_cast<std::size_t>(at), 1 + static_cast<std::size_t>(Pick(32)));
    } else {
      pattern = RandomText(1 + Pick(4), "abAB");
    }
    // Runs from 1 to length + 2, so starts just behind the last character and one further are
    // covered too, and an empty line still has two possible starts.
    const int start = 1 + Pick(length + 2);
    session_.SearchText.Assign(pattern);
    session_.SearchOptions.IgnoreCase = ignoreCase;
    session_.SearchOptions.Backwards = false;
    // These rounds are also multiples of four, so the fresh heap meets the long lines of 240 to
    // 255 characters. The other rounds keep using the heap as earlier rounds left it.
    const bool fresh = round % 8 == 0;
    ASSERT_EQ(SearchFrom(text, start, fresh), FindFrom(pattern, text, start, ignoreCase))
        << "forward " << pattern << " from " << start << " in " << text;
    session_.SearchOptions.Backwards = true;
    // Backwards, a match must end left of the cursor, hence the limit of start - 1. In "abab" with
    // the cursor on column 3, "ab" has to end by column 2, so the match at 1 is found and the one
    // at 3 is not.
    ASSERT_EQ(SearchFrom(text, start, fresh), FindLast(pattern, text, start - 1, ignoreCase))
        << "backward " << pattern << " from " << start << " in " << text;
  }
}

TEST_P(SearchScan, FindsAtEveryColumn) {
  const bool ignoreCase = GetParam().ignoreCase;
  session_.SearchText.Assign("Needle");
  session_.SearchOptions.IgnoreCase = ignoreCase;
  // The lengths lie around multiples of 16, and around those plus the five letters that follow the
  // first one: 16 + 5 = 21 and 22, 32 + 5 = 37 and 38, 48 + 5 = 53 and 54. There the number of
  // possible starts crosses a step of the scan.
  for (int length : {6, 15, 16, 21, 22, 31, 32, 37, 38, 53, 54, 80, 255}) {
    // The word has six letters, so the last column it fits at is length - 5. A line of 6 gives one
    // round, a line of 255 gives 250.
    for (int at = 1; at + 5 <= length; ++at) {
      // Decoys: the first and the last letter of the word everywhere else.
      std::string text(static_cast<std::size_t>(length), 'e');
      for (std::size_t i = 0; i < text.size(); i += 3) text[i] = 'N';
      // When case is ignored the word is put in with its case turned around, so it can be found
      // only by folding letters. The decoys cannot complete a match, as they contain no 'd'.
      text.replace(static_cast<std::size_t>(at - 1), 6, ignoreCase ? "nEEDLe" : "Needle");
      const int expected = FindFrom("Needle", text, 1, ignoreCase);
      // Makes sure there is something to find. Without it the two searches could agree on 0 and
      // the comparison would prove nothing.
      ASSERT_NE(expected, 0);
      ASSERT_EQ(SearchFrom(text, 1), expected) << length << " " << at;
    }
  }
}

// The bytes after a line in memory are not the line's: a match that would
// run on into them is no match. The heap lays a second line out just below
// the first, so the first's length byte and text follow the second.
TEST_P(SearchScan, IgnoresWhatFollowsTheLineInMemory) {
  session_.SearchOptions.IgnoreCase = GetParam().ignoreCase;
  session_.SearchText.Assign(std::string("a\x01b"));
  for (int length = 1; length <= 70; ++length) {
    text_.Free();
    ResetTextHeap();
    // Exactly `length` characters with the 'a' as the last one, so the 'a' sits right at the end
    // of the line whatever its length.
    const std::string second = std::string(static_cast<std::size_t>(length - 1), 'x') + "a";
    ASSERT_TRUE(BuildList(text_, {"b", second}));
    // Text starts with the length byte, so the characters begin one further on and this address is
    // the first byte behind them.
    const std::uint8_t* after = text_.Head()->Next->Text + 1 + length;
    // The test depends on how the heap places blocks. If that changes, this stops the test with a
    // clear message instead of letting it pass over unrelated memory.
    ASSERT_EQ(after, text_.Head()->Text) << "the heap no longer lays lines out this way";
    int col = 1, row = 1;
    std::int32_t line = 2;
    session_.CursorCol = col;
    session_.CursorRow = row;
    session_.LineNo = line;
    EditState s{session_};
    SetupView(s);
    session_.SearchOptions.Backwards = false;
    EXPECT_FALSE(SearchNext(s)) << length;
    // One past the last character, so the backward search may use the whole line, up to and
    // including its final 'a'.
    s.CursorCol = length + 1;
    session_.SearchOptions.Backwards = true;
    EXPECT_FALSE(SearchNext(s)) << length;
  }
}

INSTANTIATE_TEST_SUITE_P(Search, SearchScan, ScanCases, ScanCaseName);

// SearchNext over random texts of many lines, against the search walk
// written out plainly, one position at a time: the line, column and row it
// stops at, forwards and backwards, with and without whole words.
class SearchWalk : public ScanTest {};

struct WalkResult {
  // The defaults stand for a miss. PlainWalk returns them and the tests leave `got` untouched when
  // SearchNext fails, so two misses compare equal without looking at where the search gave up.
  bool found = false;
  std::int32_t line = 0;
  int col = 0;
  std::int32_t row = 0;
  friend bool operator==(const WalkResult&, const WalkResult&) = default;
};
std::ostream& operator<<(std::ostream& os, const WalkResult& r) {
  if (!r.found) return os << "not found";
  return os << "line " << r.line << " col " << r.col << " row " << r.row;
}

// `line`, `col` and `row` count from 1, and `row` is the cursor's row within the text window. The
// pattern must not be empty. The function works on the vector of strings the list was built from
// and touches neither the list nor the view, so a mistake there cannot creep into the expected
// result.
WalkResult PlainWalk(const Session& session, const Lines& lines, std::int32_t line, int col,
                     std::int32_t row, int pageRows) {
  const std::string_view pattern = session.SearchText.View();
  const bool ignoreCase = session.SearchOptions.IgnoreCase;
  // True only if whole words are asked for and a neighbour of the match spoils it. The match has
  // the length of the pattern.
  const auto notWhole = [&](const std::string& text, int pos) {
    return session.SearchOptions.WholeWords &&
           !IsWholeWord(text, pos, static_cast<int>(pattern.size()));
  };
  // `pos` changes its meaning with the direction. Forwards it is the first column a match may
  // begin at, which includes the cursor; backwards it is the last column a match may end at, which
  // excludes it. Column 1 gives 0 backwards, so the search goes straight to the line above.
  int pos = session.SearchOptions.Backwards ? col - 1 : col;
  while (line >= 1 && line <= static_cast<std::int32_t>(lines.size())) {
    const std::string& text = lines[static_cast<std::size_t>(line - 1)];
    if (!session.SearchOptions.Backwards) {
      pos = FindFrom(pattern, text, pos, ignoreCase);
      if (pos == 0) {
        ++line;
        pos = 1;
        ++row;
      } else if (notWhole(text, pos)) {
        // One column further, so a match overlapping the rejected one is still considered.
        ++pos;
      } else {
        return {true, line, pos, std::min<std::int32_t>(row, pageRows)};
      }
    } else {
      pos = FindLast(pattern, text, pos, ignoreCase);
      if (pos == 0) {
        --line;
        // No line is longer than 255, so this limit admits a match anywhere in the line above.
        pos = 255;
        // Row 1 is the lowest value: a match above the window is shown on the first row, however
        // many lines higher it is.
        if (row > 1) --row;
      } else if (notWhole(text, pos)) {
        // `pos` was the start of the rejected match and is now a limit again, so the next one has
        // to end left of that start. Unlike the forward walk, this passes over matches that
        // overlap the rejected one.
        --pos;
      } else {
        return {true, line, pos, std::min<std::int32_t>(row, pageRows)};
      }
    }
  }
  // Reached once the walk leaves the text at either end; the search does not wrap around.
  return {};
}

TEST_P(SearchWalk, AgreesWithAPlainWalk) {
  // Blank and full stop separate words while the umlaut does not, so random texts hold matches of
  // both kinds for the whole-word option.
  const std::string alphabet = "abAB \x84.";  // 132: ä, a word character
  for (int round = 0; round < 1500; ++round) {
    Lines lines(static_cast<std::size_t>(1 + Pick(40)));
    for (std::string& text : lines) {
      text = RandomText(Pick(5) == 0 ? Pick(256) : Pick(60), alphabet);
      while (!text.empty() && text.back() == ' ') text.pop_back();  // as stored
    }
    // Patterns of one to three characters that may contain blanks or consist of them. As stored
    // lines have no trailing blanks, such a pattern can match only inside a line.
    session_.SearchText.Assign(RandomText(1 + Pick(3), "abA "));
    session_.SearchOptions.IgnoreCase = GetParam().ignoreCase;
    session_.SearchOptions.WholeWords = Pick(3) == 0;
    session_.SearchOptions.Backwards = Pick(2) == 0;
    const auto count = static_cast<std::int32_t>(lines.size());
    std::int32_t lineNo = 1 + Pick(count);
    const int length = static_cast<int>(lines[static_cast<std::size_t>(lineNo - 1)].size());
    // Reaches up to three columns past the end of the line but not beyond 255, so cursors behind
    // the text are tried as well.
    int col = 1 + Pick(std::min(length + 3, 255));
    // The row may not exceed the line number, because the line on the first row is lineNo - row +
    // 1 and has to be at least 1.
    int row = 1 + Pick(std::min<std::int32_t>(lineNo, 22));

    text_.Free();
    ASSERT_TRUE(BuildList(text_, lines));
    session_.CursorCol = col;
    session_.CursorRow = row;
    session_.LineNo = lineNo;
    EditState s{session_};
    SetupView(s);
    const WalkResult expected = PlainWalk(session_, lines, lineNo, col, row, s.PageRows);
    WalkResult got;
    // The state is read only after a hit. The row is compared along with line and column, so a
    // search that finds the right match but puts it in the wrong place of the window fails too.
    if (SearchNext(s)) got = {true, s.LineNo, s.CursorCol, s.CursorRow};
    ASSERT_EQ(got, expected) << "round " << round << ": '" << session_.SearchText.View() << "' "
                             << (session_.SearchOptions.Backwards ? "backwards " : "")
                             << (session_.SearchOptions.WholeWords ? "whole words " : "") << "from line "
                             << lineNo << " col " << col << " row " << row;
  }
}

// Texts long enough that the forward walk searches ahead on several
// threads: the match where the threads take over, at the edges of their
// batches, behind decoys that are no whole word, on the last line, or
// nowhere.
TEST_P(SearchWalk, LongTextsAgreeWithAPlainWalk) {
  constexpr int Count = 200'000;
  // Line numbers counted from 1, with Count for the last line and -1 for no needle. There are nine
  // places and eighteen rounds. As nine is odd and whole words alternate by round, each place is
  // tried once with the option and once without: 65'536 in rounds 0 and 9.
  const std::vector<int> places = {65'536, 65'537, 65'538, 73'729, 73'730, 81'921, 150'000,
                                   Count,  -1};
  for (int round = 0; round < 18; ++round) {
    Lines lines(Count);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      lines[i] = "line " + std::to_string(i) + " of plain words";
    }
    const int place = places[static_cast<std::size_t>(round) % places.size()];
    session_.SearchText.Assign(std::string_view("Needle"));
    session_.SearchOptions.IgnoreCase = GetParam().ignoreCase;
    session_.SearchOptions.WholeWords = round % 2 == 0;
    session_.SearchOptions.Backwards = false;
    // Decoys: part of a longer word, a case away from the pattern.
    for (int d = 0; d < 40; ++d) {
      // " Needles" matches unless whole words are asked for, and " needle" matches when case is
      // ignored. In those rounds the walk may stop at a decoy before `place`, which is why the
      // expected result comes from PlainWalk and not from `place`. With case and whole words both
      // respected, only the needle itself counts.
      lines[static_cast<std::size_t>(Pick(Count))] += " Needles";
      lines[static_cast<std::size_t>(Pick(Count))] += " needle";
    }
    // The full stop ends the word, so the needle passes the whole-word check.
    if (place > 0) lines[static_cast<std::size_t>(place - 1)] += " Needle.";
    std::int32_t lineNo = 1 + Pick(1000);
    int col = 1, row = 1 + Pick(20);
    text_.Free();
    ASSERT_TRUE(BuildList(text_, lines));
    session_.CursorCol = col;
    session_.CursorRow = row;
    session_.LineNo = lineNo;
    EditState s{session_};
    SetupView(s);
    const WalkResult expected = PlainWalk(session_, lines, lineNo, col, row, s.PageRows);
    WalkResult got;
    if (SearchNext(s)) got = {true, s.LineNo, s.CursorCol, s.CursorRow};
    ASSERT_EQ(got, expected) << "round " << round << ", needle on line " << place
                             << (session_.SearchOptions.WholeWords ? ", whole words" : "");
  }
}

INSTANTIATE_TEST_SUITE_P(Search, SearchWalk, ScanCases, ScanCaseName);

// --- Find ---------------------------------------------------------------------

struct FindLastCase {
  std::string pattern, text;
  // The last column a match may end at, not start at: "aa" in "aaa" is found at 2 with limit 3,
  // but at 1 with limit 2, since the match at 2 would end on 3. A limit of 0 leaves no room, and
  // one beyond the text acts like the end of the text.
  int limit;
  bool ignoreCase;
  int expected;
};

void PrintTo(const FindLastCase& c, std::ostream* out) {
  *out << ::testing::PrintToString(c.pattern) << " in " << ::testing::PrintToString(c.text)
       << " up to " << c.limit << (c.ignoreCase ? ", ignoring case" : "");
}

class FindLastTable : public ::testing::TestWithParam<FindLastCase> {};

TEST_P(FindLastTable, LastOccurrenceEndingByLimit) {
  const FindLastCase& c = GetParam();
  EXPECT_EQ(FindLast(c.pattern, c.text, c.limit, c.ignoreCase), c.expected);
}

// The last case looks for a capital umlaut in a text with the small one, ignoring case, and
// expects nothing: case folding does not reach beyond the plain letters.
INSTANTIATE_TEST_SUITE_P(
    Search, FindLastTable,
    ::testing::Values(
        FindLastCase{"aa", "aaa", 3, false, 2},  // overlapping count
        FindLastCase{"aa", "aaa", 2, false, 1}, FindLastCase{"aa", "aaa", 1, false, 0},
        FindLastCase{"ab", "abab", 0, false, 0}, FindLastCase{"ab", "abab", 255, false, 3},
        FindLastCase{"ab", "abab", 3, false, 1}, FindLastCase{"AB", "xab", 255, true, 2},
        FindLastCase{"AB", "xab", 255, false, 0}, FindLastCase{"\x8E", "\x84", 255, true, 0}),
    ByPrintedCase{});

struct WholeWordCase {
  std::string text;
  // Column of the "ab" under test, counted from 1. In "xab ab" column 2 has an 'x' before it,
  // while column 5 has a blank before it and the end of the line behind it.
  int p;
  bool wholeWords;
  bool expected;
};

void PrintTo(const WholeWordCase& c, std::ostream* out) {
  *out << ::testing::PrintToString(c.text) << " at " << c.p
       << (c.wholeWords ? ", whole words" : "");
}

class WholeWordTable : public ::testing::TestWithParam<WholeWordCase> {};

TEST_P(WholeWordTable, NeighboursDecide) {
  const WholeWordCase& c = GetParam();
  const int length = 2;  // of the match, "ab"
  // Without the option any neighbours will do; the callers of IsWholeWord test the option
  // themselves, as PlainWalk does.
  EXPECT_EQ(!c.wholeWords || IsWholeWord(c.text, c.p, length), c.expected);
}

// Digits and the letters above 127 count as part of a word, hyphen, full stop and blank do not,
// and either end of the line is as good as a separator. The literal with \x84 is split because a
// hex escape would otherwise swallow the letters "ab" as further digits.
INSTANTIATE_TEST_SUITE_P(Search, WholeWordTable,
                         ::testing::Values(WholeWordCase{"xab ab", 2, false, true},
                                           WholeWordCase{"xab ab", 2, true, false},
                                           WholeWordCase{"xab ab", 5, true, true},
                                           WholeWordCase{"ab", 1, true, true},
                                           WholeWordCase{"abc", 1, true, false},
                                           WholeWordCase{"a-ab.", 3, true, true},
                                           WholeWordCase{"\x84"
                                                         "ab",
                                                         2, true, false},
                                           WholeWordCase{"ab\xE1", 1, true, false},
                                           WholeWordCase{"9ab", 2, true, false}),
                         ByPrintedCase{});

struct FindCase {
  const char* name;
  std::string file;
  Keys moves;                          // before the command
  std::optional<std::string> pattern;  // none: only ^L
  std::string options;
  int repeats;  // ^L after the find
  // Where the status row says the cursor is at the end, or {0, 0} if a message covers that row.
  Position expected;
};

void PrintTo(const FindCase& c, std::ostream* out) { *out << c.name; }

class FindTable : public ::testing::TestWithParam<FindCase> {};

// The repeats come after the whole find command and reuse its pattern and options, including the
// direction. Without a pattern, ^L is the first search command the editor sees.
TEST_P(FindTable, CursorLands) {
  const FindCase& c = GetParam();
  EditorHarness h(c.file);
  Feed(h, c.moves);
  if (c.pattern) FindKeys(h, *c.pattern, c.options);
  Feed(h, Repeat(Ctrl('L'), c.repeats));
  ASSERT_EQ(h.Run(), -1);
  EXPECT_EQ(StatusPosition(h), c.expected) << h.Dump();
  // Searching leaves the text unmodified, whether or not something was found.
  EXPECT_FALSE(h.EditSession().Text.ModifiedFlag);
}

// Forwards the cursor ends behind the match, so ^L goes on from there: in "xab ab" from column 2
// the match at 2 leaves it on 4, and the repeat finds 5 and leaves it on 7. Backwards it stays on
// the first letter, and the next match must end left of it: from column 7 it goes to 5, then to 2.
// The cases also mix capital and small option letters and give them in different orders.
INSTANTIATE_TEST_SUITE_P(
    Search, FindTable,
    ::testing::Values(
        FindCase{"ForwardEndsAfterMatch", "xab ab", {Right}, "ab", "", 0, {1, 4}},
        FindCase{"RepeatForward", "xab ab", {Right}, "ab", "", 1, {1, 7}},
        FindCase{"MatchAtCursorIsFound", "ab", {}, "ab", "", 0, {1, 3}},
        FindCase{"BackwardStaysOnMatch", "xab ab", {End}, "ab", "b", 0, {1, 5}},
        FindCase{"RepeatBackward", "xab ab", {End}, "ab", "b", 1, {1, 2}},
        FindCase{"BackwardOnlyEndingLeftOfCursor", "abab", {Right, Right}, "ab", "b", 0, {1, 1}},
        FindCase{"BackwardOverlapping", "aaa", {End}, "aa", "b", 0, {1, 2}},
        FindCase{"BackwardAcrossLines", "ab x\r\nyy\r\nzz", {Down, Down}, "ab", "B", 0, {1, 1}},
        FindCase{"WholeWordSkipsPartOfWord", "xab ab", {}, "ab", "w", 0, {1, 7}},
        FindCase{"WholeWordBackward", "ab xab", {End}, "ab", "wb", 0, {1, 1}},
        FindCase{"WholeWordAtLineEnds", "ab", {}, "ab", "w", 0, {1, 3}},
        FindCase{"IgnoreCase", "x\r\nzz abc", {}, "ABC", "u", 0, {2, 7}},
        FindCase{"CaseMattersByDefault", "abc\r\nABC", {}, "ABC", "", 0, {2, 4}},
        FindCase{"LaterLine", "one\r\ntwo\r\nthree target", {}, "target", "", 0, {3, 13}},
        FindCase{"GlobalHasNoEffectOnFind", "a\r\nb x", {Down}, "a", "g", 0, {0, 0}},
        FindCase{"EmptyTextBeforeAnySearch", "hello", {Right, Right}, std::nullopt, "", 1, {1, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

// "GlobalHasNoEffectOnFind": from line 2 there is no 'a' forwards, so the
// not-found message is up: its row has no position.

struct NotFoundCase {
  const char* name;
  std::string file;
  std::string pattern;
  std::string options;
};

void PrintTo(const NotFoundCase& c, std::ostream* out) { *out << c.name; }

class NotFoundTable : public ::testing::TestWithParam<NotFoundCase> {};

// While the message is up, Enter and "x" are typed; neither may close it nor reach the text. Esc
// then returns to the position the search started from, column 2. The file must be a single line,
// since it is compared as one.
TEST_P(NotFoundTable, MessageStaysUntilEsc) {
  const NotFoundCase& c = GetParam();
  EditorHarness h(c.file);
  h.Key(Right);
  FindKeys(h, c.pattern, c.options);
  std::string shown;
  h.Key(Enter).Text("x").Pause();
  // Read while the script is still running, because Esc takes the message off the row before Run
  // returns.
  h.machine().Call([&] { shown = h.Row(1); });
  h.Key(Esc);
  ASSERT_EQ(h.Run(), -1);
  EXPECT_EQ(shown, Padded(std::string(NotFound)));
  EXPECT_EQ(StatusPosition(h), (Position{1, 2})) << h.Dump();
  EXPECT_EQ(h.Lines(), std::vector<std::string>{c.file});
}

// The backward case starts on column 2 of "abab", so a match would have to end on column 1. In the
// umlaut case the cursor already stands on the "ab", which is rejected for the letter before it.
INSTANTIATE_TEST_SUITE_P(Search, NotFoundTable,
                         ::testing::Values(NotFoundCase{"Absent", "hello", "zz", ""},
                                           NotFoundCase{"UmlautIsWordCharacter",
                                                        "\x84"
                                                        "ab",
                                                        "ab", "w"},
                                           NotFoundCase{"UmlautNotFolded", "x\x84", "\x8E", "u"},
                                           NotFoundCase{"CaseDiffers", "xABC", "abc", ""},
                                           NotFoundCase{"NothingLeftOfCursorBackwards", "abab",
                                                        "ab", "b"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Search, EmptyAnswerAbandonsFindAndRestoresStatusRow) {
  EditorHarness h("hello");
  // Enter on the empty prompt ends the whole command, so no second Enter for the options is sent.
  h.Key(Ctrl('Q')).Text("f").Key(Enter);
  ASSERT_EQ(h.Run(), -1);
  EXPECT_EQ(StatusPosition(h), (Position{1, 1}));
  EXPECT_TRUE(h.EditSession().SearchText.Empty());
}

TEST(Search, FindPromptsOnStatusRow) {
  EditorHarness h("hello");
  std::string search, options;
  h.Key(Ctrl('Q')).Text("f").Pause();
  h.machine().Call([&] { search = h.Row(1); });
  h.Text("ll").Key(Enter).Pause();
  h.machine().Call([&] { options = h.Row(1); });
  h.Key(Enter);
  ASSERT_EQ(h.Run(), -1);
  EXPECT_EQ(search, Padded("Suchen: "));
  EXPECT_EQ(options, Padded("Options: "));
  // "ll" begins at column 3 of "hello" and is two long, which puts the cursor on 5.
  EXPECT_EQ(StatusPosition(h), (Position{1, 5}));
}

// --- The view -------------------------------------------------------------------

struct ViewCase {
  const char* name;
  int targetLine;
  int downs;  // Down keys before the find, from line 1
  std::string options;
  int topLine;    // line shown on the first text row afterwards
  int cursorRow;  // text row of the cursor
};

void PrintTo(const ViewCase& c, std::ostream* out) { *out << c.name; }

class ViewTable : public ::testing::TestWithParam<ViewCase> {};

// Row 1 of the screen is the status row, so text row n is screen row n + 1; that is the + 1 below,
// and the reason the top line is read from row 2. The target line appears with its mark, the
// others without.
TEST_P(ViewTable, Follows) {
  const ViewCase& c = GetParam();
  EditorHarness h(MarkedText(60, c.targetLine, "target"));
  Feed(h, Repeat(Down, c.downs));
  FindKeys(h, "target", c.options);
  ASSERT_EQ(h.Run(), -1);
  const auto shown = [&](int line) {
    return Padded("line " + std::to_string(line) + (line == c.targetLine ? " target" : ""));
  };
  EXPECT_EQ(h.Row(2), shown(c.topLine)) << h.Dump();
  EXPECT_EQ(h.Row(c.cursorRow + 1), shown(c.targetLine)) << h.Dump();
  EXPECT_EQ(h.CursorRow(), c.cursorRow + 1);
  EXPECT_EQ(StatusPosition(h).line, c.targetLine);
}

INSTANTIATE_TEST_SUITE_P(Search, ViewTable,
                         ::testing::Values(ViewCase{"VisibleLineKeepsView", 10, 0, "", 1, 10},
                                           ViewCase{"BelowLowestRowShownThere", 26, 21, "", 5, 22},
                                           ViewCase{"OnLastTextRowScrollsOne", 23, 0, "", 2, 22},
                                           ViewCase{"AboveWindowShownOnFirstRow", 3, 40, "b", 3, 1},
                                           ViewCase{"VisibleLineBackwardsKeepsView", 15, 21, "b", 1,
                                                    15}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Search, MatchRightOfWindowScrollsSideways) {
  const std::string line = std::string(150, '.') + "far";
  EditorHarness h(line);
  FindKeys(h, "far", "");
  ASSERT_EQ(h.Run(), -1);
  // "far" takes columns 151 to 153, so the cursor goes to 154. With that on screen column 80 the
  // view is shifted by 74, which puts the word on screen columns 77 to 79, offset 76 in the row's
  // string.
  EXPECT_EQ(StatusPosition(h), (Position{1, 154}));
  EXPECT_EQ(h.CursorCol(), 80);
  EXPECT_EQ(h.Row(2).substr(76, 3), "far") << h.Dump();
}

// --- Replace ------------------------------------------------------------------

struct ReplaceCase {
  const char* name;
  std::string file;
  Keys moves;
  std::string pattern, replacement, options;
  // Typed straight after the options, so they are already waiting when the first question comes.
  // With option N there is no question, and such keys meet the run itself. Esc serves to close the
  // not-found message.
  std::string answers;  // keys typed at the questions
  std::vector<std::string> lines;
  Position expected;
  bool modified;
};

void PrintTo(const ReplaceCase& c, std::ostream* out) { *out << c.name; }

class ReplaceTable : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceTable, ChangesText) {
  const ReplaceCase& c = GetParam();
  EditorHarness h(c.file);
  Feed(h, c.moves);
  ReplaceKeys(h, c.pattern, c.replacement, c.options);
  h.Text(c.answers);
  ASSERT_EQ(h.Run(), -1);
  EXPECT_EQ(h.Lines(), c.lines);
  EXPECT_EQ(StatusPosition(h), c.expected) << h.Dump();
  EXPECT_EQ(h.EditSession().Text.ModifiedFlag, c.modified);
}

// A run goes on behind the text it put in: three times "a" to "aa" gives six letters and ends,
// with the cursor on 7. A global run finishes at the end of the text, or at its start when going
// backwards, even if nothing was found; a single replace that finds nothing leaves the cursor
// alone. \x15 is ^U, which stops on the current match without replacing it. Answering no to a
// single question moves the cursor one to the right.
INSTANTIATE_TEST_SUITE_P(
    Search, ReplaceTable,
    ::testing::Values(
        ReplaceCase{"GrowingReplacementTerminates",
                    "aaa",
                    {},
                    "a",
                    "aa",
                    "gn",
                    "",
                    {"aaaaaa"},
                    {1, 7},
                    true},
        ReplaceCase{"GlobalAnsweredNoChangesNothing",
                    "ab ab\r\nab",
                    {},
                    "ab",
                    "X",
                    "g",
                    "nnn",
                    {"ab ab", "ab"},
                    {2, 3},
                    false},
        ReplaceCase{"GlobalMixedAnswers",
                    "ab ab\r\nab",
                    {},
                    "ab",
                    "X",
                    "g",
                    "njJ",
                    {"ab X", "X"},
                    {2, 2},
                    true},
        ReplaceCase{
            "OnceYesEndsAfterInsert", "ab ab", {}, "ab", "XYZ", "", "j", {"XYZ ab"}, {1, 4}, true},
        ReplaceCase{
            "OnceNoMovesOneRight", "ab ab", {}, "ab", "XYZ", "", "n", {"ab ab"}, {1, 2}, false},
        ReplaceCase{
            "OtherKeysAtQuestionDropped", "ab", {}, "ab", "X", "", "x\r j", {"X"}, {1, 2}, true},
        ReplaceCase{
            "CtrlUEndsOnMatch", "ab ab ab", {}, "ab", "X", "g", "j\x15", {"X ab ab"}, {1, 3}, true},
        // Without asking, a ^U typed ahead ends the run at the first match.
        ReplaceCase{"CtrlUStopsRunWithoutAsking",
                    "aaaa\r\naaaa\r\naaaa",
                    {},
                    "a",
                    "b",
                    "gn",
                    "\x15",
                    {"aaaa", "aaaa", "aaaa"},
                    {1, 1},
                    false},
        ReplaceCase{"BackwardsOnceStaysOnReplacement",
                    "ab ab",
                    {End},
                    "ab",
                    "XYZ",
                    "b",
                    "j",
                    {"ab XYZ"},
                    {1, 4},
                    true},
        ReplaceCase{"GlobalBackwardsEndsAtStart",
                    "ab ab\r\nab",
                    {},
                    "ab",
                    "X",
                    "gbn",
                    "",
                    {"X X", "X"},
                    {1, 1},
                    true},
        ReplaceCase{"EmptyReplacementDeletes",
                    "a-b-c\r\n-",
                    {},
                    "-",
                    "",
                    "gn",
                    "",
                    {"abc", ""},
                    {2, 1},
                    true},
        ReplaceCase{"IgnoreCaseWholeWords",
                    "Ab xab aB",
                    {},
                    "ab",
                    "c",
                    "guwn",
                    "",
                    {"c xab c"},
                    {1, 8},
                    true},
        ReplaceCase{"GlobalNotFoundEndsAtEnd",
                    "abc\r\nxyz",
                    {},
                    "q",
                    "X",
                    "g",
                    "\x1b",
                    {"abc", "xyz"},
                    {2, 4},
                    false},
        ReplaceCase{"OnceNotFoundStays",
                    "abc\r\nxyz",
                    {Right},
                    "q",
                    "X",
                    "",
                    "\x1b",
                    {"abc", "xyz"},
                    {1, 2},
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Replace, PromptsAndQuestionOnStatusRow) {
  EditorHarness h("xx ab");
  GuardAgainstSpinning(h);
  std::vector<std::string> rows;
  // Runs at the Call points of the script, so the four entries come in the order of the prompts,
  // with the question last.
  const auto capture = [&] { rows.push_back(h.Row(1)); };
  h.Key(Ctrl('Q')).Text("a").Pause();
  h.machine().Call(capture);
  h.Text("ab").Key(Enter).Pause();
  h.machine().Call(capture);
  h.Text("X").Key(Enter).Pause();
  h.machine().Call(capture);
  h.Key(Enter).Pause();
  h.machine().Call(capture);
  h.Text("j");
  ASSERT_EQ(h.Run(), -1);
  EXPECT_EQ(rows, (std::vector<std::string>{Padded("Suchen: "), Padded("Ersetzen durch: "),
                                            Padded("Options: "), Padded(std::string(Question))}));
  // Looked at after the run, across the full width, so neither the prompts nor the question may
  // leave a differently coloured patch behind.
  for (int col = 1; col <= 80; ++col) EXPECT_EQ(h.Attr(col, 1), 0x30) << col;
  EXPECT_EQ(h.Lines(), std::vector<std::string>{"xx X"});
  EXPECT_EQ(StatusPosition(h), (Position{1, 5}));
}

TEST(Replace, RepeatAsksAgain) {
  EditorHarness h("ab ab ab");
  ReplaceKeys(h, "ab", "X", "");
  // ^L repeats the replace with its question, not merely the search. The first yes leaves the
  // cursor on 2, the repeat replaces the match at 3 and ends on 4.
  h.Text("j").Key(Ctrl('L')).Text("j");
  ASSERT_EQ(h.Run(), -1);
  EXPECT_EQ(h.Lines(), std::vector<std::string>{"X X ab"});
  EXPECT_EQ(StatusPosition(h), (Position{1, 4}));
}

TEST(Replace, EmptySearchTextReplacesNothing) {
  // The options G and N stay from the first run; ^L then repeats a global
  // replace without asking, of the empty text left by the abandoned prompt.
  EditorHarness h("ab\r\nab");
  ReplaceKeys(h, "ab", "X", "gn");
  h.Pause();  // keys typed during a run without asking would hurry it
  h.Key(Ctrl('Q')).Text("a").Key(Enter).Pause();
  // Installed after the pause, so only the repeated run is counted. An empty text would match at
  // any position, and a run that kept replacing it would not come to an end.
  h.machine().Call([] { peeks::Install(10000); });
  h.Key(Ctrl('L'));
  ASSERT_EQ(h.Run(), -1);
  EXPECT_EQ(h.Lines(), (std::vector<std::string>{"X", "X"}));
  // Where the first run ended; the repeat neither moves the cursor nor inserts anything.
  EXPECT_EQ(StatusPosition(h), (Position{2, 2}));
}

TEST(Replace, EmptySearchTextRepeatedOnceAsksAtCursor) {
  // A replace without G of the empty text left by the abandoned prompt:
  // the empty text is found at the cursor, and the question is asked.
  EditorHarness h("abc abc");
  GuardAgainstSpinning(h);
  // The "n" below leaves the cursor one right of the match at column 2, so on column 3. The
  // abandoned prompt then empties the search text but keeps "ZZ", which the repeat inserts there:
  // "ab" + "ZZ" + "c abc", with the cursor behind it on 5.
  ReplaceKeys(h, "b", "ZZ", "");
  h.Text("n");
  h.Key(Ctrl('Q')).Text("a").Key(Enter);
  std::string question;
  h.Key(Ctrl('L')).Pause();
  h.machine().Call([&] { question = h.Row(1); });
  h.Text("j");
  ASSERT_EQ(h.Run(), -1);
  EXPECT_EQ(question, Padded(std::string(Question)));
  EXPECT_EQ(h.Lines(), std::vector<std::string>{"abZZc abc"});
  EXPECT_EQ(StatusPosition(h), (Position{1, 5}));
}

struct LongLineCase {
  const char* name;
  // Replacing one character by ten makes the line nine longer, and 255 is the limit: 246 becomes
  // 255 and fits, 247 would become 256 and is refused.
  int length;  // of the first line, which holds one match
  std::string answers;
  bool firstReplaced;
};

void PrintTo(const LongLineCase& c, std::ostream* out) { *out << c.name; }

class LongLineTable : public ::testing::TestWithParam<LongLineCase> {};

TEST_P(LongLineTable, RefusesLineOverLimit) {
  const LongLineCase& c = GetParam();
  std::string first(static_cast<std::size_t>(c.length), 'x');
  first[0] = 'b';
  EditorHarness h(first + "\r\nb");
  const std::string replacement(10, 'c');
  // Empty answers mean a run without questions; otherwise the run asks and the answers are one per
  // match.
  ReplaceKeys(h, "b", replacement, c.answers.empty() ? "gn" : "g");
  h.Text(c.answers);
  ASSERT_EQ(h.Run(), -1);
  const std::string firstAfter = c.firstReplaced ? replacement + first.substr(1) : first;
  EXPECT_EQ(h.Lines(), (std::vector<std::string>{firstAfter, replacement}));
  // A refused line rings the bell once and stays as it was, and the run carries on: the second
  // line is replaced in each case, which also explains the cursor behind its ten characters and
  // the modified flag.
  EXPECT_EQ(h.machine().bellCount, c.firstReplaced ? 0 : 1);
  EXPECT_EQ(StatusPosition(h), (Position{2, 11}));
  EXPECT_TRUE(h.EditSession().Text.ModifiedFlag);
}

INSTANTIATE_TEST_SUITE_P(Replace, LongLineTable,
                         ::testing::Values(LongLineCase{"NoAskExactlyFits", 246, "", true},
                                           LongLineCase{"NoAskOneTooMany", 247, "", false},
                                           LongLineCase{"AskedOneTooMany", 250, "jj", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Replace, KeyDuringRunWithoutAskingStillRepaintsAtEnd) {
  // The key typed with the answers switches the repaints off at the first
  // match; the single replacement must still show once the run is over.
  EditorHarness h(MarkedText(10, 3, "foo"));
  ReplaceKeys(h, "foo", "bar", "n");
  h.Text("x");
  ASSERT_EQ(h.Run(), -1);
  EXPECT_EQ(h.Lines()[2], "line 3 bar");
  EXPECT_EQ(h.Row(4), Padded("line 3 bar")) << h.Dump();
  // A run that switched the repaints off has to switch them on again, or later edits would not
  // show.
  EXPECT_TRUE(h.EditSession().DisplayUpdates);
}

TEST(Replace, KeyDuringGlobalRunWithoutAskingEndsPainted) {
  const auto word = [](int i, const char* rest) {
    return std::string(1, 'w').append(std::to_string(i)).append(rest);
  };
  std::string file;
  // The last line ends in a break as well, so the text has a 41st, empty line, and that is where
  // the global run finishes.
  for (int i = 1; i <= 40; ++i) file += word(i, " foo\r\n");
  EditorHarness h(file);
  ReplaceKeys(h, "foo", "bar", "gn");
  h.Text("x");
  ASSERT_EQ(h.Run(), -1);
  const std::vector<std::string> lines = h.Lines();
  for (int i = 0; i < 40; ++i) EXPECT_EQ(lines[static_cast<std::size_t>(i)], word(i + 1, " bar"));
  // The global jump has gone to the end of the text and painted it.
  EXPECT_EQ(StatusPosition(h), (Position{41, 1}));
  EXPECT_EQ(h.Row(22), Padded("w40 bar")) << h.Dump();
}

// --- The confirmation question waits ----------------------------------------------

TEST(Replace, CursorAlternatesBetweenQuestionAndMatch) {
  EditorHarness h("xx ab");
  GuardAgainstSpinning(h);
  ReplaceKeys(h, "ab", "X", "");
  struct Seen {
    int col, row;
    // The machine's virtual time, so the rate measured below does not depend on how fast the test
    // runs.
    std::uint64_t ms;
  };
  std::vector<Seen> seen;
  for (int i = 0; i < 4; ++i) {
    h.Pause();
    h.machine().Call([&] {
      seen.push_back({h.CursorCol(), h.CursorRow(), h.machine().virtualMs});
    });
  }
  h.Text("j");
  ASSERT_EQ(h.Run(), -1);
  ASSERT_EQ(seen.size(), 4u);
  // The question first, then the match (column 4 of the first text row).
  EXPECT_EQ(seen[0].col, 17);
  EXPECT_EQ(seen[0].row, 1);
  EXPECT_EQ(seen[1].col, 4);
  EXPECT_EQ(seen[1].row, 2);
  EXPECT_EQ(seen[2].col, 17);
  EXPECT_EQ(seen[2].row, 1);
  EXPECT_EQ(seen[3].col, 4);
  EXPECT_EQ(seen[3].row, 2);
  // A steady rate of about three moves a second.
  for (std::size_t i = 1; i < seen.size(); ++i) {
    const std::uint64_t step = seen[i].ms - seen[i - 1].ms;
    EXPECT_GE(step, 250u);
    EXPECT_LE(step, 500u);
  }
  EXPECT_EQ(h.Lines(), std::vector<std::string>{"xx X"});
}

TEST(Replace, WaitingQuestionSleepsInsteadOfPolling) {
  // Ten seconds of the user thinking: the editor must spend them in timed
  // waits, looking at the keyboard a few times per cursor move, not
  // thousands of times.
  constexpr int Pauses = 30;
  EditorHarness h("xx ab");
  GuardAgainstSpinning(h);
  ReplaceKeys(h, "ab", "X", "");
  // Lets the question come up first, so that neither the search nor the prompts count as waiting.
  h.Pause();
  std::uint64_t startMs = 0;
  h.machine().Call([&] {
    startMs = h.machine().virtualMs;
    // Well above the 4 per pause allowed at the end, so an editor that looks somewhat too often
    // fails with its count shown, and only one that really spins is stopped by the exception.
    peeks::Install(20 * Pauses);
  });
  for (int i = 0; i < Pauses; ++i) h.Pause();
  int peeksSeen = -1;
  std::uint64_t waitedMs = 0;
  h.machine().Call([&] {
    // Taken before the answer is typed, so the keys that end the question are not counted.
    peeksSeen = peeks::count;
    waitedMs = h.machine().virtualMs - startMs;
  });
  h.Text("n");
  ASSERT_EQ(h.Run(), -1);
  // 30 pauses of at least 333 ms come to 9990 ms, and in that time at most 120 peeks are allowed.
  // The two checks belong together: few peeks mean something only if the time really passed.
  EXPECT_GE(waitedMs, 333u * Pauses);
  EXPECT_LE(peeksSeen, 4 * Pauses);
  EXPECT_EQ(h.Lines(), std::vector<std::string>{"xx ab"});
}

}  // namespace
