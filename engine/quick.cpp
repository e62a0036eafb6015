// Placeholder until this area is written.
#include "engine/editstate.h"
#include "engine/quick.h"
void QuickCommand(EditState&, bool) {}
void GoTextStart(EditState&) {}
void GoTextEnd(EditState&) {}
void GoWindowTop(EditState&) {}
void GoWindowBottom(EditState&) {}
void RestoreLine(EditState&) {}
void DeleteToLineEnd(EditState&) {}
