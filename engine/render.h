// Painting the editor window: text rows straight into display memory, the
// block highlight, visible control characters, and the status row.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "engine/editstate.h"

extern std::uint16_t VideoBase;

// Chooses the display address for the display found.
void InitDisplay();
// InitDisplay, and the session's colours for the display found (a fresh
// session holds those of a colour display); the status row's labels start
// in their places.
void InitEditor(Session& session);
// The session's attribute for what is painted next, and the console's.
inline void UseTextColor(Session& session) {
  ConsoleAttr = session.CurrentAttr = session.Colors.Text;
}
inline void UseBlockColor(Session& session) {
  ConsoleAttr = session.CurrentAttr = session.Colors.Block;
}
inline void UseStatusColor(Session& session) {
  ConsoleAttr = session.CurrentAttr = session.Colors.Status;
}
// Writes `text` at window column `x`, row `y` in the session's CurrentAttr.
void WriteAt(const Session& session, std::string_view text, int x, int y);
void DrawStatusRow(EditState& s);
void ShowPosition(EditState& s);
// Columns by which the labels after the line number stand right of their
// places: a line number of more than five digits is written in full and
// pushes "Col", the column number and the mode words right.
int StatusShift(const Session& session);
void ToggleInsert(EditState& s);
void ToggleIndent(EditState& s);
void DrawSpan(EditState& s, const ShortString& text, int fromCol, int row, int toWinCol);
void DrawLine(EditState& s, const ShortString& text, int fromCol, int row, std::int32_t lineNo);
// The same for characters held elsewhere (a stored line, painted in place).
void DrawSpan(EditState& s, std::string_view text, int fromCol, int row, int toWinCol);
void DrawLine(EditState& s, std::string_view text, int fromCol, int row, std::int32_t lineNo);
void RedrawFrom(EditState& s, LineNode* node, int row);
