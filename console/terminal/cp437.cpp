// The terminal's view of code page 437: the console's table.
#include "console/terminal/cp437.h"

#include "console/codepage.h"

namespace vt {

char32_t Cp437Glyph(std::uint8_t byte) { return UnicodeOfCp437(byte); }

std::optional<std::uint8_t> Cp437FromUnicode(char32_t ch) { return Cp437OfUnicode(ch); }

}  // namespace vt
