// Placeholder until this area is written.
#include "engine/editstate.h"
#include "engine/prompt.h"
void ReadAnswer(EditState&, ShortString&) {}
void ReadOptions(EditState&) {}
