// How a PC attribute byte looks on a terminal: the PC's 16 colours as the
// closest colours the terminal has (its fixed 256-colour palette, or the
// ANSI colours), or the monochrome adapter's normal, bright, reverse and
// underlined text on a terminal with fewer than 8 colours.
#pragma once

#include <cstdint>

namespace vt {

enum class ColourDepth { Monochrome, Ansi8, Ansi16, Palette256 };

// The depth used for a terminal reporting `colours` colours.
ColourDepth DepthForColours(int colours);

struct Rgb {
  int r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The PC's colour `index` (0-15): black, blue, green, cyan, red, magenta,
// brown, light grey, then their bright forms.
Rgb PcColour(int index);
// The colour of xterm's 256-colour palette numbered 16-255 (the 6x6x6
// cube and the grey ramp, which terminals do not theme).
Rgb PaletteColour(int index);
// The palette entry (16-255) closest to `c`.
int NearestPaletteIndex(Rgb c);

// Terminal colour numbers (-1: the terminal's default colour) and
// attributes for a cell.
struct CellLook {
  int fg = -1, bg = -1;
  bool bold = false, underline = false, reverse = false, invisible = false;
  friend bool operator==(const CellLook&, const CellLook&) = default;
};

// The blink bit (7) is ignored: the background has eight colours.
CellLook LookOfAttribute(std::uint8_t attr, ColourDepth depth);

}  // namespace vt
