// The bytes of a frame: cursor addresses only where the next changed cell
// is not where the terminal's cursor stands, an attribute sequence only
// where the attribute changes, code page 437 glyphs as UTF-8, short gaps
// sent again instead of addressed, and the cursor last.
#include "console/terminal/framewriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace vt {
namespace {

constexpr int Rows = 25, Columns = 80;

// Readable stand-ins for the terminal's strings: "<row,col>" addresses
// (five bytes or more, about as long as a real one) and "{attr}" looks.
TerminalControls FakeControls() {
  TerminalControls c;
  c.moveTo = [](std::string& out, int row, int column) {
    out += '<';
    out += std::to_string(row);
    out += ',';
    out += std::to_string(column);
    out += '>';
  };
  for (int a = 0; a < 256; ++a) {
    char text[8];
    std::snprintf(text, sizeof text, "{%02X}", a);
    c.attributeLook[static_cast<std::size_t>(a)] = text;
  }
  for (const int a : {0x1B, 0x30}) {
    c.coloursOnly[a] = true;
    char text[8];
    std::snprintf(text, sizeof text, "(%02X)", a);
    c.colourChange[a] = text;
  }
  c.hidden[0x00] = true;
  c.showCursor = "[show]";
  c.hideCursor = "[hide]";
  c.screenRows = Rows;
  c.screenColumns = Columns;
  return c;
}

struct Screen {
  std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(Rows * pc::StandardRowBytes);
  Screen() {
    for (std::size_t i = 0; i < memory.size(); i += 2) {
      memory[i] = ' ';
      memory[i + 1] = 0x1B;
    }
  }
  void Put(int row, int column, std::string_view text, std::uint8_t attr = 0x1B) {
    for (char ch : text) {
      const std::size_t at = static_cast<std::size_t>(row) * pc::StandardRowBytes +
                             static_cast<std::size_t>(column++) * 2;
      memory[at] = static_cast<std::uint8_t>(ch);
      memory[at + 1] = attr;
    }
  }
};

// The bytes that bring a terminal showing `before` (its cursor at the
// end of the last frame, attribute 1Bh) to `after`.
std::string Encode(const Screen& before, const Screen& after, pc::CursorState cursor,
                   const TerminalControls& controls, TerminalOutputState& state,
                   bool visible = true) {
  const Frame shown{before.memory, {0, 0, 6, 7}};
  const FrameUpdate update = DiffFrames(&shown, after.memory, cursor, {Rows, Columns});
  std::string out;
  EncodeFrame(update, after.memory, cursor, visible, controls, state, out);
  return out;
}

TEST(FrameWriterTest, AddressesAndAttributesOnlyWhereTheyChange) {
  const TerminalControls controls = FakeControls();
  Screen before, after;
  after.Put(2, 10, "ab");
  after.Put(2, 12, "c", 0x30);
  after.Put(3, 0, "d", 0x30);
  after.Put(3, 1, "e", 0x70);
  after.Put(3, 2, "f");
  TerminalOutputState state{0x1B, 0, 0, 1};
  // Between two attributes of colours alone only the colours are sent;
  // to or from any other the whole look, which starts from normal text.
  EXPECT_EQ(Encode(before, after, {3, 3, 6, 7}, controls, state),
            "<2,10>ab(30)c<3,0>d{70}e{1B}f");
  EXPECT_EQ(state.row, 3);
  EXPECT_EQ(state.column, 3);
  EXPECT_EQ(state.attribute, 0x1B);
  // Not knowing what the terminal shows, the whole look is sent.
  Screen again = after;
  again.Put(0, 0, "g", 0x30);
  state.attribute = -1;
  EXPECT_EQ(Encode(after, again, {0, 1, 6, 7}, controls, state), "<0,0>{30}g");
}

TEST(FrameWriterTest, GlyphsAreUtf8AndHiddenTextIsBlank) {
  const TerminalControls controls = FakeControls();
  Screen before, after;
  after.Put(0, 0, "\xC4\x01\x81");  // box line, smiling face, u with diaeresis
  after.Put(0, 3, "x", 0x00);       // black on black: not to be read
  TerminalOutputState state{0x1B, 0, 0, 1};
  EXPECT_EQ(Encode(before, after, {0, 4, 6, 7}, controls, state), "\u2500\u263A\u00FC{00} ");
}

TEST(FrameWriterTest, ShortGapsAreSentAgainLongOnesAddressed) {
  const TerminalControls controls = FakeControls();
  struct Case {
    const char* name;
    int secondColumn;
    std::uint8_t gapAttribute;
    std::string want;
  };
  const std::vector<Case> cases = {
      // "<5,13>" is six bytes: two blanks are cheaper.
      {"two cells", 12, 0x1B, "<5,9>x  y"},
      // Six cells take as many bytes as the address: addressed.
      {"six cells", 16, 0x1B, "<5,9>x<5,16>y"},
      // Cells of another attribute would need two attribute changes.
      {"other attribute", 12, 0x07, "<5,9>x<5,12>y"},
  };
  for (const Case& c : cases) {
    Screen before, after;
    if (c.gapAttribute != 0x1B) {
      before.Put(5, 10, "  ", c.gapAttribute);
      after.Put(5, 10, "  ", c.gapAttribute);
    }
    after.Put(5, 9, "x");
    after.Put(5, c.secondColumn, "y");
    TerminalOutputState state{0x1B, 0, 0, 0};
    EXPECT_EQ(Encode(before, after, {0, 0, 6, 7}, controls, state, false), c.want) << c.name;
  }
}

TEST(FrameWriterTest, LastColumnLeavesTheCursorPositionUnknown) {
  TerminalControls controls = FakeControls();
  Screen before, after;
  after.Put(0, 79, "a");
  after.Put(1, 0, "b");
  TerminalOutputState state{0x1B, 0, 0, 1};
  // After column 80 a terminal may or may not have wrapped: addressed.
  EXPECT_EQ(Encode(before, after, {1, 1, 6, 7}, controls, state), "<0,79>a<1,0>b");

  // A terminal that scrolls when its bottom-right cell is written never
  // gets that cell.
  controls.lastCellWritable = false;
  Screen corner;
  corner.Put(24, 78, "yz");
  state = {0x1B, 0, 0, 1};
  EXPECT_EQ(Encode(before, corner, {0, 0, 6, 7}, controls, state), "<24,78>y<0,0>");
}

TEST(FrameWriterTest, CursorVisibilityIsSentWhenItChanges) {
  const TerminalControls controls = FakeControls();
  Screen same;
  TerminalOutputState state{0x1B, 4, 4, -1};
  // An unchanged screen with the cursor moved: only the cursor.
  EXPECT_EQ(Encode(same, same, {4, 4, 6, 7}, controls, state), "[show]");
  EXPECT_EQ(Encode(same, same, {6, 2, 6, 7}, controls, state), "<6,2>");
  EXPECT_EQ(Encode(same, same, {6, 2, 7, 6}, controls, state, false), "[hide]");
  // Nothing changed at all: nothing is sent.
  const Frame shown{same.memory, {6, 2, 7, 6}};
  std::string out;
  EncodeFrame(DiffFrames(&shown, same.memory, {6, 2, 7, 6}, {Rows, Columns}), same.memory,
              {6, 2, 7, 6}, false, controls, state, out);
  EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace vt
