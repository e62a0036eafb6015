// The whole-screen snapshot that lets the editor hand the display back as it
// found it, and the cursor shape: the one found at start, hidden while a
// menu runs and shown again afterwards. Both talk to display memory and the
// video service directly, never through console output.
#include "console/snapshot.h"

#include <algorithm>
#include <span>
#include <vector>

#include "console/console.h"
#include "console/platform.h"

namespace {

struct ScreenSnapshot {
  // 8000 on a tall 80-column screen, else 4000; a wider one takes 25 rows
  // (or, when tall, all its rows) of its width.
  std::size_t Size = 0;
  std::size_t RowBytes = pc::StandardRowBytes;
  std::size_t Rows = 0;  // the rows of the image that came from the screen
  std::uint16_t Display = pc::ColourSegment;
  std::vector<std::uint8_t> Image;
  std::uint16_t CursorPos = 0;    // row high, column low, 0-based
  std::uint16_t CursorShape = 0;  // start line high, end line low
  bool Taken = false;
};

ScreenSnapshot Snapshot;

struct CursorLines {
  std::uint8_t start = 6, end = 7;
};
CursorLines StartShape;

std::uint16_t ShapeWord(const pc::CursorState& c) {
  return static_cast<std::uint16_t>(c.startLine << 8 | c.endLine);
}

// Copies rows of `rowBytes` from `from` to rows of `toRowBytes` at `to`:
// the cells both have.
void CopyRows(std::span<const std::uint8_t> from, std::size_t fromRowBytes,
              std::span<std::uint8_t> to, std::size_t toRowBytes) {
  if (fromRowBytes == 0 || toRowBytes == 0) return;
  const std::size_t rows = std::min(from.size() / fromRowBytes, to.size() / toRowBytes);
  const std::size_t bytes = std::min(fromRowBytes, toRowBytes);
  for (std::size_t row = 0; row < rows; ++row) {
    std::copy_n(from.begin() + static_cast<std::ptrdiff_t>(row * fromRowBytes), bytes,
                to.begin() + static_cast<std::ptrdiff_t>(row * toRowBytes));
  }
}

}  // namespace

void SaveScreen() {
  Snapshot.RowBytes = static_cast<std::size_t>(pc::BytesPerRow());
  const std::size_t screenBytes = static_cast<std::size_t>(pc::ScreenRows()) * Snapshot.RowBytes;
  Snapshot.Size = TallScreen ? std::max<std::size_t>(8000, screenBytes)
                             : std::max<std::size_t>(4000, pc::StandardRows * Snapshot.RowBytes);
  Snapshot.Display = pc::VideoModeByte() == 7 ? pc::MonoSegment : pc::ColourSegment;
  // The image always has Size bytes; a 43-row screen fills fewer of them,
  // and only what the display memory holds is copied either way.
  Snapshot.Image.assign(Snapshot.Size, 0);
  const auto memory = pc::VideoMemory(Snapshot.Display);
  std::copy_n(memory.begin(), std::min(Snapshot.Size, memory.size()), Snapshot.Image.begin());
  Snapshot.Rows = std::min(Snapshot.Size, memory.size()) / Snapshot.RowBytes;
  const pc::CursorState c = pc::VideoGetCursor();
  Snapshot.CursorPos = static_cast<std::uint16_t>(c.row << 8 | c.col);
  Snapshot.CursorShape = ShapeWord(c);
  Snapshot.Taken = true;
}

void SaveCursorShape() { Snapshot.CursorShape = ShapeWord(pc::VideoGetCursor()); }

void RestoreScreen() {
  // Without a snapshot there is nothing to give back.
  if (!Snapshot.Taken) return;
  // The screen may have changed size since: its cells that the snapshot
  // has come back.
  CopyRows(std::span<const std::uint8_t>(Snapshot.Image).first(Snapshot.Rows * Snapshot.RowBytes),
           Snapshot.RowBytes, pc::VideoMemory(Snapshot.Display),
           static_cast<std::size_t>(pc::BytesPerRow()));
  Snapshot.Image = {};
  Snapshot.Taken = false;
  pc::VideoSetCursorPosition(static_cast<std::uint8_t>(Snapshot.CursorPos >> 8),
                             static_cast<std::uint8_t>(Snapshot.CursorPos & 0xFF));
}

void RestoreCursorShape() {
  pc::VideoSetCursorShape(static_cast<std::uint8_t>(Snapshot.CursorShape >> 8),
                          static_cast<std::uint8_t>(Snapshot.CursorShape & 0xFF));
}

void GetCursorShape(std::uint8_t& start, std::uint8_t& end) {
  const pc::CursorState c = pc::VideoGetCursor();
  start = c.startLine;
  end = c.endLine;
}

void InitCursorShape() { GetCursorShape(StartShape.start, StartShape.end); }

void HideCursor() { pc::VideoSetCursorShape(15, 0); }

void ShowCursor() { pc::VideoSetCursorShape(StartShape.start, StartShape.end); }
