// Code page 437, the character set of the PC text screen, and Unicode: the
// glyph each byte shows, the byte a typed character stands for, and the
// UTF-8 form of a text typed in the editor (whose keys are code page 437
// bytes) for a system that names its files in UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The glyph of a byte. The control range 01h-1Fh and 7Fh have graphic
// glyphs on the PC screen (☺ ☻ ♥ ... ⌂); 00h shows as a blank, FFh as a
// no-break space.
char32_t UnicodeOfCp437(std::uint8_t byte);

// The byte whose glyph is `ch`, for the printable part of the code page
// (20h-7Eh and 80h-FFh). Control-range glyphs give no byte: as a typed key
// they would act as editor commands. Unmapped characters give none.
std::optional<std::uint8_t> Cp437OfUnicode(char32_t ch);

// Appends `ch` in UTF-8. Every glyph of the code page lies in the Basic
// Multilingual Plane, and so must `ch`.
void AppendUtf8(std::string& out, char32_t ch);

// `bytes` in UTF-8: bytes 0-127 stay as they are, bytes 128-255 become
// their glyphs (84h, typed as "ä", becomes C3h A4h).
std::string Cp437ToUtf8(std::string_view bytes);
