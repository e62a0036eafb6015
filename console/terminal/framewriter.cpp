// One frame of terminal output from the changed cells.
#include "console/terminal/framewriter.h"

#include <algorithm>

#include "console/codepage.h"
#include "console/terminal/cp437.h"

namespace vt {
namespace {

struct Utf8Glyph {
  char bytes[3];
  std::uint8_t length;
};

using Glyphs = std::array<Utf8Glyph, 256>;

const Glyphs& GlyphTable() {
  static const Glyphs table = [] {
    Glyphs t{};
    std::string bytes;
    for (int b = 0; b < 256; ++b) {
      bytes.clear();
      AppendUtf8(bytes, Cp437Glyph(static_cast<std::uint8_t>(b)));
      std::copy(bytes.begin(), bytes.end(), t[b].bytes);
      t[b].length = static_cast<std::uint8_t>(bytes.size());
    }
    return t;
  }();
  return table;
}

const Utf8Glyph& GlyphOf(const Glyphs& glyphs, std::uint8_t character, std::uint8_t attribute,
                         const TerminalControls& controls) {
  return glyphs[controls.hidden[attribute] ? ' ' : character];
}

void MoveTo(int row, int column, const TerminalControls& controls, TerminalOutputState& state,
            std::string& out) {
  controls.moveTo(out, row, column);
  state.row = row;
  state.column = column;
}

// Moves right along the cursor's row to `column`: by sending the cells in
// between again when they need no change of attributes and take fewer
// bytes than the cursor address, or else by the address.
void MoveRightTo(int column, std::span<const std::uint8_t> memory, std::size_t stride,
                 const Glyphs& glyphs,
                 const TerminalControls& controls, TerminalOutputState& state, std::string& out) {
  const std::size_t addressAt = out.size();
  const int from = state.column;
  MoveTo(state.row, column, controls, state, out);
  const std::size_t addressLength = out.size() - addressAt;
  // Every cell takes at least one byte.
  if (static_cast<std::size_t>(column - from) >= addressLength) return;
  char gap[32];
  std::size_t length = 0;
  const std::size_t rowStart = static_cast<std::size_t>(state.row) * stride;
  for (int c = from; c < column; ++c) {
    const std::size_t at = rowStart + static_cast<std::size_t>(c) * 2;
    if (at + 1 >= memory.size() || memory[at + 1] != state.attribute) return;
    const Utf8Glyph& g = GlyphOf(glyphs, memory[at], memory[at + 1], controls);
    if (length + g.length >= addressLength) return;
    std::copy(g.bytes, g.bytes + g.length, gap + length);
    length += g.length;
  }
  out.resize(addressAt);
  out.append(gap, length);
}

}  // namespace

void EncodeFrame(const FrameUpdate& update, std::span<const std::uint8_t> memory,
                 const pc::CursorState& cursor, bool cursorVisible,
                 const TerminalControls& controls, TerminalOutputState& state, std::string& out) {
  if (update.runs.empty() && !update.cursorChanged) return;
  const Glyphs& glyphs = GlyphTable();
  const auto stride = static_cast<std::size_t>(update.memoryColumns) * 2;
  for (const ChangedRun& run : update.runs) {
    const int row = run.row;
    const std::uint8_t* cells = memory.data() + static_cast<std::size_t>(row) * stride;
    int end = run.end;
    // A terminal that scrolls when its bottom-right cell is written never
    // gets that cell.
    if (row == controls.screenRows - 1 && end == controls.screenColumns &&
        !controls.lastCellWritable) {
      --end;
    }
    if (run.first >= end) continue;
    if (row == state.row && run.first > state.column) {
      MoveRightTo(run.first, memory, stride, glyphs, controls, state, out);
    } else if (row != state.row || run.first != state.column) {
      MoveTo(row, run.first, controls, state, out);
    }
    for (int column = run.first; column < end; ++column) {
      const std::uint8_t character = cells[column * 2], attribute = cells[column * 2 + 1];
      if (state.attribute != attribute) {
        const bool coloursOnly = state.attribute >= 0 && controls.coloursOnly[attribute] &&
                                 controls.coloursOnly[static_cast<std::size_t>(state.attribute)];
        out += coloursOnly ? controls.colourChange[attribute] : controls.attributeLook[attribute];
        state.attribute = attribute;
      }
      const Utf8Glyph& g = GlyphOf(glyphs, character, attribute, controls);
      if (g.length == 1) out.push_back(g.bytes[0]);
      else out.append(g.bytes, g.length);
    }
    state.column = end;
    // Past the last column the terminal's cursor waits to wrap, or has
    // wrapped: where it stands is not to be relied on.
    if (end >= controls.screenColumns) state.row = -1;
  }
  if (cursorVisible) {
    if (state.row != cursor.row || state.column != cursor.col) {
      MoveTo(cursor.row, cursor.col, controls, state, out);
    }
    if (state.cursorVisible != 1) {
      out += controls.showCursor;
      state.cursorVisible = 1;
    }
  } else if (state.cursorVisible != 0) {
    out += controls.hideCursor;
    state.cursorVisible = 0;
  }
}

}  // namespace vt
