// The start-up screen in a real terminal: the text under the status row,
// the key help line in the terminal's bottom row, the PC colours, the
// alternate screen, and the part of the screen a small terminal shows.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "e2e/pty_harness.h"
#include "e2e/velm_fixture.h"

namespace e2e {
namespace {

// The colour parameters (30-49, 90-107) of the SGR sequences in `output`.
std::vector<int> ColourParameters(const std::string& output) {
  std::vector<int> found;
  // The next search starts two bytes past this introducer, so a sequence given up by the
  // `continue` below costs only itself and the scan goes on behind it.
  for (std::size_t at = output.find("\x1b["); at != std::string::npos;
       at = output.find("\x1b[", at + 2)) {
    // A private sequence such as "\x1b[?47h" stops at the '?', so `end` does not point at an 'm'
    // and its 47 is not taken for a background colour.
    const std::size_t end = output.find_first_not_of("0123456789;", at + 2);
    if (end == std::string::npos || output[end] != 'm') continue;
    std::string_view params(output.data() + at + 2, end - at - 2);
    while (!params.empty()) {
      const std::size_t semicolon = params.find(';');
      const std::string number(params.substr(0, semicolon));
      // An empty parameter means 0 in SGR, and std::stoi would throw on an empty string.
      const int p = number.empty() ? 0 : std::stoi(number);
      // From "0;97;40" the 97 and the 40 are kept. The numbers behind a 38 or 48 are not treated
      // apart, which is enough for a caller that asks whether there are any at all.
      if ((p >= 30 && p <= 49) || (p >= 90 && p <= 107)) found.push_back(p);
      // This must come before the remove_prefix: npos + 1 wraps to 0, so nothing would be removed
      // and the loop would not end.
      if (semicolon == std::string_view::npos) break;
      params.remove_prefix(semicolon + 1);
    }
  }
  return found;
}

class StartupTest : public VelmTest {
 protected:
  SpawnOptions Options(int rows = 25, int columns = 80) const {
    SpawnOptions o = OnNotes(NumberedLines(60));
    o.rows = rows;
    o.columns = columns;
    // The assignment replaces the list that InXterm filled in, so TERM has to be named again.
    o.env = {{"TERM", "xterm-256color"}, {"LANG", std::nullopt}, {"LC_ALL", std::nullopt}};
    return o;
  }
};

TEST_F(StartupTest, ShowsTextStatusRowAndHelpLine) {
  PtySession velm(Options());
  // The first frame is complete when the cursor has been put in place.
  ASSERT_TRUE(velm.WaitUntil([&] {
    return velm.RowText(25).starts_with(HelpLine) && velm.RowText(24).starts_with("line 23") &&
           velm.Cursor().row == 1 && velm.Cursor().col == 0;
  })) << velm.Dump();
  EXPECT_TRUE(velm.AltScreen());
  for (int row = 2; row <= 24; ++row) {
    EXPECT_TRUE(velm.RowText(row).starts_with("line " + std::to_string(row - 1) + " "))
        << "row " << row << "\n"
        << velm.Dump();
  }
  const std::string status = velm.RowText(1);
  for (const char* label : {"Line", "Col", "Insert", "Indent"}) {
    EXPECT_NE(status.find(label), std::string::npos) << label << "\n" << velm.Dump();
  }
  // 75 characters of help, then five blank columns.
  const std::string help = velm.RowText(25);
  EXPECT_EQ(help.substr(75), "     ") << velm.Dump();
  EXPECT_NE(help[74], ' ') << velm.Dump();
  EXPECT_TRUE(velm.CursorVisible());
}

struct CellColour {
  // Both count from 1, with the column first, as Foreground and Background take them.
  int column, row;
  int fg, bg;  // PC colour numbers
  const char* what;
};

TEST_F(StartupTest, CellsHaveThePcColours) {
  PtySession velm(Options());
  // The bottom row and the first text row are both awaited, because the output may arrive in
  // pieces and the colours below are read only once.
  ASSERT_TRUE(velm.WaitForRow(25, HelpLine)) << velm.Dump();
  ASSERT_TRUE(velm.WaitForRow(2, "line 1")) << velm.Dump();
  const CellColour cells[] = {
      {1, 2, 11, 1, "text: light cyan on blue"}, {70, 10, 11, 1, "blank text cell"},
      {1, 25, 0, 3, "help line: black on cyan"}, {80, 25, 0, 3, "help line end"},
      {2, 1, 0, 3, "status row: black on cyan"},
  };
  for (const CellColour& c : cells) {
    EXPECT_TRUE(CloseTo(velm.Foreground(c.column, c.row), PcRgb(c.fg)))
        << c.what << ": foreground " << Describe(velm.Foreground(c.column, c.row));
    EXPECT_TRUE(CloseTo(velm.Background(c.column, c.row), PcRgb(c.bg)))
        << c.what << ": background " << Describe(velm.Background(c.column, c.row));
  }
}

struct TallCase {
  int terminalRows;
  int helpRow;
};

// Without this overload googletest would print the parameter as raw bytes in its messages.
void PrintTo(const TallCase& c, std::ostream* out) { *out << c.terminalRows << " rows"; }

class TallScreenTest : public StartupTest, public ::testing::WithParamInterface<TallCase> {};

TEST_P(TallScreenTest, HelpLineRow) {
  const TallCase c = GetParam();
  PtySession velm(Options(c.terminalRows));
  ASSERT_TRUE(velm.WaitForRow(c.helpRow, HelpLine)) << velm.Dump();
  EXPECT_TRUE(velm.WaitForRow(c.helpRow - 1, "line " + std::to_string(c.helpRow - 2)))
      << velm.Dump();
  for (int row = c.helpRow + 1; row <= c.terminalRows; ++row) {
    EXPECT_EQ(velm.RowText(row), std::string(80, ' ')) << "row " << row << "\n" << velm.Dump();
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, TallScreenTest,
                         ::testing::Values(TallCase{24, 24}, TallCase{25, 25}, TallCase{42, 42},
                                           TallCase{43, 43}, TallCase{50, 50}, TallCase{60, 60}),
                         [](const ::testing::TestParamInfo<TallCase>& info) {
                           // Test names in a suite must be unique and made of letters, digits and
                           // underscores. This one is built from the height alone, so two cases of
                           // the same height would clash.
                           return "Rows" + std::to_string(info.param.terminalRows);
                         });

TEST_F(StartupTest, TerminalWithoutColoursIsAMonochromeDisplay) {
  SpawnOptions o = Options();
  // The whole list is replaced here, so the LANG and LC_ALL entries from Options are gone as well.
  o.env = {{"TERM", "xterm-mono"}};
  PtySession velm(o);
  ASSERT_TRUE(velm.WaitUntil([&] {
    return velm.RowText(25).starts_with(HelpLine) && velm.RowText(24).starts_with("line 23");
  })) << velm.Dump();
  // This terminal's alternate screen is the old mode 47, which libvterm
  // does not keep track of: look at the bytes.
  EXPECT_NE(velm.Output().find("\x1b[?47h"), std::string::npos);
  // The status row in the monochrome attributes: reverse video.
  EXPECT_TRUE(velm.CellAttributes(2, 1).reverse) << velm.Dump();
  EXPECT_FALSE(velm.CellAttributes(1, 2).reverse) << velm.Dump();
  // Not a single colour was sent.
  EXPECT_EQ(ColourParameters(velm.Output()), std::vector<int>{});
  // The text has not been changed, so Esc ends velm without a question.
  velm.Send("\x1b");
  const auto status = velm.WaitForExit();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 0);
  // Looked for only after the exit, since the old screen is switched back on the way out.
  EXPECT_NE(velm.Output().find("\x1b[?47l"), std::string::npos);
  EXPECT_EQ(TerminalDifferences(velm), "");
}

TEST_F(StartupTest, NarrowTerminalShowsItsRowsAndTheColumnsAtTheCursor) {
  PtySession velm(Options(20, 60));
  ASSERT_TRUE(velm.WaitForRow(20, HelpLine)) << velm.Dump();
  // The whole row is compared: 7 characters and 53 blanks make the 60 columns, so nothing else may
  // stand in it.
  EXPECT_EQ(velm.RowText(19), "line 18" + std::string(53, ' ')) << velm.Dump();
  EXPECT_EQ(velm.RowText(2), "line 1" + std::string(54, ' ')) << velm.Dump();
}

TEST_F(StartupTest, ResizeRedrawsEverything) {
  PtySession velm(Options(20, 60));
  // Waiting for the frame in the old size makes sure that the resize meets a velm that has already
  // drawn.
  ASSERT_TRUE(velm.WaitForRow(19, "line 18")) << velm.Dump();
  velm.Resize(25, 80);
  // The terminal had no row 25 before, so the help line can be there only if velm has drawn again
  // for the new size.
  EXPECT_TRUE(velm.WaitForRow(25, HelpLine)) << velm.Dump();
  EXPECT_TRUE(velm.RowText(2).starts_with("line 1 ")) << velm.Dump();
}

}  // namespace
}  // namespace e2e
