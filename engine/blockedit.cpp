// Placeholder until this area is written.
#include "engine/editstate.h"
#include "engine/blocks.h"
void DeleteBlock(EditState&) {}
void CopyBlock(EditState&) {}
void MoveBlock(EditState&) {}
