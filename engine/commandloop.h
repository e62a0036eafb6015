// The command loop and the working-line operations every command uses.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/editstate.h"

// One run of the editor, until a key ends it; returns that key: the code
// NextKey delivered last (Esc, or the scan code of a key without character
// code such as F2), for the shell to act on.
std::uint8_t RunEditor(Session& session, bool showStatus,
                       const TextFormat& format = TextFormat::Dos());
void SetupView(EditState& s);
// Returns false when the new text could not be stored: the node keeps its
// old text, the bell rings, and the LineBuffer is left as it was.
bool CommitLine(EditState& s);
// The length of the LineBuffer without the blanks at its end.
int TrimmedLength(const EditState& s);
void TrimLineBuffer(EditState& s);
void FetchLine(EditState& s);
LineNode* TopNode(const EditState& s);
// The `lineNo`-th line of the text, or its last line when the text is
// shorter (`lineNo` is then set to the last line's number).
LineNode* NodeAtLine(const Text& text, std::int32_t& lineNo);
void AdjustMarks(EditState& s, int colDelta, int lineDelta);
// Moves the window sideways, as little as it takes, so that it shows the
// cursor column; false when it showed it already. Nothing is repainted.
bool ScrollToCursorColumn(EditState& s);
// Keeps the cursor column inside the window before a key is read.
void KeepCursorColumnVisible(EditState& s);
// Stores the working line and repaints the whole text area from the list.
// If the line could not be stored (the heap is full) its row still shows
// what the user typed.
void RepaintWindow(EditState& s);
// Places the hardware cursor at the text cursor.
void PlaceCursor(const EditState& s);
// Rings the bell (character 7 through the console).
void Bell();
// A notice for the user (a failed save, an incomplete load): shown on the
// status row, right of the mode words, from the next run of the loop until
// the next key.
void PostNotice(Session& session, std::string_view text);
