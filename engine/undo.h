// Undo and redo in the command loop: every key that changes the text
// leaves a step in the text's history (runs of typing, of Backspace and of
// Del on one line leave one), ^U takes the last step back and ^^ does
// again what ^U took back.
#pragma once

#include <cstdint>

#include "engine/editstate.h"

// Around the command of one key (not ^U and ^^, which move through the
// history instead of adding to it).
void BeginKeyStep(EditState& s);
void EndKeyStep(EditState& s, std::uint8_t key);
// The keys that only move the cursor or change a mode (storing the working
// line as they leave it changes nothing the text says): they need no step,
// only the end of a typing run.
bool KeyOnlyMoves(std::uint8_t key);
void EndTypingRun(EditState& s);

// ^U and ^^: the bell when there is nothing to take back or do again.
void UndoChange(EditState& s);
void RedoChange(EditState& s);
