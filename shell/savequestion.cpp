// The questions asked before a save that would write something the user may
// not expect: a text that loading had to change (lines cut at 255
// characters, the end cut at a Ctrl-Z), or a file that another program has
// changed since the editor read or wrote it.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "console/choicemenu.h"
#include "console/console.h"
#include "shell/shell.h"
#include "shell/warningwindow.h"

namespace {

constexpr std::array<WarningChoice, 2> Choices{{
    {3, 'Y', 'E', 'S'},
    {2, 'N', 'O'},
}};
constexpr std::uint16_t ChoiceYes = 1, ChoiceNo = 2;

struct QuestionLine {
  int col;
  int row;
  std::string text;
};

// YES or NO under `lines` in a Warning window. NO comes first: a slip of
// Enter leaves the file as it is. Up, Down and "?" answer nothing, so the
// question stays.
bool AskYesNo(std::initializer_list<QuestionLine> lines, int menuLeft) {
  OpenWindow(10, 6, 70, 12, WarningAttr, WarningAttr, WarningFrame, " Warning ");
  for (const QuestionLine& line : lines) {
    MoveCursor(line.col, line.row);
    ConsoleWrite(line.text);
  }
  std::uint16_t choice = ChoiceNo;
  do {
    ChoiceMenu(menuLeft, 4, 11, 2, WarningChoiceSize, Choices[0].data(), 2, choice, false,
               WarningAttr, HighlightAttr, false);
  } while (choice != ChoiceYes && choice != ChoiceNo);
  CloseWindow();
  return choice == ChoiceYes;
}

}  // namespace

bool ConfirmChangedSave(const std::string& change) {
  return AskYesNo({{3, 1, "Loading changed this file: " + change.substr(0, 28)},
                   {3, 2, "Saving writes it changed. Save it anyway?"}},
                  19);
}

bool ConfirmSaveOverChangedFile() {
  return AskYesNo({{13, 2, "File changed on disk. Save anyway?"}}, 20);
}
