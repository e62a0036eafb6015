// The signals a terminal program must answer. Handlers only note the
// signal (a flag and a byte on a self-pipe that wakes the input wait); the
// back end acts on them outside the handler. The exception are the crash
// signals: their last-resort handler gives the terminal back with
// async-signal-safe calls only, from data prepared beforehand, and lets
// the process die of the signal as it would have.
#pragma once

#include <termios.h>

#include <string_view>

namespace vt {

// Signals that end the program: hang-up, termination, quit and interrupt
// (Ctrl-C and Ctrl-\ are keys in raw mode, so these come from outside).
struct PendingSignals {
  int termination = 0;   // the signal number, 0 when none came
  bool resize = false;   // SIGWINCH
  bool suspend = false;  // SIGTSTP sent by another process
  bool resumed = false;  // SIGCONT: something else may have used the terminal
};

// Owns the handlers while a terminal session runs: installing puts them in
// place (before the screen library starts, so that it keeps its own off),
// destruction puts back what was there before.
class SignalGuard {
 public:
  SignalGuard();
  ~SignalGuard();
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;

  // Readable when a signal was noted; poll it with the terminal.
  int WakeFd() const;
};

// The termination signal noted so far (0 when none), left noted.
int NotedTermination();

// Takes the signals noted since the last call and empties the self-pipe.
PendingSignals TakePendingSignals();

// Prepares the crash handler's work: write `reset` to `ttyFd` and put
// back `saved`. `reset` is copied (at most 511 bytes).
void ArmCrashReset(int ttyFd, const struct termios& saved, std::string_view reset);
void DisarmCrashReset();

// Blocks the termination and stop signals for the rest of the process's
// life: once the program is ending, a second one must not cut short what
// the end still does (writing the unsaved text away).
void HoldTerminationSignals();

// Stops the process as SIGTSTP would have; returns once it is continued.
void StopForJobControl();

}  // namespace vt
