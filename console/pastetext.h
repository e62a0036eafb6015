// Text pasted in the terminal, in the characters of the text.
#pragma once

#include <string>
#include <string_view>

// Ends every line in PastedCharacters: LF, which no line of the text holds.
constexpr char PastedLineEnd = '\n';

// The pasted bytes (UTF-8) as the text's characters, one line after the
// other, each ended by PastedLineEnd: CR LF, a lone CR and a lone LF end
// lines. Each character becomes its code page byte, as a typed one does,
// or, for a text that holds its UTF-8 as bytes (`keepUtf8`), stays the
// bytes it is. Characters the code page has no byte for, malformed UTF-8
// and Ctrl-Z are left out, and `dropped` says so. Tabs, Esc and the other
// control codes are characters. Lines are not cut yet.
std::string PastedCharacters(std::string_view pasted, bool keepUtf8, bool& dropped);

// What a paste puts into a one-line answer: the characters of its first
// line without control codes (`dropped` set when any were left out).
std::string PastedAnswer(std::string_view pasted, bool keepUtf8, bool& dropped);
