// The editor window laid out anew after the screen changed size.
#pragma once

#include <cstdint>

#include "engine/editstate.h"

// Takes up the size of the console window for the run of the command loop
// in progress, whatever it waits for (a key, a prompt's answer, a block
// position, a replace confirmation): the window rows, the page moves and
// the text width follow it, the cursor's line stays in the window and its
// column in view, and the text rows are painted again. The text, the marks
// and the working line are not touched; row 1 keeps what it shows (the
// status row or a prompt), drawn out to the new width.
void FollowWindowSize(EditState& s);

// The same between two runs of the command loop (while the shell asks
// whether to save): the window shows the text at the shell's position, as
// the next run will start it.
void PaintWindowBetweenRuns(Session& session);
