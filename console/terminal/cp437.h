// Code page 437, the character set of the PC text screen, and its Unicode
// glyphs: how a display-memory byte is shown on a Unicode terminal, and
// which byte a character typed on such a terminal stands for. The table
// itself is the console's (console/codepage.h), which the editor also uses
// for typed file names.
#pragma once

#include <cstdint>
#include <optional>

namespace vt {

// The glyph shown for a display-memory byte. The control range 01h-1Fh and
// 7Fh have graphic glyphs on the PC screen (☺ ☻ ♥ ... ⌂); 00h shows as a
// blank, FFh as a no-break space.
char32_t Cp437Glyph(std::uint8_t byte);

// The byte whose glyph is `ch`, for the printable part of the code page
// (20h-7Eh and 80h-FFh). Control-range glyphs give no byte: as a typed
// key they would act as editor commands. Unmapped characters give none.
std::optional<std::uint8_t> Cp437FromUnicode(char32_t ch);

}  // namespace vt
