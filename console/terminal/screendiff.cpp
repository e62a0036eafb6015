// The step from the presented display memory to the current one.
#include "console/terminal/screendiff.h"

#include <algorithm>

namespace vt {

int PcRowsForTerminal(int lines) {
  if (lines >= 50) return 50;
  if (lines >= 43) return 43;
  return 25;
}

Viewport ViewportFor(int pcRows, int lines, int columns) {
  return {std::clamp(lines, 0, pcRows), std::clamp(columns, 0, pc::ScreenColumns)};
}

FrameUpdate DiffFrames(const Frame* shown, std::span<const std::uint8_t> memory,
                       const pc::CursorState& cursor, Viewport viewport) {
  FrameUpdate update;
  const int memoryRows = static_cast<int>(memory.size() / pc::BytesPerRow);
  const int rows = std::min(viewport.rows, memoryRows);
  const bool whole = shown == nullptr || shown->memory.size() != memory.size();
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < viewport.columns; ++column) {
      const std::size_t at =
          static_cast<std::size_t>(row) * pc::BytesPerRow + static_cast<std::size_t>(column) * 2;
      if (whole || shown->memory[at] != memory[at] || shown->memory[at + 1] != memory[at + 1]) {
        update.cells.push_back({row, column, memory[at], memory[at + 1]});
      }
    }
  }
  update.cursorChanged =
      shown == nullptr || shown->cursor.row != cursor.row || shown->cursor.col != cursor.col ||
      shown->cursor.startLine != cursor.startLine || shown->cursor.endLine != cursor.endLine;
  return update;
}

}  // namespace vt
