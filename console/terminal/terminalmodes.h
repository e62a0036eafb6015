// The modes velm switches on in the user's terminal while it runs (mouse
// reports, bracketed paste, the window title) and the bytes that switch
// them off again: one pair of strings, sent on every entry and every way
// out (the end, a stop, a signal, a crash).
#pragma once

#include <string>
#include <string_view>

namespace vt {

// What the program asks of the terminal.
struct TerminalSettings {
  // Mouse reports for the emulated mouse driver; without them the
  // terminal's own selection, copy and wheel work as usual.
  bool mouse = false;
  // The window title while the editor runs; empty leaves the title alone.
  std::string title{};
};

// What the terminal can do, from its description.
struct ModeSupport {
  bool mouse = false;
  std::string pasteOn{}, pasteOff{};  // empty: no bracketed paste
  bool title = false;                 // xterm's title sequences and title stack
};

struct TerminalModes {
  std::string on, off;
};

TerminalModes ModesFor(const TerminalSettings& settings, const ModeSupport& support);

// `title` made safe to send inside a title sequence: control characters
// (C0, DEL and C1) and bytes that are not UTF-8 become '?', so a file name
// cannot end the sequence and smuggle in commands of its own.
std::string SafeTitle(std::string_view title);

// The mouse modes: any-motion tracking with SGR reports.
constexpr std::string_view MouseOn = "\x1b[?1003h\x1b[?1006h";
constexpr std::string_view MouseOff = "\x1b[?1006l\x1b[?1003l";
// xterm's bracketed paste, where the description names none.
constexpr std::string_view PasteOn = "\x1b[?2004h";
constexpr std::string_view PasteOff = "\x1b[?2004l";
// The title stack: the terminal's own title is saved and put back.
constexpr std::string_view PushTitle = "\x1b[22;0t";
constexpr std::string_view PopTitle = "\x1b[23;0t";

}  // namespace vt
