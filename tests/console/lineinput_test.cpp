// The console line input: echo, erase keys, recall of the previous line,
// the 126-character limit and keys without character code.
#include <gtest/gtest.h>

#include "machine_fixture.h"

namespace {

using namespace pc::keys;

class LineInputTest : public MachineTest {
 protected:
  // The base SetUp has to come first, because it starts the machine that the console calls below
  // work on.
  void SetUp() override {
    MachineTest::SetUp();
    // The window ends at row 24 of a 25-row screen, so scrolling starts at row 24.
    SetTextWindow(1, 1, 80, 24);
    MoveCursor(1, 1);
    ConsoleWrite("Datei: ");
  }
  // Types `keys` followed by Enter and reads the line.
  std::string Read(std::initializer_list<std::uint16_t> keys) {
    // All keys are scripted before the read starts. Without the closing Enter the read would run
    // into the end of the script.
    for (std::uint16_t k : keys) machine().Key(k);
    machine().Key(Enter);
    return ReadConsoleLine();
  }
  std::string Row1() { return pc::ScreenRowText(1).substr(0, 20); }
};

TEST_F(LineInputTest, EchoesAndEndsOnTheNextRow) {
  machine().Text("abc");
  machine().Key(Enter);
  EXPECT_EQ(ReadConsoleLine(), "abc");
  EXPECT_EQ(Row1(), "Datei: abc          ");
  EXPECT_EQ(ConsoleX(), 1);
  EXPECT_EQ(ConsoleY(), 2);
}

// The cursor cannot go below the window, so it stays on row 24 and the entered line moves up to
// row 23.
TEST_F(LineInputTest, EnterOnTheBottomRowScrolls) {
  MoveCursor(1, 24);
  machine().Text("x");
  machine().Key(Enter);
  EXPECT_EQ(ReadConsoleLine(), "x");
  EXPECT_EQ(ConsoleY(), 24);
  EXPECT_EQ(pc::ScreenRowText(23).substr(0, 2), "x ");
}

struct EraseCase {
  const char* name;
  std::vector<std::uint16_t> keys;
  const char* line;
  const char* screen;  // row 1 from the column after the prompt, 6 wide
};

void PrintTo(const EraseCase& c, std::ostream* out) { *out << c.name; }

class LineInputKeys : public LineInputTest, public ::testing::WithParamInterface<EraseCase> {};

TEST_P(LineInputKeys, EditTheLineAndTheScreenAlike) {
  const EraseCase& c = GetParam();
  for (std::uint16_t k : c.keys) machine().Key(k);
  machine().Key(Enter);
  EXPECT_EQ(ReadConsoleLine(), c.line);
  // The prompt "Datei: " fills columns 1 to 7, so the typed text begins at index 7 of the row.
  EXPECT_EQ(pc::ScreenRowText(1).substr(7, 6), c.screen);
}

// The third Ctrl+S finds an empty line and must do nothing. Esc and Ctrl+A each drop the whole
// line, and typing can go on after them. F1 arrives as code 0 and then 59: the 0 is ignored and 59
// is taken as ';', just as scan code 0x4B becomes 'K'.
INSTANTIATE_TEST_SUITE_P(
    Keys, LineInputKeys,
    ::testing::Values(
        EraseCase{"Backspace", {'a', 'b', 'c', Backspace, 'd'}, "abd", "abd   "},
        EraseCase{"CtrlS", {'a', 'b', Ctrl('s'), Ctrl('s'), Ctrl('s'), 'x'}, "x", "x     "},
        EraseCase{"Esc", {'a', 'b', 'c', Esc, 'z'}, "z", "z     "},
        EraseCase{"CtrlA", {'a', 'b', 'c', Ctrl('a')}, "", "      "},
        EraseCase{"OtherControlKeysIgnored", {'a', Ctrl('b'), Tab, Ctrl('g'), 'b'}, "ab", "ab    "},
        EraseCase{"ScanCodeTakenAsCharacter", {'a', F1, Scan(0x4B)}, "a;K", "a;K   "},
        EraseCase{"RecallWithoutPreviousLine", {'a', Ctrl('d'), Ctrl('f')}, "a", "a     "}),
    [](const auto& info) { return std::string(info.param.name); });

// Recall works by position: ^D copies one character of the previous line, the one at the current
// length, and ^F copies all from there on. With "he" as the previous line, a typed 'x' stands in
// for the 'h', and ^F adds only the "e".
TEST_F(LineInputTest, CtrlDAndCtrlFBringBackThePreviousLine) {
  EXPECT_EQ(Read({'h', 'e', 'l', 'l', 'o'}), "hello");
  MoveCursor(1, 5);
  EXPECT_EQ(Read({Ctrl('d'), Ctrl('d')}), "he");
  MoveCursor(1, 6);
  // The previous line is now "he": ^F brings back nothing past it.
  EXPECT_EQ(Read({'x', Ctrl('f')}), "xe");
  MoveCursor(1, 7);
  // After Backspace the line is 3 long and the previous line "xe" only 2, so ^F has nothing to
  // add.
  EXPECT_EQ(Read({'a', 'b', 'c', 'd', Backspace, Ctrl('f')}), "abc");
  MoveCursor(1, 8);
  EXPECT_EQ(Read({Ctrl('f'), Ctrl('d')}), "abc");
  EXPECT_EQ(pc::ScreenRowText(8).substr(0, 4), "abc ");
}

TEST_F(LineInputTest, TakesAtMost126Characters) {
  machine().Text(std::string(130, 'q'));
  machine().Key(Backspace);
  machine().Text("zz");
  machine().Key(Enter);
  const std::string line = ReadConsoleLine();
  // Of the 130 characters 126 are taken. Backspace leaves 125, the first 'z' fills the last place
  // and the second is dropped.
  EXPECT_EQ(line, std::string(125, 'q') + "z");
  MoveCursor(1, 10);
  machine().Text("ab");
  machine().Key(Ctrl('f'));
  machine().Key(Enter);
  // ^F starts at the third character of the previous line: 123 of its 125 'q' and the 'z' follow
  // "ab", 126 characters again.
  EXPECT_EQ(ReadConsoleLine(), "ab" + std::string(123, 'q') + "z");
}

// The previous line outlasts a single read, so only the reset keeps it from reaching the next one.
TEST_F(LineInputTest, ResetForgetsThePreviousLine) {
  EXPECT_EQ(Read({'a', 'b'}), "ab");
  ResetConsoleLineHistory();
  EXPECT_EQ(Read({Ctrl('f')}), "");
}

}  // namespace
