// Painting the editor window: text rows cell by cell into display memory
// (block highlight, visible control characters), the repaint that a held
// key can cut short, the status row with the position and typing modes,
// and the colour choice at start.
#include "engine/render.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/keyboard.h"
#include "console/platform.h"
#include "engine/commandloop.h"

ColorSet Colors;
std::uint8_t CurrentAttr = 0x1B;
std::uint16_t VideoBase = pc::ColourSegment;

namespace {

// Columns the labels after the line number stand right of their places:
// a line number of more than five digits is written in full and pushes
// "Col", the column number and the mode words right by its extra digits.
int PaintedShift = 0;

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
std::string_view InsertWord() { return InsertMode ? "Insert   " : "Overwrite"; }
std::string_view IndentWord() { return IndentMode ? "Indent" : "      "; }

// A mode word rewritten after its toggle; the text colour is current again
// afterwards, as the command loop expects.
void ShowModeWord(const EditState& s, std::string_view word, int col) {
  if (!s.ShowStatus) return;
  UseStatusColor();
  WriteAt(word, col + PaintedShift, 1);
  UseTextColor();
}

}  // namespace

void InitEditor() {
  const bool mono = (pc::EquipmentWord() & 0x30) == 0x30;
  if (mono) {
    VideoBase = pc::MonoSegment;
    Colors = ColorSet{0x07, 0x0F, 0x70, 0x01};
  } else {
    VideoBase = pc::ColourSegment;
    Colors = ColorSet{0x1B, 0x71, 0x30, 0x1E};
  }
  CurrentAttr = Colors.Text;
  PaintedShift = 0;
}

void UseTextColor() { ConsoleAttr = CurrentAttr = Colors.Text; }
void UseBlockColor() { ConsoleAttr = CurrentAttr = Colors.Block; }
void UseStatusColor() { ConsoleAttr = CurrentAttr = Colors.Status; }

void WriteAt(std::string_view text, int x, int y) {
  ConsoleAttr = CurrentAttr;
  MoveCursor(x, y);
  ConsoleWrite(text);
}

int StatusShift() { return PaintedShift; }

void DrawStatusRow(EditState& s) {
  PaintedShift = ShiftFor(s.LineNo);
  UseStatusColor();
  MoveCursor(1, 1);
  ClearToLineEnd();
  WriteAt("Line" + std::string(static_cast<std::size_t>(6 + PaintedShift), ' ') + "Col", 4, 1);
  WriteAt(InsertWord(), InsertWordCol + PaintedShift, 1);
  WriteAt(IndentWord(), IndentWordCol + PaintedShift, 1);
}

void ShowPosition(EditState& s) {
  if (ShiftFor(s.LineNo) != PaintedShift) DrawStatusRow(s);
  UseStatusColor();
  MoveCursor(9, 1);
  WriteNumberPadded(s.LineNo, 5);
  MoveCursor(18 + PaintedShift, 1);
  WriteNumberPadded(s.CursorCol, 3);
}

void ToggleInsert(EditState& s) {
  InsertMode = !InsertMode;
  ShowModeWord(s, InsertWord(), InsertWordCol);
}

void ToggleIndent(EditState& s) {
  IndentMode = !IndentMode;
  ShowModeWord(s, IndentWord(), IndentWordCol);
}

void DrawSpan(EditState& s, const ShortString& text, int fromCol, int row, int toWinCol) {
  if (toWinCol < 1) return;
  toWinCol = std::min(toWinCol, s.TextWidth);
  const int lastCol = toWinCol + s.LeftOffset;
  if (fromCol > lastCol) return;
  fromCol = std::max(fromCol, s.LeftOffset + 1);

  const TextWindow window = CurrentTextWindow();
  const int screenRow = window.top - 1 + row + s.RowOffset;  // 1-based
  if (screenRow < window.top || screenRow > window.bottom) return;
  auto memory = pc::VideoMemory(VideoBase);
  const std::size_t rowStart = static_cast<std::size_t>(screenRow - 1) * pc::BytesPerRow;
  if (rowStart + pc::BytesPerRow > memory.size()) return;

  std::uint8_t* cell = memory.data() + rowStart +
                       static_cast<std::size_t>(window.left - 1 + fromCol - s.LeftOffset - 1) * 2;
  const int length = text.Len();
  for (int c = fromCol; c <= lastCol; ++c, cell += 2) {
    if (c <= length) {
      const std::uint8_t ch = text.At(c);
      if (ch >= 32) {
        cell[0] = ch;
        cell[1] = CurrentAttr;
      } else {
        cell[0] = static_cast<std::uint8_t>(ch + 64);
        cell[1] = Colors.Control;
      }
    } else {
      cell[0] = ' ';
      cell[1] = CurrentAttr;
    }
  }
}

void DrawLine(EditState& s, const ShortString& text, int fromCol, int row, std::int32_t lineNo) {
  UseTextColor();
  const BlockMark& b = s.BlockBegin;
  const BlockMark& e = s.BlockEnd;
  if (!b.Set || !e.Set || lineNo < b.Line || lineNo > e.Line) {
    DrawSpan(s, text, fromCol, row, s.TextWidth);
  } else if ((lineNo == b.Line && lineNo == e.Line) || ColumnMode) {
    DrawSpan(s, text, fromCol, row, b.Col - s.LeftOffset - 1);
    UseBlockColor();
    DrawSpan(s, text, b.Col, row, e.Col - s.LeftOffset - 1);
    UseTextColor();
    DrawSpan(s, text, e.Col, row, s.TextWidth);
  } else if (lineNo == b.Line) {
    DrawSpan(s, text, fromCol, row, b.Col - s.LeftOffset - 1);
    UseBlockColor();
    DrawSpan(s, text, b.Col, row, s.TextWidth);
    UseTextColor();
  } else if (lineNo == e.Line) {
    UseBlockColor();
    DrawSpan(s, text, fromCol, row, e.Col - s.LeftOffset - 1);
    UseTextColor();
    DrawSpan(s, text, e.Col, row, s.TextWidth);
  } else {
    UseBlockColor();
    DrawSpan(s, text, fromCol, row, s.TextWidth);
    UseTextColor();
  }
}

void RedrawFrom(EditState& s, LineNode* node, int row) {
  std::int32_t lineNo = s.LineNo + row - s.CursorRow;
  const ShortString blank = StrOfChar(' ', s.TextWidth);
  for (int r = row; r <= s.PageRows + 1; ++r) {
    if (RepeatKey != 0 && KeyWaiting()) {
      s.LastKey = NextKey();
      // The held key stops the repaint so that its command can repeat;
      // any other key read here is dropped.
      if (s.LastKey == RepeatKey) return;
      // A key that arrived as two codes (Home, F2, ...) is dropped whole,
      // not just its first code.
      PendingKeys.Length = 0;
    }
    if (node != nullptr) {
      DrawLine(s, HeapText(node->Text), s.LeftOffset + 1, r, lineNo);
      ++lineNo;
      node = node->Next;
    } else {
      DrawSpan(s, blank, 1, r, s.TextWidth);
    }
  }
  s.LastKey = 0;
}
