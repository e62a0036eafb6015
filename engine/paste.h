// Text pasted in the terminal: inserted as it is, never taken as commands.
#pragma once

#include <string>
#include <string_view>

#include "engine/editstate.h"

// Inserts a paste at the cursor, as ^K R inserts a file: the lines cut at
// 255 characters as loading cuts them, the pasted text marked as the block
// (so ^K Y takes it back), the cursor after it. No automatic indentation,
// tabs stay tabs. A paste that does not fit above the memory guard is
// refused whole with the bell, and so is one into a line that is full; a
// character left out rings the bell once.
void InsertPaste(EditState& s, std::string_view pasted);

// After a command read 0 as its key: when that 0 is a paste, inserts it
// and sets LastKey to 0 (no command), true. A paste that comes while a
// prefix waits for its second key thus ends the prefix and is text.
bool PasteInsteadOfKey(EditState& s);
