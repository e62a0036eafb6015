// Find, replace and repeat: the search through the line list, the whole-word
// test, the find and replace commands with their status-row questions, and
// ^L, which repeats the last of the two without asking.
#include "engine/search.h"

#include <algorithm>

#include "console/console.h"
#include "console/heapstring.h"
#include "console/keyboard.h"
#include "console/platform.h"
#include "engine/commandloop.h"
#include "engine/prompt.h"
#include "engine/quick.h"
#include "engine/render.h"
#include "engine/searchscan.h"

namespace {

constexpr std::uint8_t KeyCtrlU = 21;
constexpr std::uint8_t KeyEsc = 27;
constexpr std::string_view NotFoundMessage = "Suchbegriff nicht gefunden <ESC> ";
constexpr std::string_view ConfirmQuestion = "Ersetzen (J/N)? ";
// The cursor stands here, just after the question, while it waits.
constexpr int QuestionCursorCol = 17;
// Half a period of the cursor's alternation between question and match:
// about three moves a second, slow enough to follow.
constexpr int BlinkMs = 333;

enum class SearchOutcome { Found, NotFound, Refused };

std::uint8_t UpperAscii(std::uint8_t ch) {
  return (ch >= 'a' && ch <= 'z') ? static_cast<std::uint8_t>(ch - 'a' + 'A') : ch;
}

bool KeyReady() { return !QueuedKeys().empty() || KeyWaiting(); }

// Waits up to `ms` for a key without spinning: the screen is shown, then the
// back end sleeps until input arrives or the time is up. True when a key can
// be read at once.
bool WaitKeyFor(int ms) {
  if (KeyReady()) return true;
  pc::WaitForInputFor(std::max(ms, 1));
  return KeyReady();
}

SearchOutcome Search(EditState& s) {
  if (!CommitLine(s)) return SearchOutcome::Refused;  // the bell has rung; nothing moves

  const bool backwards = s.Session.SearchOptions.Backwards;
  const ScanPosition match = ScanForMatch(
      {s.CurNode, s.LineNo, s.CursorRow, backwards ? s.CursorCol - 1 : s.CursorCol}, backwards,
      s.Session.SearchText.View(), s.Session.SearchOptions.IgnoreCase,
      s.Session.SearchOptions.WholeWords);
  if (match.Node == nullptr) return SearchOutcome::NotFound;

  s.CursorCol = match.Pos;
  s.CursorRow = static_cast<int>(std::min<std::int32_t>(match.Row, s.PageRows));
  s.CurNode = match.Node;
  s.LineNo = match.Line;
  FetchLine(s);
  ScrollToCursorColumn(s);
  if (s.Session.DisplayUpdates) RedrawFrom(s, TopNode(s), 1);
  return SearchOutcome::Found;
}

void WriteOnStatusRow(Session& session, std::string_view text) {
  UseStatusColor(session);
  MoveCursor(1, 1);
  ConsoleWrite(text);
  ClearToLineEnd();
}

void AskOnStatusRow(EditState& s, std::string_view prompt, ShortString& answer) {
  WriteOnStatusRow(s.Session, prompt);
  ReadAnswer(s, answer);
}

// The message stays until the user has seen it and pressed Esc.
void ReportNotFound(Session& session) {
  WriteOnStatusRow(session, NotFoundMessage);
  while (NextKey() != KeyEsc) {
  }
}

// Window row 1 showed a prompt: give it back to the status row, or, without
// one, to the text row it covers.
void RestoreRowOne(EditState& s) {
  if (s.ShowStatus) {
    DrawStatusRow(s);
    return;
  }
  LineNode* top = TopNode(s);
  const ShortString text = top == s.CurNode ? s.LineBuffer : HeapText(top->Text);
  DrawLine(s, text, s.LeftOffset + 1, 1, s.LineNo - s.CursorRow + 1);
}

// The confirmation question. The cursor alternates between the question
// and the match while the user decides; the wait sleeps in the back end.
// Returns 'J', 'N' or ^U.
std::uint8_t AskConfirmation(EditState& s) {
  WriteOnStatusRow(s.Session, ConfirmQuestion);
  MoveCursor(QuestionCursorCol, 1);
  bool atQuestion = true;
  pc::Backend& hw = pc::TheBackend();
  std::uint64_t moveAt = hw.NowMs() + BlinkMs;
  for (;;) {
    const std::uint64_t now = hw.NowMs();
    if (now >= moveAt) {
      atQuestion = !atQuestion;
      if (atQuestion) {
        MoveCursor(QuestionCursorCol, 1);
      } else {
        PlaceCursor(s);  // the match: the search has brought it into view
      }
      moveAt = now + BlinkMs;
      continue;
    }
    if (!WaitKeyFor(static_cast<int>(moveAt - now))) continue;
    const std::uint8_t key = UpperAscii(NextKey());
    if (key == 'J' || key == 'N' || key == KeyCtrlU) return key;
  }
}

// Replaces the match at the cursor in the working line. A result longer
// than a line may be is refused with the bell: no character is lost.
bool ReplaceAtCursor(EditState& s) {
  const int m = s.Session.SearchText.Len();
  const int r = s.Session.ReplaceText.Len();
  if (s.LineBuffer.Len() - m + r > ShortString::MaxLength) {
    Bell();
    return false;
  }
  s.LineBuffer.Delete(s.CursorCol, m);
  s.LineBuffer.Insert(s.CursorCol, s.Session.ReplaceText.View());
  s.Text.ModifiedFlag = true;
  return true;
}

void JumpToFarEnd(EditState& s) {
  if (s.Session.SearchOptions.Backwards) {
    GoTextStart(s);
  } else {
    GoTextEnd(s);
  }
}

}  // namespace

