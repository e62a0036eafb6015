// The scan-code tables of the US-layout enhanced PC keyboard.
#include "console/terminal/pckeys.h"

#include <array>

namespace vt {
namespace {

constexpr std::uint16_t Word(std::uint8_t scan, std::uint8_t ch = 0) {
  return static_cast<std::uint16_t>(scan << 8 | ch);
}

// Scan code of the key that types each printable ASCII character
// (20h-7Eh), shifted or not.
constexpr std::array<std::uint8_t, 95> PrintableScan{
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //  !"#$%&'
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ()*+,-./
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 01234567
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 89:;<=>?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ABCDEFG
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // HIJKLMNO
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // PQRSTUVW
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // XYZ[\]^_
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // `abcdefg
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // hijklmno
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // pqrstuvw
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // xyz{|}~
};

std::uint8_t ScanOfPrintable(std::uint8_t byte) { return PrintableScan[byte - 0x20u]; }

struct EditingWords {
  std::uint8_t plain, ctrl, alt;  // Shift leaves these keys unchanged
};
constexpr std::array<EditingWords, 10> EditingTable{{
    {0x48, 0x8D, 0x98},  // Up
    {0x50, 0x91, 0xA0},  // Down
    {0x4B, 0x73, 0x9B},  // Left
    {0x4D, 0x74, 0x9D},  // Right
    {0x47, 0x77, 0x97},  // Home
    {0x4F, 0x75, 0x9F},  // End
    {0x49, 0x84, 0x99},  // PgUp
    {0x51, 0x76, 0xA1},  // PgDn
    {0x52, 0x92, 0xA2},  // Ins
    {0x53, 0x93, 0xA3},  // Del
}};

}  // namespace

Modifiers ModifiersFromParameter(int parameter) {
  const int bits = parameter > 1 ? parameter - 1 : 0;
  return Modifiers{.shift = (bits & 1) != 0, .alt = (bits & 10) != 0, .ctrl = (bits & 4) != 0};
}

std::uint16_t KeyWordForByte(std::uint8_t byte) {
  switch (byte) {
    case 0x00:
      return Word(0x03);  // Ctrl+2 (Ctrl+Space): NUL, no character
    case 0x08:
    case 0x7F:
      return Word(0x0E, 0x08);  // Backspace, whichever byte the terminal sends
    case 0x09:
      return Word(0x0F, 0x09);  // Tab
    case 0x0D:
      return Word(0x1C, 0x0D);  // Enter
    case 0x1B:
      return 0;  // the decoder decides what ESC starts
    case 0x1C:
      return Word(0x2B, 0x1C);  // Ctrl+Backslash
    case 0x1D:
      return Word(0x1B, 0x1D);  // Ctrl+]
    case 0x1E:
      return Word(0x07, 0x1E);  // Ctrl+6
    case 0x1F:
      return Word(0x0C, 0x1F);  // Ctrl+-
    default:
      break;
  }
  if (byte < 0x1B) return Word(ScanOfPrintable(static_cast<std::uint8_t>('A' + byte - 1)), byte);
  if (byte < 0x7F) return Word(ScanOfPrintable(byte), byte);
  return 0;
}

std::uint16_t KeyWordForCharacter(std::uint8_t cp437) {
  if (cp437 < 0x80) return KeyWordForByte(cp437);
  return cp437;
}

std::uint16_t AltKeyWord(std::uint8_t byte) {
  switch (byte) {
    case 0x08:
    case 0x7F:
      return Word(0x0E);  // Alt+Backspace
    case 0x09:
      return Word(0xA5);  // Alt+Tab
    case 0x0D:
      return Word(0x1C);  // Alt+Enter
    default:
      break;
  }
  if (byte <= 0x20 || byte >= 0x7F) return 0;
  const std::uint8_t scan = ScanOfPrintable(byte);
  // The top row 1 ... = has Alt scan codes of its own.
  if (scan >= 0x02 && scan <= 0x0D) return Word(static_cast<std::uint8_t>(0x78 + scan - 0x02));
  return Word(scan);
}

std::uint16_t EditingKeyWord(EditingKey key, Modifiers mods) {
  const EditingWords& w = EditingTable[static_cast<std::size_t>(key)];
  if (mods.ctrl) return Word(w.ctrl);
  if (mods.alt) return Word(w.alt);
  return Word(w.plain);
}

std::uint16_t FunctionKeyWord(int number, Modifiers mods) {
  if (number >= 1 && number <= 10) {
    const int base = mods.ctrl ? 0x5E : mods.alt ? 0x68 : mods.shift ? 0x54 : 0x3B;
    return Word(static_cast<std::uint8_t>(base + number - 1));
  }
  if (number == 11 || number == 12) {
    const int base = mods.ctrl ? 0x89 : mods.alt ? 0x8B : mods.shift ? 0x87 : 0x85;
    return Word(static_cast<std::uint8_t>(base + number - 11));
  }
  return 0;
}

}  // namespace vt
