// The placement of the terminal over the PC screen.
#include "console/terminal/viewport.h"

#include <algorithm>

namespace vt {
namespace {

// The first of `span` positions out of `size` to show so that `at` is
// shown: `previous` while it does, else with `at` in the middle; never
// before `low`.
int Follow(int at, int span, int size, int low, int previous) {
  const int high = std::max(low, size - span);
  const int first = std::clamp(previous, low, high);
  if (at >= first && at < first + span) return first;
  return std::clamp(at - span / 2, low, high);
}

}  // namespace

pc::ScreenSize ScreenSizeForTerminal(int lines, int columns) {
  return {std::clamp(lines, MinScreenRows, pc::MaxScreenRows),
          std::clamp(columns, MinScreenColumns, pc::MaxScreenColumns)};
}

ScreenView PlaceView(pc::ScreenSize screen, int lines, int columns, const pc::CursorState& cursor,
                     const ScreenView& previous) {
  ScreenView view;
  view.rows = std::clamp(lines, 0, screen.rows);
  view.columns = std::clamp(columns, 0, screen.columns);
  if (view.columns < screen.columns) {
    view.left = Follow(cursor.col, view.columns, screen.columns, 0, previous.left);
  }
  if (view.rows < screen.rows) {
    // The status row stays when one more row is left for the cursor.
    view.pinnedRows = view.rows >= 2 ? 1 : 0;
    const int span = view.rows - view.pinnedRows;
    view.top = cursor.row < view.pinnedRows
                   ? std::clamp(previous.top, view.pinnedRows, screen.rows - span)
                   : Follow(cursor.row, span, screen.rows, view.pinnedRows, previous.top);
  }
  return view;
}

bool TerminalCell(const ScreenView& view, int pcRow, int pcColumn, int& row, int& column) {
  if (pcRow < view.pinnedRows) {
    row = pcRow;
  } else {
    row = view.pinnedRows + pcRow - view.top;
    if (row < view.pinnedRows) return false;
  }
  column = pcColumn - view.left;
  return row >= 0 && row < view.rows && column >= 0 && column < view.columns;
}

void ComposeView(const ScreenView& view, std::span<const std::uint8_t> memory,
                 pc::ScreenSize screen, std::vector<std::uint8_t>& cells) {
  const auto rowBytes = static_cast<std::size_t>(view.columns) * 2;
  const auto pcRowBytes = static_cast<std::size_t>(screen.columns) * 2;
  cells.resize(static_cast<std::size_t>(view.rows) * rowBytes);
  for (int row = 0; row < view.rows; ++row) {
    const int pcRow = row < view.pinnedRows ? row : view.top + row - view.pinnedRows;
    const std::size_t from =
        static_cast<std::size_t>(pcRow) * pcRowBytes + static_cast<std::size_t>(view.left) * 2;
    if (from + rowBytes > memory.size()) {
      // Display memory of another size than told (never on the machine).
      std::fill_n(cells.begin() + static_cast<std::ptrdiff_t>(row * rowBytes), rowBytes, 0);
      continue;
    }
    std::copy_n(memory.begin() + static_cast<std::ptrdiff_t>(from), rowBytes,
                cells.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(row) * rowBytes));
  }
}

}  // namespace vt
