// Placeholder until this area is written.
#include "engine/editstate.h"
#include "engine/search.h"
int FindLast(std::string_view, std::string_view, int, bool) { return 0; }
bool IsWholeWord(std::string_view, int) { return true; }
bool SearchNext(EditState&) { return false; }
void Find(EditState&, bool) {}
void Replace(EditState&, bool) {}
void RepeatSearch(EditState&) {}
