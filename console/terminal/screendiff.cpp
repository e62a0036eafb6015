// The step from the presented display memory to the current one.
#include "console/terminal/screendiff.h"

#include <algorithm>
#include <cstring>

namespace vt {

FrameUpdate DiffFrames(const Frame* shown, std::span<const std::uint8_t> memory,
                       const pc::CursorState& cursor, Viewport viewport) {
  FrameUpdate update;
  update.memoryColumns = viewport.memoryColumns;
  const auto stride = static_cast<std::size_t>(viewport.memoryColumns) * 2;
  // A partial last row is dropped by the division, and a zero stride gives no rows instead of
  // dividing by zero: 4000 bytes at 80 columns make 25 rows, so a 50-row viewport is cut to 25.
  const int memoryRows = stride == 0 ? 0 : static_cast<int>(memory.size() / stride);
  const int columns = std::min(viewport.columns, viewport.memoryColumns);
  const int rows = columns > 0 ? std::min(viewport.rows, memoryRows) : 0;
  // Equal size alone does not prove equal layout: 80x50 and 160x25 cells both take 8000 bytes.
  // Equal size also keeps the reads from the shown copy within its bounds.
  const bool whole = shown == nullptr || shown->memory.size() != memory.size() ||
                     shown->columns != viewport.memoryColumns;
  const std::size_t rowBytes = static_cast<std::size_t>(columns) * 2;
  for (int row = 0; row < rows; ++row) {
    const std::uint8_t* now = memory.data() + static_cast<std::size_t>(row) * stride;
    const auto r = static_cast<std::uint8_t>(row);
    if (whole) {
      update.runs.push_back({r, 0, static_cast<std::uint8_t>(columns)});
      continue;
    }
    const std::uint8_t* was = shown->memory.data() + static_cast<std::size_t>(row) * stride;
    // Compares only the visible part of the row, so a change to the right of the viewport yields
    // no run.
    if (std::memcmp(now, was, rowBytes) == 0) continue;
    auto same = [&](int column) {
      return now[column * 2] == was[column * 2] && now[column * 2 + 1] == was[column * 2 + 1];
    };
    for (int column = 0; column < columns;) {
      if (same(column)) {
        ++column;
        continue;
      }
      // Changes in columns 3, 4 and 7 give the runs 3 to 5 and 7 to 8, end excluded.
      const int first = column;
      while (column < columns && !same(column)) ++column;
      update.runs.push_back(
          {r, static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(column)});
    }
  }
  // The null test comes first because the others read through the pointer.
  update.cursorChanged =
      shown == nullptr || shown->cursor.row != cursor.row || shown->cursor.col != cursor.col ||
      shown->cursor.startLine != cursor.startLine || shown->cursor.endLine != cursor.endLine;
  return update;
}

}  // namespace vt
