// Control strings from terminfo.
#include "console/terminal/terminalcontrols.h"

#include <curses.h>
#include <term.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "console/terminal/capability.h"

namespace vt {
namespace {

// Prepares the byte strings that move the cursor and set the look of a cell. ControlsFromTerminfo
// reads the terminal's capabilities and expands the looks of all 256 attribute bytes ahead of
// time. Cursor moves are built on demand, by AnsiMoveTo when the terminal's address string equals
// this one, otherwise by tiparm.
constexpr std::string_view AnsiAddress = "\x1b[%i%p1%d;%p2%dH";

}  // namespace

void AnsiMoveTo(std::string& out, int row, int column) {
  // The clamps below allow three digits a number, so the longest result, ESC [ 999 ; 999 H, takes
  // 10 of the 16 bytes.
  char text[16] = {'\x1b', '['};
  char* end = text + 2;
  auto number = [&end](int n) {
    if (n >= 100) *end++ = static_cast<char>('0' + n / 100);
    if (n >= 10) *end++ = static_cast<char>('0' + n / 10 % 10);
    *end++ = static_cast<char>('0' + n % 10);
  };
  // Terminals are far below 1000 rows and columns.
  number(std::clamp(row + 1, 1, 999));
  *end++ = ';';
  number(std::clamp(column + 1, 1, 999));
  *end++ = 'H';
  out.append(text, end);
}

TerminalControls ControlsFromTerminfo(ColourDepth depth, int rows, int width) {
  TerminalControls c;
  const std::string address = Capability("cup");
  if (address == AnsiAddress) {
    // Nearly every terminal: formatted here, as the general expansion of
    // the capability costs more than the rest of a frame.
    c.moveTo = AnsiMoveTo;
  } else {
    // The string is captured by value because the function outlives this call.
    c.moveTo = [address](std::string& out, int row, int column) {
      out += tiparm(address.c_str(), row, column);
    };
  }
  const std::string normal = NormalAttributes();
  const std::string bold = Capability("bold"), underline = Capability("smul"),
                    reverse = Capability("rev"), foreground = Capability("setaf"),
                    background = Capability("setab");
  for (int attr = 0; attr < 256; ++attr) {
    const CellLook look = LookOfAttribute(static_cast<std::uint8_t>(attr), depth);
    std::string& s = c.attributeLook[static_cast<std::size_t>(attr)];
    // The reset comes first, so the look does not depend on what was set before; colours follow
    // it, or it would undo them.
    s = normal;
    if (look.bold) s += bold;
    if (look.underline) s += underline;
    if (look.reverse) s += reverse;
    std::string& colours = c.colourChange[static_cast<std::size_t>(attr)];
    if (look.fg >= 0 && !foreground.empty()) colours += tiparm(foreground.c_str(), look.fg);
    if (look.bg >= 0 && !background.empty()) colours += tiparm(background.c_str(), look.bg);
    s += colours;
    // True when the colour strings set both colours and the look needs nothing else.
    c.coloursOnly[static_cast<std::size_t>(attr)] = look.fg >= 0 && look.bg >= 0 &&
                                                    !foreground.empty() && !background.empty() &&
                                                    !look.bold && !look.underline && !look.reverse;
    c.hidden[static_cast<std::size_t>(attr)] = look.invisible;
  }
  c.showCursor = Capability("cnorm");
  c.hideCursor = Capability("civis");
  c.screenRows = rows;
  c.screenColumns = width;
  // With automatic margins but no xenl, writing the bottom right cell would scroll the screen.
  c.lastCellWritable = !HasFlag("am") || HasFlag("xenl");
  return c;
}

}  // namespace vt
