// The terminal back end: the emulated PC's display, keyboard, mouse and
// clock on the user's terminal. The only code that knows termios, the
// screen library, escape sequences, resizes and mouse reports.
#pragma once

#include <memory>

#include "console/platform.h"
#include "console/terminal/session.h"  // TerminalUnavailable

namespace vt {

// Opens the terminal (/dev/tty) and takes it over until the back end is
// destroyed. Throws TerminalUnavailable when there is none to run on.
std::unique_ptr<pc::Backend> OpenTerminal(const TerminalSettings& settings = {});

// Called when a hang-up, termination, quit or interrupt signal ends the
// program, after the terminal has been given back (so that the hook can
// write to standard error) and before the process exits with status
// 128 + signal. It runs outside the signal handler, at the editor's next
// wait, where the text is in a consistent state.
using TerminationHook = void (*)(int signal);
void SetTerminationHook(TerminationHook hook);

}  // namespace vt
