// Texts and key scripts for the tests that drive the editor: the file bytes
// of a list of lines, numbered lines that tell where they stand, key lists
// put together from pieces, and the keys that lead to a text position.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "harness.h"

using Lines = std::vector<std::string>;
using Keys = std::vector<std::uint16_t>;

// In a key list: the user waits (the editor's key poll finds nothing).
constexpr std::uint16_t PauseKey = 0xFFFF;

// A text position: line and column, both from 1.
struct Pos {
  std::int32_t line;
  int col;
  friend bool operator==(const Pos&, const Pos&) = default;
};
std::ostream& operator<<(std::ostream& out, const Pos& p);

// CR LF between the lines, none after the last.
std::string FileOf(const Lines& lines);
// "L001", "L002", ...
std::string Label(int line);
// The lines Label(1) to Label(count).
Lines NumberedLines(int count);
std::string NumberedText(int count);

Keys Repeat(std::uint16_t key, int n);
Keys Join(std::initializer_list<Keys> parts);
// The keys that type `text`, one character a key.
Keys Typed(std::string_view text);
// From anywhere to a text position: ^Q R to the start, then down and right.
Keys Go(Pos p);

// A screen row: `text` filled with blanks to 80 columns.
std::string Padded(std::string text);

// Scripts the keys in turn, a pause for each PauseKey.
void Feed(EditorHarness& h, const Keys& keys);
