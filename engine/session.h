// One editing session: the text, the cursor's place in it, the typing
// modes, the search answers and options, the edited file. It lives for the whole program
// run; each run of the command loop works on it through its EditState.
#pragma once

#include <cstdint>
#include <string>

#include "console/shortstring.h"
#include "engine/fileidentity.h"
#include "engine/text.h"
#include "engine/textformat.h"

// Search options, one bit each in this order.
struct SearchOptionSet {
  bool IgnoreCase = false;
  bool WholeWords = false;
  bool Backwards = false;
  bool Global = false;
  bool NoAsk = false;
};

// The screen attributes of the editor window, chosen at start for a colour
// or a monochrome display.
struct ColorSet {
  std::uint8_t Text = 0x1B;
  std::uint8_t Block = 0x71;
  std::uint8_t Status = 0x30;
  std::uint8_t Control = 0x1E;
};

struct Session {
  ::Text Text;
  int CursorCol = 1;        // 1..256
  int CursorRow = 1;        // 1..the window's text rows
  std::int32_t LineNo = 1;  // 1-based

  bool InsertMode = true;
  bool IndentMode = true;
  bool ColumnMode = false;
  // The key whose repetition cuts a repaint short, 0 for none.
  std::uint8_t RepeatKey = 0;
  // Off while a block command picks positions: ^Q L, ^Q Y, find, replace.
  bool QuickEditAllowed = true;
  bool LastWasReplace = false;
  bool DisplayUpdates = true;
  ShortString SearchText;   // at most 32 characters
  ShortString ReplaceText;  // at most 32 characters
  ShortString OptionText;   // at most 32 characters
  SearchOptionSet SearchOptions;

  ColorSet Colors;
  // The entry of Colors chosen last: the text rows are painted in it, and
  // WriteAt writes in it. It outlives a run, as the screen between runs
  // is painted and laid out anew in it.
  std::uint8_t CurrentAttr = ColorSet{}.Text;
  // Columns by which the status row's labels after the line number stand
  // right of their places, as last painted.
  int PaintedShift = 0;
  // The notice waiting for the status row (see PostNotice), empty for none.
  ShortString PendingNotice;

  // The program shell's part.
  std::string EditFile;
  TextFormat EditFormat;   // the format EditFile was read in, and is saved in
  int EditRows = 24;       // the editor window's rows, above the key help line
  bool QuitRequested = false;
  // Set when saving the text would cut or replace a file whose contents
  // are not all in memory; says why.
  std::string SaveRefusal;
  // Set while the first save of a text that loading changed is still to
  // be asked about; says what changed.
  std::string SaveQuestion;
  // The edited file as it was when it was read or last saved, and its
  // name then: a file that the shell has not read or written is not
  // checked.
  struct DiskCopy {
    std::string name;
    FileIdentity identity;
  } LastSeen;
};
