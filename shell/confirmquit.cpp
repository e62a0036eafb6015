// The unsaved-changes prompt: when the user asks to quit a modified text, a
// red " Warning " window offers YES (save and end), NO (end without saving)
// and CANCEL (go on editing).
#include <array>
#include <cstdint>

#include "console/choicemenu.h"
#include "console/console.h"
#include "shell/shell.h"
#include "shell/warningwindow.h"

namespace {

constexpr std::array<WarningChoice, 3> QuitChoices{{
    {3, 'Y', 'E', 'S'},
    {2, 'N', 'O'},
    {6, 'C', 'A', 'N', 'C', 'E', 'L'},
}};
constexpr std::uint16_t ChoiceYes = 1, ChoiceNo = 2, ChoiceCancel = 3;

}  // namespace

bool ConfirmQuit(Session& session) {
  if (!session.QuitRequested) return false;
  if (!session.Text.ModifiedFlag) return true;

  OpenWindow(10, 6, 70, 12, WarningAttr, WarningAttr, WarningFrame, " Warning ");
  MoveCursor(19, 2);
  ConsoleWrite("File not saved. Do it now?");

  std::uint16_t QuitChoice = ChoiceYes;
  // Up, Down and "?" leave the menu with a flag added; they answer nothing
  // here, so the question is asked again on the same item.
  do {
    ChoiceMenu(15, 4, 11, 3, WarningChoiceSize, QuitChoices[0].data(), 3, QuitChoice, false,
               WarningAttr, HighlightAttr, false);
  } while (QuitChoice > ChoiceCancel);

  bool quit = false;
  switch (QuitChoice) {
    case ChoiceYes:
      // A failed save keeps the program running with the text; the reason
      // is left on the status row.
      quit = SaveEditFile(session);
      break;
    case ChoiceNo:
      quit = true;
      break;
    default:  // CANCEL (or an abandoned menu)
      break;
  }
  CloseWindow();
  // A quit that did not happen is withdrawn, so that a later end of the
  // command loop (F2 in particular) does not end the program.
  if (!quit) session.QuitRequested = false;
  return quit;
}
