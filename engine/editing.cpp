// Placeholder until this area is written.
#include "engine/editstate.h"
#include "engine/editing.h"
void TypeChar(EditState&) {}
void Backspace(EditState&) {}
void DeleteChar(EditState&) {}
void DeleteWord(EditState&) {}
void DeleteLine(EditState&) {}
void SplitLine(EditState&, bool) {}
void NewLine(EditState&) {}
void RemoveCharAtCursor(EditState&) {}
void JoinNextLine(EditState&) {}
