// Bracketed paste in a real terminal: a pasted file comes in exactly as it
// was, and nothing pasted is taken as a command.
#include <gtest/gtest.h>

#include <string>

#include "e2e/pty_harness.h"
#include "e2e/velm_fixture.h"

namespace e2e {
namespace {

constexpr std::string_view F2 = "\x1bOQ";

std::string Bracketed(std::string_view text) {
  return "\x1b[200~" + std::string(text) + "\x1b[201~";
}

// An indented source file with tabs and blanks: the indentation would grow
// like a staircase if the line ends went through Enter, and the tabs would
// be lost as cursor moves.
std::string IndentedFile(int lines, std::string_view lineEnd) {
  std::string text;
  for (int i = 0; i < lines; ++i) {
    const int depth = i % 5;
    text += std::string(static_cast<std::size_t>(depth), '\t');
    if (i % 7 == 0) text += "    ";
    text += "statement(" + std::to_string(i) + ");\tcomment";
    text += lineEnd;
  }
  return text;
}

class PasteTest : public VelmTest {
 protected:
  SpawnOptions Options() const { return InXterm({Notes()}); }
};

TEST_F(PasteTest, ThousandIndentedLinesComeInExactlyAsPasted) {
  PtySession velm(Options());
  ASSERT_TRUE(velm.WaitForRow(25, HelpLine)) << velm.Dump();
  // The file as a terminal pastes it: its line ends sent as CR. A new
  // file is saved with LF line ends, so the saved bytes are the file's.
  velm.Send(Bracketed(IndentedFile(1000, "\r")));
  velm.Send(F2);
  const std::string expected = IndentedFile(1000, "\n");
  ASSERT_TRUE(velm.WaitUntil([&] { return dir.Read("notes.txt") == expected; }))
      << velm.Dump() << "\nsaved " << dir.Read("notes.txt").value_or("(nothing)").size()
      << " bytes, expected " << expected.size();
  velm.Send("\x1b");
  const auto status = velm.WaitForExit();
  ASSERT_TRUE(status) << velm.Dump();
  EXPECT_EQ(status->code, 0);
  EXPECT_EQ(TerminalDifferences(velm), "");
}

TEST_F(PasteTest, PastedEscAndCtrlKEndNothing) {
  dir.Write("notes.txt", "line");
  PtySession velm(Options());
  ASSERT_TRUE(velm.WaitForRow(2, "line")) << velm.Dump();
  // Esc would quit an unchanged text; ^K Q would end the editing pass,
  // ^K D would quit.
  velm.Send(Bracketed("\x1b\x0bQ\x0b" "D\x1b"));
  velm.Send("x");
  // Control characters show as their letters.
  ASSERT_TRUE(velm.WaitForRow(2, "[KQKD[xline")) << velm.Dump();
  velm.Send(F2);
  velm.Send("\x1b[C");  // Right: shown once the save is done
  ASSERT_TRUE(velm.WaitUntil([&] { return velm.Cursor().col == 8; })) << velm.Dump();
  EXPECT_EQ(dir.Read("notes.txt"), "\x1b\x0bQ\x0b" "D\x1bxline");
  const auto status = velm.WaitForExit(std::chrono::milliseconds(300));
  EXPECT_FALSE(status) << "velm ended";
}

}  // namespace
}  // namespace e2e
