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
  const int rows = viewport.columns > 0 ? std::min(viewport.rows, memoryRows) : 0;
  const bool whole = shown == nullptr || shown->memory.size() != memory.size();
  const std::size_t rowBytes = static_cast<std::size_t>(viewport.columns) * 2;
  for (int row = 0; row < rows; ++row) {
    const std::uint8_t* now = memory.data() + static_cast<std::size_t>(row) * pc::BytesPerRow;
    const auto r = static_cast<std::uint8_t>(row);
    if (whole) {
      update.runs.push_back({r, 0, static_cast<std::uint8_t>(viewport.columns)});
      continue;
    }
    const std::uint8_t* was = shown->memory.data() + static_cast<std::size_t>(row) * pc::BytesPerRow;
    if (std::memcmp(now, was, rowBytes) == 0) continue;
    auto same = [&](int column) {
      return now[column * 2] == was[column * 2] && now[column * 2 + 1] == was[column * 2 + 1];
    };
    for (int column = 0; column < viewport.columns;) {
      if (same(column)) {
        ++column;
        continue;
      }
      const int first = column;
      while (column < viewport.columns && !same(column)) ++column;
      update.runs.push_back(
          {r, static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(column)});
    }
  }
  update.cursorChanged =
      shown == nullptr || shown->cursor.row != cursor.row || shown->cursor.col != cursor.col ||
      shown->cursor.startLine != cursor.startLine || shown->cursor.endLine != cursor.endLine;
  return update;
}

}  // namespace vt