int FindLast(std::string_view pattern, std::string_view text, int limit, bool ignoreCase) {
  if (limit <= 0) return 0;
  const int m = static_cast<int>(pattern.size());
  int result = 0;
  for (int k = 1;; ++k) {
    k = FindFrom(pattern, text, k, ignoreCase);
    if (k == 0 || k + m - 1 > limit) return result;
    result = k;
  }
}

bool IsWholeWord(std::string_view text, int p, int m) {
  const int length = static_cast<int>(text.size());
  const auto at = [&](int col) {
    return static_cast<std::uint8_t>(text[static_cast<std::size_t>(col - 1)]);
  };
  const bool clearBefore = p == 1 || !IsWordChar(at(p - 1));
  const bool clearAfter = p + m > length || !IsWordChar(at(p + m));
  return clearBefore && clearAfter;
}

bool SearchNext(EditState& s) { return Search(s) == SearchOutcome::Found; }

void Find(EditState& s, bool ask) {
  if (ask) {
    AskOnStatusRow(s, "Suchen: ", s.Session.SearchText);
    if (s.Session.SearchText.Empty()) {
      RestoreRowOne(s);
      return;
    }
    ReadOptions(s);
  }
  switch (Search(s)) {
    case SearchOutcome::Found:
      if (!s.Session.SearchOptions.Backwards) s.CursorCol += s.Session.SearchText.Len();
      break;
    case SearchOutcome::NotFound:
      ReportNotFound(s.Session);
      break;
    case SearchOutcome::Refused:
      break;
  }
  RestoreRowOne(s);
}

void Replace(EditState& s, bool ask) {
  if (ask) {
    AskOnStatusRow(s, "Suchen: ", s.Session.SearchText);
    if (!s.Session.SearchText.Empty()) {
      AskOnStatusRow(s, "Ersetzen durch: ", s.Session.ReplaceText);
      ReadOptions(s);
    }
  }
  // An empty answer abandons the command. A repeat (^L) of the empty text
  // finds it at the cursor and replaces there once, like any other text;
  // but a global run over it would stop at every column of the text, and
  // where nothing moves the cursor on (an empty replacement, a backward
  // run) it would never end: that run does nothing.
  if (s.Session.SearchText.Empty() && (ask || s.Session.SearchOptions.Global)) {
    s.Session.DisplayUpdates = true;
    RestoreRowOne(s);
    return;
  }

  const bool global = s.Session.SearchOptions.Global;
  const bool backwards = s.Session.SearchOptions.Backwards;
  bool jumped = false;
  if (global) {
    if (backwards) {
      GoTextEnd(s);
    } else {
      GoTextStart(s);
    }
  }

  SearchOutcome outcome = Search(s);
  bool cancelled = false;
  if (outcome == SearchOutcome::NotFound) ReportNotFound(s.Session);
  while (outcome == SearchOutcome::Found) {
    std::uint8_t key = 0;
    if (!s.Session.SearchOptions.NoAsk) {
      key = AskConfirmation(s);
    } else if (KeyReady()) {
      // A key during a run without asking: ^U stops the run, any other
      // lets it go on without repainting. A paste is no key here and is
      // dropped whole.
      key = NextKey();
      TakePastedText();
      s.Session.DisplayUpdates = false;
    }
    if (key == KeyCtrlU) {
      cancelled = true;
      break;
    }
    if (s.Session.SearchOptions.NoAsk || key == 'J') {
      if (ReplaceAtCursor(s)) {
        if (!backwards) s.CursorCol += s.Session.ReplaceText.Len();
        if (s.Session.DisplayUpdates) DrawLine(s, s.LineBuffer, s.LeftOffset + 1, s.CursorRow, s.LineNo);
      } else if (!backwards) {
        ++s.CursorCol;  // refused: go on after this match's first character
      }
    } else if (!backwards) {
      ++s.CursorCol;
    }
    outcome = global ? Search(s) : SearchOutcome::NotFound;
  }

  // A refused commit stops the run where it is: the working line still holds
  // the edits and must not be left behind by a jump.
  if (global && !cancelled && outcome != SearchOutcome::Refused) {
    JumpToFarEnd(s);
    jumped = true;
  }
  const bool stale = !s.Session.DisplayUpdates && !jumped;
  s.Session.DisplayUpdates = true;
  if (stale) {
    // The rows were last painted before the repaints were switched off.
    RepaintWindow(s);
  }
  RestoreRowOne(s);
}

void RepeatSearch(EditState& s) {
  if (s.Session.LastWasReplace) {
    Replace(s, false);
  } else {
    Find(s, false);
  }
}
