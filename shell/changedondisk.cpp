// The question asked before a save would write over a file that another
// program has changed since the editor read or wrote it.
#include <array>
#include <cstdint>

#include "console/choicemenu.h"
#include "console/console.h"
#include "console/windows.h"
#include "shell/shell.h"

namespace {

constexpr int ChoiceSize = 12;
using Item = std::array<std::uint8_t, ChoiceSize>;
constexpr std::array<Item, 2> Choices{{
    {3, 'Y', 'E', 'S'},
    {2, 'N', 'O'},
}};
constexpr std::uint16_t ChoiceYes = 1, ChoiceNo = 2;

constexpr FrameSet WarningFrame{0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xC4, 0xB3, 0xB3};
constexpr std::uint8_t WarningAttr = 0x4F;
constexpr std::uint8_t HighlightAttr = 0x70;

}  // namespace

bool ConfirmSaveOverChangedFile() {
  OpenWindow(10, 6, 70, 12, WarningAttr, WarningAttr, WarningFrame, " Warning ");
  MoveCursor(13, 2);
  ConsoleWrite("File changed on disk. Save anyway?");
  // NO first: the other program's text is what a slip of Enter keeps.
  std::uint16_t choice = ChoiceNo;
  do {
    ChoiceMenu(20, 4, 11, 2, ChoiceSize, Choices[0].data(), 2, choice, false, WarningAttr,
               HighlightAttr, false);
  } while (choice != ChoiceYes && choice != ChoiceNo);
  CloseWindow();
  return choice == ChoiceYes;
}
