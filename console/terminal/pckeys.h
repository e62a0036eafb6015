// The PC keyboard's key words (scan code in the high byte, character code
// in the low byte) for the keys a terminal reports, as the BIOS keyboard
// service of a US-layout enhanced keyboard would deliver them.
#pragma once

#include <cstdint>

namespace vt {

// Modifiers as xterm encodes them in its key sequences (parameter - 1).
struct Modifiers {
  bool shift = false, alt = false, ctrl = false;
};
// From xterm's modifier parameter (1 = none, 2 = Shift, 3 = Alt, 5 = Ctrl,
// ...; Meta counts as Alt).
Modifiers ModifiersFromParameter(int parameter);

enum class EditingKey { Up, Down, Left, Right, Home, End, PageUp, PageDown, Insert, Delete };

// A byte typed without Alt: printable ASCII, and the control bytes that
// keys give (Enter 1C0Dh, Tab 0F09h, both Backspace bytes 0E08h, Ctrl+A
// 1E01h ...). 0 for a byte no key gives (ESC is decoded by the caller).
std::uint16_t KeyWordForByte(std::uint8_t byte);
// A typed code page 437 character outside ASCII: no scan code, as the PC
// gives for characters entered with Alt and the keypad.
std::uint16_t KeyWordForCharacter(std::uint8_t cp437);
// A byte typed with Alt (the terminal sends ESC before it): letters,
// digits and punctuation give their Alt scan code and character 0; 0 for
// bytes the PC has no Alt form of.
std::uint16_t AltKeyWord(std::uint8_t byte);
std::uint16_t EditingKeyWord(EditingKey key, Modifiers mods);
// F1 to F12; 0 for other numbers.
std::uint16_t FunctionKeyWord(int number, Modifiers mods);
// Shift+Tab.
constexpr std::uint16_t BackTabKeyWord = 0x0F00;
constexpr std::uint16_t EscKeyWord = 0x011B;

}  // namespace vt
