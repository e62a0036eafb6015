// Code page 437 to UTF-8: what a typed file name becomes on the file system.
#include "console/codepage.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// `cp437` holds the bytes as typed, one per character, and `utf8` the bytes expected for the file
// system.
struct Utf8Case {
  const char* name;
  std::string cp437;
  std::string utf8;
};

void PrintTo(const Utf8Case& c, std::ostream* out) { *out << c.name; }

class Utf8Table : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Table, GivesTheGlyphsInUtf8) {
  EXPECT_EQ(Cp437ToUtf8(GetParam().cp437), GetParam().utf8);
}

// The literals of the SharpS case are split because a hex escape takes in every hex digit that
// follows: the "e" would otherwise become part of \xE1.
INSTANTIATE_TEST_SUITE_P(
    Texts, Utf8Table,
    ::testing::Values(Utf8Case{"Empty", "", ""},
                      Utf8Case{"AsciiAsTyped", "name-1.TXT", "name-1.TXT"},
                      Utf8Case{"Umlaut", "b\x84r.txt", "b\xC3\xA4r.txt"},
                      Utf8Case{"CapitalUmlauts", "\x8E\x99\x9A", "\xC3\x84\xC3\x96\xC3\x9C"},
                      Utf8Case{"SharpS",
                               "Stra\xE1"
                               "e",
                               "Stra\xC3\x9F"
                               "e"},
                      Utf8Case{"ThreeByteGlyphs", "\xC4\xDB\x9E",
                               "\xE2\x94\x80\xE2\x96\x88\xE2\x82\xA7"},
                      Utf8Case{"FirstAndLastHighBytes", "\x80\xFF", "\xC3\x87\xC2\xA0"},
                      // Bytes below 128, the control range included, are
                      // used as they are, not as their screen glyphs.
                      Utf8Case{"LowBytesAsTyped", "\x01\x7F", "\x01\x7F"}),
    [](const auto& info) { return std::string(info.param.name); });

// Reads one UTF-8 character of two or three bytes.
char32_t DecodeOne(const std::string& utf8) {
  // The step through uint8_t keeps a byte such as 0xE2 from being sign-extended where char is
  // signed.
  const auto b = [&](std::size_t i) {
    return static_cast<char32_t>(static_cast<std::uint8_t>(utf8[i]));
  };
  // C3 A4 gives 3 << 6 | 0x24 = 0xE4.
  if (utf8.size() == 2) return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
  // E2 94 80 gives 0x2000 | 0x500 | 0 = 0x2500.
  return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
}

TEST(Cp437ToUtf8, EveryHighByteBecomesItsOwnGlyph) {
  std::set<std::string> seen;
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    const std::string utf8 = Cp437ToUtf8(std::string(1, static_cast<char>(byte)));
    // An ASSERT, since DecodeOne reads up to three bytes without checking that they are there.
    ASSERT_TRUE(utf8.size() == 2 || utf8.size() == 3) << "byte " << byte;
    EXPECT_EQ(DecodeOne(utf8), UnicodeOfCp437(static_cast<std::uint8_t>(byte))) << "byte " << byte;
    // The way back must give the same byte, so the two tables cannot drift apart unnoticed.
    EXPECT_EQ(Cp437OfUnicode(DecodeOne(utf8)), byte) << "byte " << byte;
    // The insert fails when an earlier byte already gave this glyph.
    EXPECT_TRUE(seen.insert(utf8).second) << "byte " << byte;
  }
}

}  // namespace
