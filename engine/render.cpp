// Painting the editor window: text rows cell by cell into display memory
// (block highlight, visible control characters), the repaint that a held
// key can cut short, the status row with the position and typing modes,
// and the colour choice at start.
#include "engine/render.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/keyboard.h"
#include "console/platform.h"
#include "engine/commandloop.h"

std::uint16_t VideoBase = pc::ColourSegment;

namespace {

int DigitCount(long value) {
  int digits = 1;
  for (; value >= 10 || value <= -10; value /= 10) ++digits;
  return digits;
}

int ShiftFor(std::int32_t lineNo) { return std::max(0, DigitCount(lineNo) - 5); }

void WriteNumberPadded(long value, int width) {
  std::string text = std::to_string(value);
  if (static_cast<int>(text.size()) < width) text.resize(static_cast<std::size_t>(width), ' ');
  ConsoleWrite(text);
}

// The typing modes on the status row, at their columns before the shift.
constexpr int InsertWordCol = 22;
constexpr int IndentWordCol = 32;
std::string_view InsertWord(const Session& session) {
  return session.InsertMode ? "Insert   " : "Overwrite";
}
std::string_view IndentWord(const Session& session) {
  return session.IndentMode ? "Indent" : "      ";
}

// A mode word rewritten after its toggle; the text colour is current again
// afterwards, as the command loop expects.
void ShowModeWord(const EditState& s, std::string_view word, int col) {
  if (!s.ShowStatus) return;
  UseStatusColor(s.Session);
  WriteAt(s.Session, word, col + s.Session.PaintedShift, 1);
  UseTextColor(s.Session);
}

}  // namespace

namespace {

bool MonoDisplay() { return (pc::EquipmentWord() & 0x30) == 0x30; }

}  // namespace

void InitDisplay() {
  VideoBase = MonoDisplay() ? pc::MonoSegment : pc::ColourSegment;
}

void InitEditor(Session& session) {
  InitDisplay();
  session.Colors =
      MonoDisplay() ? ColorSet{0x07, 0x0F, 0x70, 0x01} : ColorSet{0x1B, 0x71, 0x30, 0x1E};
  session.CurrentAttr = session.Colors.Text;
  session.PaintedShift = 0;
}


void WriteAt(const Session& session, std::string_view text, int x, int y) {
  ConsoleAttr = session.CurrentAttr;
  MoveCursor(x, y);
  ConsoleWrite(text);
}

int StatusShift(const Session& session) { return session.PaintedShift; }

void DrawStatusRow(EditState& s) {
  const int shift = s.Session.PaintedShift = ShiftFor(s.LineNo);
  UseStatusColor(s.Session);
  MoveCursor(1, 1);
  ClearToLineEnd();
  WriteAt(s.Session, "Line" + std::string(static_cast<std::size_t>(6 + shift), ' ') + "Col", 4, 1);
  WriteAt(s.Session, InsertWord(s.Session), InsertWordCol + shift, 1);
  WriteAt(s.Session, IndentWord(s.Session), IndentWordCol + shift, 1);
}

void ShowPosition(EditState& s) {
  if (ShiftFor(s.LineNo) != s.Session.PaintedShift) DrawStatusRow(s);
  UseStatusColor(s.Session);
  MoveCursor(9, 1);
  WriteNumberPadded(s.LineNo, 5);
  MoveCursor(18 + s.Session.PaintedShift, 1);
  WriteNumberPadded(s.CursorCol, 3);
}

void ToggleInsert(EditState& s) {
  s.Session.InsertMode = !s.Session.InsertMode;
  ShowModeWord(s, InsertWord(s.Session), InsertWordCol);
}

void ToggleIndent(EditState& s) {
  s.Session.IndentMode = !s.Session.IndentMode;
  ShowModeWord(s, IndentWord(s.Session), IndentWordCol);
}

