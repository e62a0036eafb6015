// The bytes that bring the terminal from the screen it shows to the next
// frame: the changed cells as cursor moves, attribute changes and UTF-8
// glyphs, then the cursor, all in one string so that a frame reaches the
// terminal in one write. What the terminal understands comes in as plain
// data (the control strings of its description), so the encoding is a pure
// function of the update and what the terminal was last told.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "console/terminal/screendiff.h"

namespace vt {

struct TerminalControls {
  // Appends the absolute cursor address, 0-based.
  std::function<void(std::string& out, int row, int column)> moveTo;
  // All attributes off, then what each PC attribute byte looks like.
  std::array<std::string, 256> attributeLook;
  // Attributes that are colours alone (both given, nothing bold, underlined
  // or reversed), and their colours without the reset: from one such
  // attribute to another only the colours need to be sent.
  std::array<bool, 256> coloursOnly{};
  std::array<std::string, 256> colourChange;
  // Attributes whose text is not shown (drawn as blanks).
  std::array<bool, 256> hidden{};
  std::string showCursor, hideCursor;
  // The terminal's size, and whether a character in its bottom-right cell
  // may be written without the screen scrolling (a terminal with automatic
  // margins and no deferred wrap scrolls).
  int screenRows = 0, screenColumns = 0;
  bool lastCellWritable = true;
};

// What the terminal was last told: its current attribute byte, where its
// cursor stands and whether it is visible (-1: not known).
struct TerminalOutputState {
  int attribute = -1;
  int row = -1, column = -1;
  int cursorVisible = -1;
};

// Appends to `out` what shows `update` of display memory `memory` and puts
// the cursor at `cursor` (shown or hidden as `cursorVisible` says); `state`
// follows. A short run of unchanged cells between two changed ones in a
// row is sent again when that takes fewer bytes than moving over it. A
// frame with no changed cell and an unchanged cursor adds nothing.
void EncodeFrame(const FrameUpdate& update, std::span<const std::uint8_t> memory,
                 const pc::CursorState& cursor, bool cursorVisible,
                 const TerminalControls& controls, TerminalOutputState& state, std::string& out);

}  // namespace vt
