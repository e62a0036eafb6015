// PC attributes as terminal colours: the palette entries closest to the PC
// colours, the ANSI numbering, eight-colour bold, and the monochrome
// adapter's attributes.
#include "console/terminal/colours.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iomanip>

#include "casename.h"

namespace vt {
namespace {

// Checks how a PC attribute byte becomes a terminal look. The terminal's colour count picks a
// depth, and LookOfAttribute turns attribute and depth into colours and flags. For the 256-colour
// depth the PC colour is matched by its RGB value to the nearest palette entry, so the palette
// values and the matching are tested separately before whole attributes are. The last table covers
// all four depths.
TEST(ColoursTest, DepthFromTheTerminalsColourCount) {
  EXPECT_EQ(DepthForColours(0), ColourDepth::Monochrome);
  EXPECT_EQ(DepthForColours(2), ColourDepth::Monochrome);
  EXPECT_EQ(DepthForColours(7), ColourDepth::Monochrome);
  EXPECT_EQ(DepthForColours(8), ColourDepth::Ansi8);
  EXPECT_EQ(DepthForColours(16), ColourDepth::Ansi16);
  // Counts between two depths fall to the lower one: 88 colours are used as 16, because the
  // palette indices hold for the 256-colour layout.
  EXPECT_EQ(DepthForColours(88), ColourDepth::Ansi16);
  EXPECT_EQ(DepthForColours(256), ColourDepth::Palette256);
  EXPECT_EQ(DepthForColours(1 << 24), ColourDepth::Palette256);
}

// Entries 16 to 231 form a cube, 16 + 36r + 6g + b with r, g and b from 0 to 5. So 196 is 16 +
// 36*5, pure red, and 231 has all three at 5.
TEST(ColoursTest, PaletteEntriesAreXtermsFixedColours) {
  EXPECT_EQ(PaletteColour(16), (Rgb{0, 0, 0}));
  EXPECT_EQ(PaletteColour(21), (Rgb{0, 0, 0xFF}));
  EXPECT_EQ(PaletteColour(196), (Rgb{0xFF, 0, 0}));
  EXPECT_EQ(PaletteColour(231), (Rgb{0xFF, 0xFF, 0xFF}));
  // The grey ramp starts here and rises by 10 an entry: 255 is 8 + 23*10 = 238, or EE.
  EXPECT_EQ(PaletteColour(232), (Rgb{8, 8, 8}));
  EXPECT_EQ(PaletteColour(255), (Rgb{0xEE, 0xEE, 0xEE}));
}

struct PcColourCase {
  int pc;
  int palette;  // the nearest entry
};

void PrintTo(const PcColourCase& c, std::ostream* out) { *out << "PC colour " << c.pc; }

class PcColourTest : public ::testing::TestWithParam<PcColourCase> {};

// The colour number also serves as an attribute: its high half is 0, so the foreground is the
// colour under test, and LookOfAttribute must agree with the direct search.
TEST_P(PcColourTest, NearestPaletteEntry) {
  const PcColourCase c = GetParam();
  EXPECT_EQ(NearestPaletteIndex(PcColour(c.pc)), c.palette) << "PC colour " << c.pc;
  // And no entry is more than a few steps from the PC colour.
  const Rgb want = PcColour(c.pc), got = PaletteColour(c.palette);
  // The limit is on the sum over the three channels. It is measured from the expected entry, so a
  // wrong number in the table fails even if the search returns the same one. Entry 130 is AF 5F
  // 00, which is 15 from the usual PC brown AA 55 00.
  EXPECT_LE(std::abs(want.r - got.r) + std::abs(want.g - got.g) + std::abs(want.b - got.b), 30);
  EXPECT_EQ(LookOfAttribute(static_cast<std::uint8_t>(c.pc), ColourDepth::Palette256).fg,
            c.palette);
}

// All sixteen PC colours are listed. No expected entry is below 16, since terminals let users
// redefine those.
INSTANTIATE_TEST_SUITE_P(Palette, PcColourTest,
                         ::testing::Values(PcColourCase{0, 16}, PcColourCase{1, 19},
                                           PcColourCase{2, 34}, PcColourCase{3, 37},
                                           PcColourCase{4, 124}, PcColourCase{5, 127},
                                           PcColourCase{6, 130}, PcColourCase{7, 248},
                                           PcColourCase{8, 240}, PcColourCase{9, 63},
                                           PcColourCase{10, 83}, PcColourCase{11, 87},
                                           PcColourCase{12, 203}, PcColourCase{13, 207},
                                           PcColourCase{14, 227}, PcColourCase{15, 231}),
                         ByPrintedCase{});

struct LookCase {
  std::uint8_t attr;
  ColourDepth depth;
  // Fields a row does not name keep CellLook's defaults, and the whole look is compared, so an
  // unexpected flag fails as well.
  CellLook look;
};

void PrintTo(const LookCase& c, std::ostream* out) {
  // Indexed by the value of ColourDepth, so the order must follow the enum's.
  static constexpr const char* Depths[] = {"monochrome", "eight colours", "sixteen colours",
                                           "palette"};
  *out << "attribute " << std::hex << std::uppercase << std::setw(2) << std::setfill('0')
       << int{c.attr} << " in " << Depths[static_cast<int>(c.depth)];
}

class LookTest : public ::testing::TestWithParam<LookCase> {};

TEST_P(LookTest, Attribute) {
  const LookCase& c = GetParam();
  const CellLook got = LookOfAttribute(c.attr, c.depth);
  EXPECT_EQ(got, c.look) << "attribute " << std::hex << int{c.attr} << ": fg " << std::dec << got.fg
                         << " bg " << got.bg << " bold " << got.bold << " underline "
                         << got.underline << " reverse " << got.reverse << " invisible "
                         << got.invisible;
}

// The high half of the attribute is the background, the low half the foreground. ANSI swaps bits 0
// and 2: in 1B the background 1 becomes 4, and the foreground 11 = 8+3 becomes 8+6 = 14. In 9E the
// top bit is dropped, so 9 counts as 1 and gives 4. In monochrome, 88 stays hidden although its
// bright bit is set.
INSTANTIATE_TEST_SUITE_P(
    Looks, LookTest,
    ::testing::Values(
        // Light cyan on blue, the editor's text: ANSI has red and blue swapped.
        LookCase{0x1B, ColourDepth::Ansi16, {.fg = 14, .bg = 4}},
        LookCase{0x1B, ColourDepth::Palette256, {.fg = 87, .bg = 19}},
        LookCase{0x30, ColourDepth::Ansi16, {.fg = 0, .bg = 6}},
        LookCase{0x4F, ColourDepth::Ansi16, {.fg = 15, .bg = 1}},
        LookCase{0x06, ColourDepth::Ansi16, {.fg = 3, .bg = 0}},
        // Eight colours: bright is bold.
        LookCase{0x1B, ColourDepth::Ansi8, {.fg = 6, .bg = 4, .bold = true}},
        LookCase{0x17, ColourDepth::Ansi8, {.fg = 7, .bg = 4}},
        // The blink bit is ignored.
        LookCase{0x9E, ColourDepth::Ansi16, {.fg = 11, .bg = 4}},
        // Monochrome: normal, bright, reverse, underline, hidden.
        LookCase{0x07, ColourDepth::Monochrome, {}},
        LookCase{0x0F, ColourDepth::Monochrome, {.bold = true}},
        LookCase{0x70, ColourDepth::Monochrome, {.reverse = true}},
        LookCase{0x78, ColourDepth::Monochrome, {.bold = true, .reverse = true}},
        LookCase{0x01, ColourDepth::Monochrome, {.underline = true}},
        LookCase{0x09, ColourDepth::Monochrome, {.bold = true, .underline = true}},
        LookCase{0x00, ColourDepth::Monochrome, {.invisible = true}},
        LookCase{0x08, ColourDepth::Monochrome, {.invisible = true}},
        LookCase{0x88, ColourDepth::Monochrome, {.invisible = true}},
        LookCase{0x87, ColourDepth::Monochrome, {}}),
    ByPrintedCase{});

}  // namespace
}  // namespace vt
