// The step from the presented display memory to the current one.
#include "console/terminal/screendiff.h"

#include <algorithm>
#include <cstring>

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
  // Written in place and counted without a branch per cell: whether a
  // cell changed follows no pattern the processor could predict.
  update.cells.resize(static_cast<std::size_t>(rows * viewport.columns));
  CellUpdate* next = update.cells.data();
  const std::size_t rowBytes = static_cast<std::size_t>(viewport.columns) * 2;
  for (int row = 0; row < rows; ++row) {
    const std::uint8_t* now = memory.data() + static_cast<std::size_t>(row) * pc::BytesPerRow;
    const std::uint8_t* was =
        whole ? now : shown->memory.data() + static_cast<std::size_t>(row) * pc::BytesPerRow;
    if (!whole && std::memcmp(now, was, rowBytes) == 0) continue;
    for (int column = 0; column < viewport.columns; ++column) {
      const std::uint8_t character = now[column * 2], attribute = now[column * 2 + 1];
      *next = {static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column), character,
               attribute};
      next += static_cast<int>(whole) | static_cast<int>(character != was[column * 2]) |
              static_cast<int>(attribute != was[column * 2 + 1]);
    }
  }
  update.cells.resize(static_cast<std::size_t>(next - update.cells.data()));
  update.cursorChanged =
      shown == nullptr || shown->cursor.row != cursor.row || shown->cursor.col != cursor.col ||
      shown->cursor.startLine != cursor.startLine || shown->cursor.endLine != cursor.endLine;
  return update;
}

}  // namespace vt
