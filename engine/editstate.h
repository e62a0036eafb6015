// The state of one run of the command loop (EditState) and the engine
// globals that keep their values for the whole program run.
#pragma once

#include <cstdint>

#include "console/shortstring.h"
#include "engine/linelist.h"
#include "engine/text.h"

struct BlockMark {
  LineNode* Node = nullptr;  // filled in by LocateMarkNodes before use
  int Col = 0;
  std::int32_t Line = 0;
  bool Set = false;
};

struct EditState {
  // Owned by the program shell, passed by reference.
  ::Text& Text;
  int& CursorCol;          // 1..256
  int& CursorRow;          // 1..PageRows
  std::int32_t& LineNo;    // 1-based
  bool ShowStatus = true;
  // The format of the edited text: which typed characters it can hold,
  // how block files are written.
  TextFormat Format = TextFormat::Dos();

  ShortString LineBuffer{};
  LineNode* CurNode = nullptr;
  std::uint8_t LastKey = 0;
  int LeftOffset = 0;
  int RowOffset = 1;
  int PageRows = 22;
  int TextWidth = 80;
  int WindowRows = 24;
  BlockMark BlockBegin{};
  BlockMark BlockEnd{};

  // Block command scratch (live for one ^K command).
  BlockMark TargetMark{};
  bool PickCancelled = false;
};

// What a key is bound to: a command of the editor on the state of its run.
using Command = void (*)(EditState&);

// The EditState of the command loop's run in progress, null between runs:
// the recovery file written on a hang-up includes its working line.
extern EditState* LiveEditState;

// Search options, one bit each in this order.
struct SearchOptionSet {
  bool IgnoreCase = false;
  bool WholeWords = false;
  bool Backwards = false;
  bool Global = false;
  bool NoAsk = false;
};

// Engine globals.
extern bool InsertMode;
extern bool IndentMode;
extern bool ColumnMode;
extern std::uint8_t RepeatKey;
extern bool QuickEditAllowed;
extern bool LastWasReplace;
extern bool DisplayUpdates;
extern ShortString SearchText;   // at most 32 characters
extern ShortString ReplaceText;  // at most 32 characters
extern ShortString OptionText;   // at most 32 characters
extern SearchOptionSet SearchOptions;

// Characters that may not enter a line through ^P or a prompt.
bool IsNonTextChar(std::uint8_t ch);
// Digits, A-Z, a-z and the seven code page 437 letters.
bool IsWordChar(std::uint8_t ch);

// Puts every engine global back to its start value (program start, tests).
void ResetEngineGlobals();
