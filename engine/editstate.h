// The state of one run of the command loop (EditState), on the session
// whose state lives for the whole program run.
#pragma once

#include <cstdint>

#include "console/shortstring.h"
#include "engine/linelist.h"
#include "engine/session.h"
#include "engine/text.h"

struct BlockMark {
  LineNode* Node = nullptr;  // filled in by LocateMarkNodes before use
  int Col = 0;
  std::int32_t Line = 0;
  bool Set = false;
};

struct EditState {
  explicit EditState(::Session& session, bool showStatus = true,
                     TextFormat format = TextFormat::Dos())
      : Session(session),
        Text(session.Text),
        CursorCol(session.CursorCol),
        CursorRow(session.CursorRow),
        LineNo(session.LineNo),
        ShowStatus(showStatus),
        Format(format) {}
  EditState(const EditState&) = delete;
  EditState& operator=(const EditState&) = delete;

  // The session's, for the length of the run.
  ::Session& Session;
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

// Characters that may not enter a line through ^P or a prompt.
bool IsNonTextChar(std::uint8_t ch);
// Digits, A-Z, a-z and the seven code page 437 letters.
bool IsWordChar(std::uint8_t ch);

