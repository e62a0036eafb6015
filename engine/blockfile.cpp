// Placeholder until this area is written.
#include "engine/editstate.h"
#include "engine/blocks.h"
void WriteBlock(EditState&) {}
void ReadBlockFile(EditState&) {}
std::string ReadFileName(EditState&) { return {}; }
