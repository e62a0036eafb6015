// Mouse-to-keyboard emulation through a hook on the keyboard service.
#pragma once

void InitMouseKeys();
void RestoreKeyboardHook();
