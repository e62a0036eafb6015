// What must be sent to the terminal to bring it from the screen it shows
// (the copy of display memory last presented, and its cursor) to the
// current display memory: the runs of changed cells inside the part of the PC
// screen that the terminal can show, and whether the cursor changed.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "console/platform.h"

namespace vt {

// The PC text rows for a terminal of `lines` rows: 25, or the 43- or
// 50-row mode when the terminal has that many.
int PcRowsForTerminal(int lines);

// The PC screen cells a terminal of `lines` x `columns` shows: the top-left
// part, clipped.
struct Viewport {
  int rows = 0, columns = 0;
};
Viewport ViewportFor(int pcRows, int lines, int columns);

struct Frame {
  std::vector<std::uint8_t> memory;  // character, attribute, ...
  pc::CursorState cursor;
};

// A run of changed cells in one row: columns first to end - 1 (0-based).
// Their characters and attributes are those of the display memory diffed.
struct ChangedRun {
  std::uint8_t row = 0, first = 0, end = 0;
  friend bool operator==(const ChangedRun&, const ChangedRun&) = default;
};

struct FrameUpdate {
  std::vector<ChangedRun> runs;  // row by row, left to right
  bool cursorChanged = false;
};

// Without a shown frame (start, resize) every visible row is one run.
// Cells outside the viewport are never sent.
FrameUpdate DiffFrames(const Frame* shown, std::span<const std::uint8_t> memory,
                       const pc::CursorState& cursor, Viewport viewport);

}  // namespace vt
