// PC attributes to terminal colours and attributes.
#include "console/terminal/colours.h"

#include <array>
#include <limits>

namespace vt {
namespace {

// Indexed by PC colour number: bit 0 is blue, bit 1 green, bit 2 red, and bit 3 adds 55h to each
// channel. Entry 6 breaks the pattern with its green halved, giving brown.
constexpr std::array<Rgb, 16> PcPalette{{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

constexpr std::array<int, 6> CubeLevels{0x00, 0x5F, 0x87, 0xAF, 0xD7, 0xFF};

// Squared distance is enough, as results are only compared with each other; the largest, 195075,
// fits an int.
int Distance(Rgb a, Rgb b) {
  const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

// The ANSI numbering has red and blue the other way round.
int AnsiOfPc(int pc) { return (pc & 8) | (pc & 2) | (pc & 1) << 2 | (pc & 4) >> 2; }

// The 240-entry search runs once per PC colour, on the first call; `pc` must be 0-15, since the
// index is unchecked.
int PaletteOfPc(int pc) {
  static const std::array<int, 16> table = [] {
    std::array<int, 16> t{};
    for (int i = 0; i < 16; ++i) t[static_cast<std::size_t>(i)] = NearestPaletteIndex(PcColour(i));
    return t;
  }();
  return table[static_cast<std::size_t>(pc)];
}

CellLook MonochromeLook(std::uint8_t attr) {
  // The monochrome adapter knows no colours: 00h/08h (and their blinking
  // forms) hide the text, 70h is reverse, foreground 1 underlines, bit 3
  // brightens.
  CellLook look;
  const int fg = attr & 7, bg = attr >> 4 & 7;
  if (fg == 0 && bg == 0) {
    look.invisible = true;
    return look;
  }
  look.bold = (attr & 8) != 0;
  // 70h and F0h both come here, the mask above having dropped bit 7.
  if (bg == 7 && fg == 0) {
    look.reverse = true;
  } else if (fg == 1 && bg == 0) {
    look.underline = true;
  }
  return look;
}

}  // namespace

ColourDepth DepthForColours(int colours) {
  if (colours >= 256) return ColourDepth::Palette256;
  if (colours >= 16) return ColourDepth::Ansi16;
  if (colours >= 8) return ColourDepth::Ansi8;
  return ColourDepth::Monochrome;
}

Rgb PcColour(int index) { return PcPalette[static_cast<std::size_t>(index & 15)]; }

// `index` must be 16-255. For 130 the cube offset is 114, so the levels are 3, 1 and 0: AFh, 5Fh,
// 00h.
Rgb PaletteColour(int index) {
  if (index >= 232) {
    const int level = 8 + 10 * (index - 232);
    return {level, level, level};
  }
  const int cube = index - 16;
  return {CubeLevels[static_cast<std::size_t>(cube / 36)],
          CubeLevels[static_cast<std::size_t>(cube / 6 % 6)],
          CubeLevels[static_cast<std::size_t>(cube % 6)]};
}

// The strict comparison keeps the lowest index on a tie. Brown (AA5500h) gives 130, at distance
// 125.
int NearestPaletteIndex(Rgb c) {
  int best = 16, bestDistance = std::numeric_limits<int>::max();
  for (int i = 16; i < 256; ++i) {
    const int d = Distance(c, PaletteColour(i));
    if (d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

// For 1Eh, foreground 14 on background 1, Ansi16 gives 11 on 4, while Ansi8 gives bold 3 on 4.
CellLook LookOfAttribute(std::uint8_t attr, ColourDepth depth) {
  const int fg = attr & 15, bg = attr >> 4 & 7;
  CellLook look;
  switch (depth) {
    case ColourDepth::Monochrome:
      return MonochromeLook(attr);
    case ColourDepth::Palette256:
      look.fg = PaletteOfPc(fg);
      look.bg = PaletteOfPc(bg);
      break;
    case ColourDepth::Ansi16:
      look.fg = AnsiOfPc(fg);
      look.bg = AnsiOfPc(bg);
      break;
    case ColourDepth::Ansi8:
      // Eight colours: the bright half is the bold form of the dark one.
      look.fg = AnsiOfPc(fg & 7);
      look.bg = AnsiOfPc(bg);
      look.bold = (fg & 8) != 0;
      break;
  }
  return look;
}

}  // namespace vt
