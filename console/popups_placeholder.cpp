// Placeholder until the window, menu, snapshot and mouse modules are written.
#include "console/choicemenu.h"
#include "console/mousekeys.h"
#include "console/snapshot.h"
#include "console/windows.h"

// Lets calls to the window, menu, snapshot and mouse-key functions link while their empty bodies
// leave the screen, cursor and keyboard vector untouched.
const FrameSet DoubleFrame{0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xCD, 0xBA, 0xBA};
void InitWindows() {}
void OpenWindow(int, int, int, int, std::uint8_t, std::uint8_t, const FrameSet&, std::string_view) {}
void CloseWindow() {}
void SelectWindow(int) {}
void CloseAllWindows() {}
void InitChoiceMenu() {}
void SaveScreen() {}
void RestoreScreen() {}
void InitCursorShape() {}
void SaveCursorShape() {}
void RestoreCursorShape() {}
// Both outputs are set on every call, to the same shape CursorState starts with.
void GetCursorShape(std::uint8_t& start, std::uint8_t& end) { start = 6; end = 7; }
void HideCursor() {}
void ShowCursor() {}
void InitMouseKeys() {}
void RestoreKeyboardHook() {}
