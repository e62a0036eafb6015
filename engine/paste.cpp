// Pasting: the terminal's text turned into lines of the text and put in at
// the cursor through the same insertion that reads a block file.
#include "engine/paste.h"

#include <algorithm>

#include "console/keyboard.h"
#include "console/pastetext.h"
#include "engine/blocks.h"
#include "engine/commandloop.h"
#include "engine/render.h"
#include "engine/textformat.h"

namespace {

constexpr std::size_t MaxLine = ShortString::MaxLength;

// How much of `line` goes into one line of the text: 255 characters, or
// for a text held as UTF-8 bytes no more than fits without cutting a
// character in two.
std::size_t PieceLength(std::string_view line, bool utf8Bytes) {
  const std::size_t length = std::min(line.size(), MaxLine);
  if (length == line.size()) return length;
  return PieceCut(line.substr(0, length), utf8Bytes ? CharSet::Utf8AsBytes : CharSet::Cp437);
}

// Appends the lines of `text` (PastedCharacters) to `list`, each cut into
// pieces of 255 characters. The memory guard is asked before every line,
// as when a file is loaded; false when it stopped the paste.
bool AppendPastedLines(std::string_view text, bool utf8Bytes, BlockList& list) {
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::size_t end = std::min(text.find(PastedLineEnd, at), text.size());
    std::string_view line = text.substr(at, end - at);
    do {
      if (FreeBlockSize() < HeapGuard) return false;
      const std::string_view piece = line.substr(0, PieceLength(line, utf8Bytes));
      if (!AppendLine(list, piece)) return false;
      line.remove_prefix(piece.size());
    } while (!line.empty());
    at = end + 1;
  }
  return true;
}

}  // namespace

void InsertPaste(EditState& s, std::string_view pasted) {
  bool dropped = false;
  const bool utf8Bytes = s.Format.charSet == CharSet::Utf8AsBytes;
  const std::string text = PastedCharacters(pasted, utf8Bytes, dropped);
  if (text.empty()) {
    if (dropped) Bell();
    return;
  }
  if (!CommitLine(s)) return;  // the heap cannot even hold the cursor line
  BlockList list;
  if (!AppendPastedLines(text, utf8Bytes, list)) {
    FreeBlockList(list);
    Bell();
    PostNotice(s.Session, "Not pasted: memory full");
    return;
  }
  s.LineBuffer.PadTo(s.CursorCol - 1);
  const std::int32_t lines = list.Lines;
  const int lastLength = HeapLength(list.Tail->Text);
  const InsertOutcome outcome = InsertLines(s, list, false);
  if (outcome == InsertOutcome::Refused) return;
  MarkInsertedText(s, lines, lines == 1 ? s.CursorCol + lastLength : lastLength + 1);
  s.Session.ColumnMode = false;
  s.Text.ModifiedFlag = true;
  // Typing goes on after the pasted text. A first line too long to join
  // the cursor line stands on a line of its own, one further down.
  const bool ownLine = outcome == InsertOutcome::OwnLine;
  const std::int32_t endLine = s.LineNo + lines - 1 + (ownLine ? 1 : 0);
  s.CursorCol = lines == 1 && !ownLine ? s.CursorCol + lastLength : lastLength + 1;
  s.CursorRow += endLine - s.LineNo;
  s.LineNo = endLine;
  SetupView(s);
  if (dropped) Bell();
}

bool PasteInsteadOfKey(EditState& s) {
  if (s.LastKey != 0) return false;
  const std::optional<std::string> pasted = TakePastedText();
  if (!pasted) return false;
  InsertPaste(s, *pasted);
  s.LastKey = 0;
  return true;
}