namespace {

// The work of DrawSpan, compiled in line where the window is repainted row
// by row: a call for every row made a key that repaints some 5 per cent
// slower.
[[gnu::always_inline]] inline void PaintSpan(EditState& s, std::string_view text, int fromCol, int row,
                                             int toWinCol) {
  if (toWinCol < 1) return;
  toWinCol = std::min(toWinCol, s.TextWidth);
  const int lastCol = toWinCol + s.LeftOffset;
  if (fromCol > lastCol) return;
  fromCol = std::max(fromCol, s.LeftOffset + 1);

  const TextWindow window = CurrentTextWindow();
  const int screenRow = window.top - 1 + row + s.RowOffset;  // 1-based
  if (screenRow < window.top || screenRow > window.bottom) return;
  auto memory = pc::VideoMemory(VideoBase);
  const std::size_t rowStart = static_cast<std::size_t>(screenRow - 1) * pc::BytesPerRow();
  if (rowStart + static_cast<std::size_t>(pc::BytesPerRow()) > memory.size()) return;

  std::uint8_t* cell = memory.data() + rowStart +
                       static_cast<std::size_t>(window.left - 1 + fromCol - s.LeftOffset - 1) * 2;
  // A cell as one 16-bit word: the character in the low byte, the
  // attribute in the high one, as display memory holds them.
  const auto cellOf = [](std::uint8_t ch, std::uint8_t attr) {
    return static_cast<std::uint16_t>(ch | attr << 8);
  };
  const auto put = [&cell](std::uint16_t word) {
    std::memcpy(cell, &word, sizeof word);
    cell += 2;
  };
  // Read once: the stores into display memory below may alias any byte.
  const std::uint8_t attr = s.Session.CurrentAttr;
  const std::uint16_t attrBits = cellOf(0, attr);
  const std::uint16_t controlBits = cellOf(64, s.Session.Colors.Control);
  // The characters of the line, then blanks to the last column: two loops
  // without a test of the line's end in each cell.
  const int lastChar = std::min(lastCol, static_cast<int>(text.size()));
  int c = fromCol;
  for (; c <= lastChar; ++c) {
    // Characters 0 to 31 show as the letter 64 places on, in the Control colour.
    const auto ch = static_cast<std::uint8_t>(text[static_cast<std::size_t>(c - 1)]);
    put(static_cast<std::uint16_t>(ch + (ch >= 32 ? attrBits : controlBits)));
  }
  const std::uint16_t blank = cellOf(' ', attr);
  for (; c <= lastCol; ++c) put(blank);
}

}  // namespace

void DrawSpan(EditState& s, std::string_view text, int fromCol, int row, int toWinCol) {
  PaintSpan(s, text, fromCol, row, toWinCol);
}

void DrawSpan(EditState& s, const ShortString& text, int fromCol, int row, int toWinCol) {
  DrawSpan(s, text.View(), fromCol, row, toWinCol);
}

namespace {

// The work of DrawLine, in line in the repaint as PaintSpan is; a row with
// a block in it calls DrawSpan for its parts.
[[gnu::always_inline]] inline void PaintLine(EditState& s, std::string_view text, int fromCol, int row,
                                             std::int32_t lineNo) {
  UseTextColor(s.Session);
  const BlockMark& b = s.BlockBegin;
  const BlockMark& e = s.BlockEnd;
  if (!b.Set || !e.Set || lineNo < b.Line || lineNo > e.Line) {
    PaintSpan(s, text, fromCol, row, s.TextWidth);
  } else if ((lineNo == b.Line && lineNo == e.Line) || s.Session.ColumnMode) {
    DrawSpan(s, text, fromCol, row, b.Col - s.LeftOffset - 1);
    UseBlockColor(s.Session);
    DrawSpan(s, text, b.Col, row, e.Col - s.LeftOffset - 1);
    UseTextColor(s.Session);
    DrawSpan(s, text, e.Col, row, s.TextWidth);
  } else if (lineNo == b.Line) {
    DrawSpan(s, text, fromCol, row, b.Col - s.LeftOffset - 1);
    UseBlockColor(s.Session);
    DrawSpan(s, text, b.Col, row, s.TextWidth);
    UseTextColor(s.Session);
  } else if (lineNo == e.Line) {
    UseBlockColor(s.Session);
    DrawSpan(s, text, fromCol, row, e.Col - s.LeftOffset - 1);
    UseTextColor(s.Session);
    DrawSpan(s, text, e.Col, row, s.TextWidth);
  } else {
    UseBlockColor(s.Session);
    DrawSpan(s, text, fromCol, row, s.TextWidth);
    UseTextColor(s.Session);
  }
}

}  // namespace

void DrawLine(EditState& s, std::string_view text, int fromCol, int row, std::int32_t lineNo) {
  PaintLine(s, text, fromCol, row, lineNo);
}

void DrawLine(EditState& s, const ShortString& text, int fromCol, int row, std::int32_t lineNo) {
  DrawLine(s, text.View(), fromCol, row, lineNo);
}

void RedrawFrom(EditState& s, LineNode* node, int row) {
  std::int32_t lineNo = s.LineNo + row - s.CursorRow;
  for (int r = row; r <= s.PageRows + 1; ++r) {
    if (s.Session.RepeatKey != 0 && KeyWaiting()) {
      s.LastKey = NextKey();
      // The held key stops the repaint so that its command can repeat;
      // any other key read here is dropped.
      if (s.LastKey == s.Session.RepeatKey) return;
      // A key that arrived as two codes (Home, F2, ...) is dropped whole,
      // not just its first code.
      DropQueuedKeys();
    }
    if (node != nullptr) {
      // Painted from the stored bytes in place.
      PaintLine(s, HeapView(node->Text), s.LeftOffset + 1, r, lineNo);
      ++lineNo;
      node = node->Next;
    } else {
      // A row below the text: every column lies beyond the end of an empty
      // line, so it becomes blank in the attribute in force, as a line of
      // TextWidth blanks would paint it.
      PaintSpan(s, std::string_view(), 1, r, s.TextWidth);
    }
  }
  s.LastKey = 0;
}
