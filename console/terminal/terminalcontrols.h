// The frame writer's control strings for the terminal the screen library
// was set up for, from its description.
#pragma once

#include "console/terminal/colours.h"
#include "console/terminal/framewriter.h"

namespace vt {

// Appends the cursor address of ANSI terminals (CUP), 0-based.
void AnsiMoveTo(std::string& out, int row, int column);

// For a terminal of `rows` x `width` cells.
TerminalControls ControlsFromTerminfo(ColourDepth depth, int rows, int width);

}  // namespace vt
