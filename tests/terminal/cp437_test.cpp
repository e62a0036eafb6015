// The code page 437 glyph table and the typed-character mapping.
#include "console/terminal/cp437.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <set>

#include "casename.h"

namespace vt {
namespace {

// Checks both directions between code page 437 bytes and Unicode. A table compares chosen bytes
// with their glyphs, then loops over the byte range require distinct glyphs and a way back from
// printable ones. The two directions are not exact inverses: glyphs of control bytes give no byte,
// and one byte accepts a second character.
struct GlyphCase {
  std::uint8_t byte;
  char32_t glyph;
};

// The byte is widened to int, as a uint8_t would be printed as a character.
void PrintTo(const GlyphCase& c, std::ostream* out) {
  *out << "byte " << std::hex << std::uppercase << std::setw(2) << std::setfill('0') << int{c.byte};
}

class GlyphTest : public ::testing::TestWithParam<GlyphCase> {};

TEST_P(GlyphTest, ShowsThePcGlyph) {
  EXPECT_EQ(static_cast<std::uint32_t>(Cp437Glyph(GetParam().byte)),
            static_cast<std::uint32_t>(GetParam().glyph))
      << int{GetParam().byte};
}

INSTANTIATE_TEST_SUITE_P(
    Glyphs, GlyphTest,
    ::testing::Values(
        GlyphCase{0x00, U' '}, GlyphCase{0x01, U'☺'}, GlyphCase{0x02, U'☻'}, GlyphCase{0x03, U'♥'},
        GlyphCase{0x07, U'•'}, GlyphCase{0x0A, U'◙'}, GlyphCase{0x0D, U'♪'}, GlyphCase{0x10, U'►'},
        GlyphCase{0x14, U'¶'}, GlyphCase{0x15, U'§'}, GlyphCase{0x1A, U'→'}, GlyphCase{0x1B, U'←'},
        GlyphCase{0x1F, U'▼'}, GlyphCase{' ', U' '}, GlyphCase{'A', U'A'}, GlyphCase{'~', U'~'},
        GlyphCase{0x7F, U'⌂'}, GlyphCase{0x80, U'Ç'}, GlyphCase{0x81, U'ü'}, GlyphCase{0x84, U'ä'},
        GlyphCase{0x8E, U'Ä'}, GlyphCase{0x94, U'ö'}, GlyphCase{0x99, U'Ö'}, GlyphCase{0x9A, U'Ü'},
        GlyphCase{0x9E, U'₧'}, GlyphCase{0xB0, U'░'}, GlyphCase{0xB3, U'│'}, GlyphCase{0xBF, U'┐'},
        GlyphCase{0xC0, U'└'}, GlyphCase{0xC4, U'─'}, GlyphCase{0xC9, U'╔'}, GlyphCase{0xCD, U'═'},
        GlyphCase{0xD9, U'┘'}, GlyphCase{0xDA, U'┌'}, GlyphCase{0xDB, U'█'}, GlyphCase{0xE0, U'α'},
        GlyphCase{0xE1, U'ß'}, GlyphCase{0xE6, U'µ'}, GlyphCase{0xF8, U'°'}, GlyphCase{0xFE, U'■'},
        GlyphCase{0xFF, U'\u00A0'}),
    ByPrintedCase{});

TEST(Cp437Test, EveryByteHasItsOwnGlyph) {
  std::set<char32_t> seen;
  // Starts at 1 because byte 0 shows the same blank as the space and would count as a repeat.
  for (int b = 1; b < 256; ++b) {
    const char32_t g = Cp437Glyph(static_cast<std::uint8_t>(b));
    EXPECT_TRUE(seen.insert(g).second)
        << "byte " << b << " repeats glyph U+" << std::hex << static_cast<std::uint32_t>(g);
    // A0 is the first code point after the ASCII and C1 control ranges, so a byte passed through
    // unchanged fails here. The limit cannot go much higher: § is A7.
    if (b < 0x20 || b == 0x7F) {
      EXPECT_GE(static_cast<std::uint32_t>(g), 0xA0u)
          << "control byte " << b << " must show a graphic glyph";
    }
  }
}

TEST(Cp437Test, PrintableBytesComeBackFromTheirGlyph) {
  for (int b = 0x20; b < 256; ++b) {
    // The house glyph of 7F is not accepted as typed input, as the next test checks.
    if (b == 0x7F) continue;
    const auto back = Cp437FromUnicode(Cp437Glyph(static_cast<std::uint8_t>(b)));
    // Must stop on an empty result, since the next line dereferences it.
    ASSERT_TRUE(back.has_value()) << "byte " << b;
    EXPECT_EQ(*back, b);
  }
}

TEST(Cp437Test, ControlGlyphsAndForeignCharactersGiveNoByte) {
  for (int b = 1; b < 0x20; ++b) {
    EXPECT_FALSE(Cp437FromUnicode(Cp437Glyph(static_cast<std::uint8_t>(b)))) << "byte " << b;
  }
  EXPECT_FALSE(Cp437FromUnicode(U'⌂'));
  EXPECT_FALSE(Cp437FromUnicode(U'€'));
  EXPECT_FALSE(Cp437FromUnicode(U'\t'));
  // Needs more than 16 bits, so a lookup that cut it to F600 would be searching for another
  // character.
  EXPECT_FALSE(Cp437FromUnicode(0x1F600));
  // Byte E1 shows ß, but a typed β is mapped to it as well.
  EXPECT_EQ(Cp437FromUnicode(U'β'), 0xE1);
}

}  // namespace
}  // namespace vt
