// What must be sent to the terminal to bring it from the screen it shows
// (the copy of display memory last presented, and its cursor) to the
// current display memory: the runs of changed cells inside the part that the
// terminal shows, and whether the cursor changed.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "console/platform.h"

namespace vt {

// The cells of display memory that are diffed: the top-left rows x columns
// of memory laid out memoryColumns cells a row.
struct Viewport {
  int rows = 0, columns = 0;
  int memoryColumns = pc::StandardColumns;
};

struct Frame {
  std::vector<std::uint8_t> memory;  // character, attribute, ...
  pc::CursorState cursor;
  int columns = pc::StandardColumns;  // cells a row of memory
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
  int memoryColumns = pc::StandardColumns;  // the layout of the memory diffed
};

// Without a shown frame (start, resize), or with one laid out otherwise,
// every visible row is one run.
// Cells outside the viewport are never sent.
FrameUpdate DiffFrames(const Frame* shown, std::span<const std::uint8_t> memory,
                       const pc::CursorState& cursor, Viewport viewport);

}  // namespace vt
