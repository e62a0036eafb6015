// The question before the first save of a text that loading had to change
// (lines cut at 255 characters, the end cut at a Ctrl-Z): saving it writes
// a file that differs from the one read, so the user decides.
#include <array>
#include <cstdint>
#include <string>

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
constexpr std::uint8_t WarningAttr = 0x4F;    // bright white on red
constexpr std::uint8_t HighlightAttr = 0x70;  // black on light grey

}  // namespace

bool ConfirmChangedSave(const std::string& change) {
  OpenWindow(10, 6, 70, 12, WarningAttr, WarningAttr, WarningFrame, " Warning ");
  MoveCursor(3, 1);
  ConsoleWrite("Loading changed this file: " + change.substr(0, 28));
  MoveCursor(3, 2);
  ConsoleWrite("Saving writes it changed. Save it anyway?");
  std::uint16_t choice = ChoiceNo;
  // Up, Down and "?" answer nothing: the question stays.
  do {
    ChoiceMenu(19, 4, 11, 2, ChoiceSize, Choices[0].data(), 2, choice, false, WarningAttr,
               HighlightAttr, false);
  } while (choice > ChoiceNo);
  CloseWindow();
  return choice == ChoiceYes;
}
