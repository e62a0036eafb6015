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

// Text files in UTF-8 hold the high half of the code page as characters:
// 80h-FFh each stand for exactly one character and back, so that a file
// read and written again keeps its bytes. (The control-range glyphs are not
// part of this: bytes 00h-7Fh are the same in both sets.)
//
// The UTF-8 form of a byte 80h-FFh: two or three bytes from a constant
// table, safe to use in a signal handler.
std::string_view Utf8OfHighByte(std::uint8_t byte);
// The byte 80h-FFh that saves as `ch`, or 0 when there is none (every
// character of U+0080 and above that code page 437 cannot hold).
std::uint8_t HighByteOfUnicode(char32_t ch);

// Where the first byte of 80h or above stands in `bytes` (its size when
// there is none); safe to use in a signal handler.
std::size_t FirstHighByte(std::string_view bytes);

// One UTF-8 character at the start of `bytes`.
struct Utf8Char {
  enum class Kind { Complete, Incomplete, Invalid } kind = Kind::Invalid;
  char32_t ch = 0;
  int length = 1;  // bytes used (Complete), bytes seen so far (Incomplete)
};
// Decodes strictly: overlong forms, surrogates and code points beyond
// U+10FFFF are invalid. `bytes` must not be empty.
Utf8Char DecodeUtf8Char(std::string_view bytes);
