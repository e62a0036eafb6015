// The commands that change the text from the keyboard.
#pragma once

#include "engine/editstate.h"

void TypeChar(EditState& s);
void Backspace(EditState& s);
void DeleteChar(EditState& s);
void DeleteWord(EditState& s);
void DeleteLine(EditState& s);
void SplitLine(EditState& s, bool repaint);
void NewLine(EditState& s);
void RemoveCharAtCursor(EditState& s);
void JoinNextLine(EditState& s);
