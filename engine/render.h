// Painting the editor window: text rows straight into display memory, the
// block highlight, visible control characters, and the status row.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/editstate.h"

struct ColorSet {
  std::uint8_t Text = 0x1B;
  std::uint8_t Block = 0x71;
  std::uint8_t Status = 0x30;
  std::uint8_t Control = 0x1E;
};
extern ColorSet Colors;
extern std::uint8_t CurrentAttr;
extern std::uint16_t VideoBase;

void InitEditor();
void UseTextColor();
void UseBlockColor();
void UseStatusColor();
void WriteAt(std::string_view text, int x, int y);
void DrawStatusRow(EditState& s);
void ShowPosition(EditState& s);
// Columns by which the labels after the line number stand right of their
// places: a line number of more than five digits is written in full and
// pushes "Col", the column number and the mode words right.
int StatusShift();
void ToggleInsert(EditState& s);
void ToggleIndent(EditState& s);
void DrawSpan(EditState& s, const ShortString& text, int fromCol, int row, int toWinCol);
void DrawLine(EditState& s, const ShortString& text, int fromCol, int row, std::int32_t lineNo);
// The same for characters held elsewhere (a stored line, painted in place).
void DrawSpan(EditState& s, std::string_view text, int fromCol, int row, int toWinCol);
void DrawLine(EditState& s, std::string_view text, int fromCol, int row, std::int32_t lineNo);
void RedrawFrom(EditState& s, LineNode* node, int row);
