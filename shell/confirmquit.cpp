// Placeholder until the unsaved-changes prompt is written: a quit request
// with unsaved changes never ends the program; it rings the bell.
#include "console/platform.h"
#include "shell/shell.h"

bool ConfirmQuit() {
  if (!QuitRequested) return false;
  if (!ModifiedFlag) return true;
  QuitRequested = false;
  pc::Beep();
  return false;
}
