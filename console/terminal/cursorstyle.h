// The PC cursor (position and start/end scan lines) as a terminal cursor:
// hidden, the terminal's own default style, a block or an underline.
#pragma once

#include <cstdint>

#include "console/platform.h"

namespace vt {

enum class CursorStyle { Hidden, Default, Block, Underline };

// The shape the machine starts with is what the terminal showed before
// the editor ran: its default style. A shape filling at least half of the
// character cell is a block, a thinner one an underline; a start line
// below the end line hides the cursor.
CursorStyle StyleOfShape(std::uint8_t startLine, std::uint8_t endLine, bool monochrome);

// The DECSCUSR parameter for a visible style (0 = the terminal's default).
int DecscusrOfStyle(CursorStyle style);

}  // namespace vt
