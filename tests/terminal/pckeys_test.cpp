// The PC key words for modified keys and the xterm modifier parameter.
#include "console/terminal/pckeys.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

TEST(PcKeysTest, ModifierParameter) {
  struct Case {
    int parameter;
    bool shift, alt, ctrl;
  };
  // The parameter is 1 plus a sum of bits: Shift 1, Alt 2, Ctrl 4, Meta 8. So 6 is 1 + 1 + 4,
  // Shift and Ctrl, and 9 is Meta alone, which counts as Alt. A parameter of 0 means no modifier,
  // like 1.
  for (const Case c :
       {Case{0, false, false, false}, Case{1, false, false, false}, Case{2, true, false, false},
        Case{3, false, true, false}, Case{4, true, true, false}, Case{5, false, false, true},
        Case{6, true, false, true}, Case{7, false, true, true}, Case{8, true, true, true},
        Case{9, false, true, false}}) {
    const Modifiers m = ModifiersFromParameter(c.parameter);
    EXPECT_EQ(m.shift, c.shift) << c.parameter;
    EXPECT_EQ(m.alt, c.alt) << c.parameter;
    EXPECT_EQ(m.ctrl, c.ctrl) << c.parameter;
  }
}

TEST(PcKeysTest, FunctionKeysInEveryShiftState) {
  struct Case {
    int number;
    Modifiers mods;
    std::uint16_t word;
  };
  // F1 to F10 have scan codes in a row from a base for each shift state: 3Bh plain, 54h Shift, 5Eh
  // Ctrl, 68h Alt. Shift+F10 is 54h + 9 = 5Dh. F11 and F12 lie outside these rows, and numbers
  // below 1 or above 12 give 0, no key.
  const Case cases[] = {
      {1, {}, 0x3B00},
      {10, {}, 0x4400},
      {11, {}, 0x8500},
      {12, {}, 0x8600},
      {1, {.shift = true}, 0x5400},
      {10, {.shift = true}, 0x5D00},
      {11, {.shift = true}, 0x8700},
      {1, {.ctrl = true}, 0x5E00},
      {10, {.ctrl = true}, 0x6700},
      {12, {.ctrl = true}, 0x8A00},
      {1, {.alt = true}, 0x6800},
      {10, {.alt = true}, 0x7100},
      {12, {.alt = true}, 0x8C00},
      {0, {}, 0},
      {13, {}, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FunctionKeyWord(c.number, c.mods), c.word) << "F" << c.number;
}

TEST(PcKeysTest, EditingKeysInEveryShiftState) {
  struct Case {
    EditingKey key;
    std::uint16_t plain, ctrl, alt;
  };
  const Case cases[] = {
      {EditingKey::Up, 0x4800, 0x8D00, 0x9800},     {EditingKey::Down, 0x5000, 0x9100, 0xA000},
      {EditingKey::Left, 0x4B00, 0x7300, 0x9B00},   {EditingKey::Right, 0x4D00, 0x7400, 0x9D00},
      {EditingKey::Home, 0x4700, 0x7700, 0x9700},   {EditingKey::End, 0x4F00, 0x7500, 0x9F00},
      {EditingKey::PageUp, 0x4900, 0x8400, 0x9900}, {EditingKey::PageDown, 0x5100, 0x7600, 0xA100},
      {EditingKey::Insert, 0x5200, 0x9200, 0xA200}, {EditingKey::Delete, 0x5300, 0x9300, 0xA300},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EditingKeyWord(c.key, {}), c.plain);
    // Shift has no words of its own for these keys, so the plain one is expected.
    EXPECT_EQ(EditingKeyWord(c.key, {.shift = true}), c.plain);
    EXPECT_EQ(EditingKeyWord(c.key, {.ctrl = true}), c.ctrl);
    EXPECT_EQ(EditingKeyWord(c.key, {.alt = true}), c.alt);
  }
}

TEST(PcKeysTest, EveryLetterWithCtrlAndAltHasItsScanCode) {
  // The letters in the order of their scan codes, row by row.
  const struct {
    const char* letters;
    std::uint8_t firstScan;
  } rows[] = {{"QWERTYUIOP", 0x10}, {"ASDFGHJKL", 0x1E}, {"ZXCVBNM", 0x2C}};
  for (const auto& row : rows) {
    std::uint8_t scan = row.firstScan;
    // Scan codes rise by one along a keyboard row: Q is 10h, W 11h, and P, the tenth, 19h.
    for (const char* p = row.letters; *p != '\0'; ++p, ++scan) {
      const auto lower = static_cast<std::uint8_t>(*p - 'A' + 'a');
      EXPECT_EQ(KeyWordForByte(lower), scan << 8 | lower) << *p;
      EXPECT_EQ(AltKeyWord(lower), scan << 8) << *p;
      const auto ctrl = static_cast<std::uint8_t>(*p - 'A' + 1);
      if (ctrl != 8 && ctrl != 9 && ctrl != 13) {
        EXPECT_EQ(KeyWordForByte(ctrl), scan << 8 | ctrl) << "Ctrl+" << *p;
      }
    }
  }
}

TEST(PcKeysTest, NoKeyWordForEscAndNonKeys) {
  EXPECT_EQ(KeyWordForByte(0x1B), 0);
  EXPECT_EQ(KeyWordForByte(0x80), 0);
  EXPECT_EQ(AltKeyWord(' '), 0);
  EXPECT_EQ(AltKeyWord(0x1B), 0);
  EXPECT_EQ(AltKeyWord(0xC3), 0);
  // A character without a key on the PC keyboard keeps its code with scan code 0, where
  // KeyWordForByte gives 0 for bytes such as 80h. Plain ASCII still gets its scan code.
  EXPECT_EQ(KeyWordForCharacter(0x84), 0x0084);
  EXPECT_EQ(KeyWordForCharacter('a'), 0x1E61);
}

}  // namespace
}  // namespace vt
