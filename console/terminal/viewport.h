// Which part of the PC screen the terminal shows, and where. The text mode
// takes the terminal's size, within limits: a terminal larger than the
// largest mode shows all of it in its top-left corner; a terminal smaller
// than the smallest mode shows a part of it that follows the cursor, with
// the top row (the editor's status row) kept in view when there is room.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "console/platform.h"

namespace vt {

// The smallest text mode: every screen of the editor fits in it (the help
// line is 75 columns wide, the quit dialog reaches row 12, and the help
// line stays below it).
constexpr int MinScreenRows = 13;
constexpr int MinScreenColumns = 80;

// The text mode for a terminal of `lines` x `columns`.
pc::ScreenSize ScreenSizeForTerminal(int lines, int columns);

// Terminal rows 0 to pinnedRows - 1 show the same PC rows; terminal row
// pinnedRows + i shows PC row top + i. Terminal column j shows PC column
// left + j. rows x columns terminal cells are used.
struct ScreenView {
  int rows = 0, columns = 0;
  int pinnedRows = 0;
  int top = 0, left = 0;
  friend bool operator==(const ScreenView&, const ScreenView&) = default;
};

// The view of a PC screen of `screen` size on a terminal of `lines` x
// `columns` with the cursor at `cursor`: all of the screen that fits, or,
// when the terminal is smaller, the part shown before (`previous`) as long
// as it holds the cursor, else one with the cursor in its middle.
ScreenView PlaceView(pc::ScreenSize screen, int lines, int columns, const pc::CursorState& cursor,
                     const ScreenView& previous);

// The terminal position of a PC cell, or false when the view does not show it.
bool TerminalCell(const ScreenView& view, int pcRow, int pcColumn, int& row, int& column);

// The cells the view shows, laid out as the terminal shows them (columns
// cells a row), from display memory of `screen` size.
void ComposeView(const ScreenView& view, std::span<const std::uint8_t> memory,
                 pc::ScreenSize screen, std::vector<std::uint8_t>& cells);

}  // namespace vt
