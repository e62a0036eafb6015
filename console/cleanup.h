// Clean-ups registered at start; they run in the reverse order of
// registration when the program ends, however it ends.
#pragma once

void RegisterCleanup(void (*cleanup)());
void RunCleanups();
