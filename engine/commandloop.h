// The command loop and the working-line operations every command uses.
#pragma once

#include "engine/editstate.h"

void RunEditor(LineNode*& listHead, int& cursorCol, int& cursorRow, std::int32_t& lineNo,
               bool showStatus);
void SetupView(EditState& s);
void CommitLine(EditState& s);
void TrimLineBuffer(EditState& s);
void FetchLine(EditState& s);
LineNode* TopNode(const EditState& s);
void AdjustMarks(EditState& s, int colDelta, int lineDelta);
// Keeps the cursor column inside the window before a key is read.
void KeepCursorColumnVisible(EditState& s);
// Places the hardware cursor at the text cursor.
void PlaceCursor(const EditState& s);
// Rings the bell (character 7 through the console).
void Bell();
