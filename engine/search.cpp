// Find, replace and repeat: the search through the line list, the whole-word
// test, the find and replace commands with their status-row questions, and
// ^L, which repeats the last of the two without asking.
#include "engine/search.h"

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "console/console.h"
#include "console/heapstring.h"
#include "console/keyboard.h"
#include "console/platform.h"
#include "console/textheap.h"
#include "engine/commandloop.h"
#include "engine/prompt.h"
#include "engine/quick.h"
#include "engine/render.h"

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

bool KeyReady() { return !PendingKeys.Empty() || KeyWaiting(); }

// Waits up to `ms` for a key without spinning: the screen is shown, then the
// back end sleeps until input arrives or the time is up. True when a key can
// be read at once.
bool WaitKeyFor(int ms) {
  if (KeyReady()) return true;
  pc::Backend& hw = pc::TheBackend();
  hw.Present();
  hw.WaitInput(std::max(ms, 1));
  return KeyReady();
}

// The stored characters of a line, read in place: no copy per line.
std::string_view LineView(const LineNode* node) {
  const std::uint8_t* p = node->Text;  // the length byte, then the characters
  return {reinterpret_cast<const char*>(p + 1), p[0]};
}

bool IsAsciiLetter(std::uint8_t ch) { return (ch | 0x20) >= 'a' && (ch | 0x20) <= 'z'; }

// What the scan for candidates needs of a (non-empty) pattern: its length
// and its first and last characters, as bytes and as vectors. Made once a
// search, not once a line. With ignoreCase a letter is compared with bit 5
// set, which folds exactly its two cases together.
struct CandidateScan {
  std::size_t m = 0;
  std::uint8_t firstFold = 0, finalFold = 0, wantFirst = 0, wantFinal = 0;
#if defined(__SSE2__)
  __m128i firstVec, finalVec, firstFoldVec, finalFoldVec;
#endif
};

CandidateScan MakeCandidateScan(std::string_view pattern, bool ignoreCase) {
  CandidateScan c;
  c.m = pattern.size();
  const auto first = static_cast<std::uint8_t>(pattern.front());
  const auto final = static_cast<std::uint8_t>(pattern.back());
  c.firstFold = ignoreCase && IsAsciiLetter(first) ? 0x20 : 0;
  c.finalFold = ignoreCase && IsAsciiLetter(final) ? 0x20 : 0;
  c.wantFirst = first | c.firstFold;
  c.wantFinal = final | c.finalFold;
#if defined(__SSE2__)
  c.firstVec = _mm_set1_epi8(static_cast<char>(c.wantFirst));
  c.finalVec = _mm_set1_epi8(static_cast<char>(c.wantFinal));
  c.firstFoldVec = _mm_set1_epi8(static_cast<char>(c.firstFold));
  c.finalFoldVec = _mm_set1_epi8(static_cast<char>(c.finalFold));
#endif
  return c;
}

// The first column at or after `start` where a match may begin: the
// pattern's first and last characters both stand at their places. 0 when
// there is none, so most lines of a long text are passed over at a few
// bytes a cycle; FindFrom has the last word on every candidate.
inline int FirstCandidate(const CandidateScan& c, std::string_view text, int start) {
  const std::size_t m = c.m;
  if (text.size() < m || start < 1) return 0;
  const std::size_t last = text.size() - m;  // last 0-based place where the pattern fits
  std::size_t i = static_cast<std::size_t>(start - 1);
  if (i > last) return 0;
  const char* const t = text.data();
#if defined(__SSE2__)
  // Sixteen places a step. The loads of the last step may reach up to 15
  // bytes past the line, which the text heap keeps readable
  // (HeapReadSlack); the places past `last` are masked off, so a short line
  // costs one step and no byte loop.
  static_assert(HeapReadSlack >= 15);
  for (;; i += 16) {
    const __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i)),
                                   c.firstFoldVec);
    const __m128i b = _mm_or_si128(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i + m - 1)), c.finalFoldVec);
    // Bit k: place i + k holds both characters.
    auto hits = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpeq_epi8(a, c.firstVec), _mm_cmpeq_epi8(b, c.finalVec))));
    const std::size_t places = last + 1 - i;
    if (places < 16) hits &= (1u << places) - 1;
    if (hits != 0) return static_cast<int>(i + static_cast<std::size_t>(std::countr_zero(hits)) + 1);
    if (places <= 16) return 0;
  }
#else
  for (; i <= last; ++i) {
    if ((static_cast<std::uint8_t>(t[i]) | c.firstFold) == c.wantFirst &&
        (static_cast<std::uint8_t>(t[i + m - 1]) | c.finalFold) == c.wantFinal) {
      return static_cast<int>(i + 1);
    }
  }
  return 0;
#endif
}

// The search text and options of one search.
struct Needle {
  std::string_view pattern;
  bool ignoreCase = false;
  CandidateScan scan;  // unused for the empty pattern
};

Needle MakeNeedle() {
  Needle n{SearchText.View(), SearchOptions.IgnoreCase, {}};
  if (!n.pattern.empty()) n.scan = MakeCandidateScan(n.pattern, n.ignoreCase);
  return n;
}

inline int FindForward(const Needle& n, std::string_view text, int pos) {
  if (!n.pattern.empty()) {
    pos = FirstCandidate(n.scan, text, pos);
    if (pos == 0) return 0;
  }
  return FindFrom(n.pattern, text, pos, n.ignoreCase);
}

inline int FindBackward(const Needle& n, std::string_view text, int limit) {
  if (limit <= 0) return 0;
  if (!n.pattern.empty() && FirstCandidate(n.scan, text, 1) == 0) return 0;
  return FindLast(n.pattern, text, limit, n.ignoreCase);
}

// How many lines ahead of the scan their texts are asked for from memory:
// a text is then in the cache when the scan reaches it, instead of each
// line waiting for its own.
constexpr int PrefetchLines = 16;

LineNode* Step(LineNode* node, bool backwards) { return backwards ? node->Prev : node->Next; }

SearchOutcome Search(EditState& s) {
  if (!CommitLine(s)) return SearchOutcome::Refused;  // the bell has rung; nothing moves

  LineNode* node = s.CurNode;
  std::int32_t line = s.LineNo;
  std::int32_t row = s.CursorRow;
  const bool backwards = SearchOptions.Backwards;
  int pos = backwards ? s.CursorCol - 1 : s.CursorCol;
  const Needle needle = MakeNeedle();

  LineNode* ahead = node;
  for (int i = 0; i < PrefetchLines && ahead != nullptr; ++i) ahead = Step(ahead, backwards);
  const auto nextLine = [&] {
    node = Step(node, backwards);
    if (ahead != nullptr) {
      __builtin_prefetch(ahead->Text);
      ahead = Step(ahead, backwards);
    }
  };

  while (node != nullptr) {
    const std::string_view text = LineView(node);
    if (!backwards) {
      pos = FindForward(needle, text, pos);
      if (pos == 0) {
        nextLine();
        pos = 1;
        ++line;
        ++row;
      } else if (!IsWholeWord(text, pos)) {
        ++pos;
      } else {
        break;
      }
    } else {
      pos = FindBackward(needle, text, pos);
      if (pos == 0) {
        nextLine();
        pos = ShortString::MaxLength;
        --line;
        if (row > 1) --row;
      } else if (!IsWholeWord(text, pos)) {
        --pos;
      } else {
        break;
      }
    }
  }
  if (node == nullptr) return SearchOutcome::NotFound;

  s.CursorCol = pos;
  s.CursorRow = static_cast<int>(std::min<std::int32_t>(row, s.PageRows));
  s.CurNode = node;
  s.LineNo = line;
  FetchLine(s);
  if (s.CursorCol > s.LeftOffset + s.TextWidth) {
    s.LeftOffset = s.CursorCol - s.TextWidth;
  } else if (s.CursorCol <= s.LeftOffset) {
    s.LeftOffset = s.CursorCol - 1;
  }
  if (DisplayUpdates) RedrawFrom(s, TopNode(s), 1);
  return SearchOutcome::Found;
}

void WriteOnStatusRow(std::string_view text) {
  UseStatusColor();
  MoveCursor(1, 1);
  ConsoleWrite(text);
  ClearToLineEnd();
}

void AskOnStatusRow(EditState& s, std::string_view prompt, ShortString& answer) {
  WriteOnStatusRow(prompt);
  ReadAnswer(s, answer);
}

// The message stays until the user has seen it and pressed Esc.
void ReportNotFound() {
  WriteOnStatusRow(NotFoundMessage);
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
  WriteOnStatusRow(ConfirmQuestion);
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
  const int m = SearchText.Len();
  const int r = ReplaceText.Len();
  if (s.LineBuffer.Len() - m + r > ShortString::MaxLength) {
    Bell();
    return false;
  }
  s.LineBuffer.Delete(s.CursorCol, m);
  s.LineBuffer.Insert(s.CursorCol, ReplaceText.View());
  ModifiedFlag = true;
  return true;
}

void JumpToFarEnd(EditState& s) {
  if (SearchOptions.Backwards) {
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

bool IsWholeWord(std::string_view text, int p) {
  if (!SearchOptions.WholeWords) return true;
  const int m = SearchText.Len();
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
    AskOnStatusRow(s, "Suchen: ", SearchText);
    if (SearchText.Empty()) {
      RestoreRowOne(s);
      return;
    }
    ReadOptions(s);
  }
  switch (Search(s)) {
    case SearchOutcome::Found:
      if (!SearchOptions.Backwards) s.CursorCol += SearchText.Len();
      break;
    case SearchOutcome::NotFound:
      ReportNotFound();
      break;
    case SearchOutcome::Refused:
      break;
  }
  RestoreRowOne(s);
}

void Replace(EditState& s, bool ask) {
  if (ask) {
    AskOnStatusRow(s, "Suchen: ", SearchText);
    if (!SearchText.Empty()) {
      AskOnStatusRow(s, "Ersetzen durch: ", ReplaceText);
      ReadOptions(s);
    }
  }
  // An empty search text abandons the command. (Replacing the empty text
  // would also make no progress through the text: a global run would never
  // end.)
  if (SearchText.Empty()) {
    DisplayUpdates = true;
    RestoreRowOne(s);
    return;
  }

  const bool global = SearchOptions.Global;
  const bool backwards = SearchOptions.Backwards;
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
  if (outcome == SearchOutcome::NotFound) ReportNotFound();
  while (outcome == SearchOutcome::Found) {
    std::uint8_t key = 0;
    if (!SearchOptions.NoAsk) {
      key = AskConfirmation(s);
    } else if (KeyReady()) {
      // A key during a run without asking: go on without repainting.
      NextKey();
      DisplayUpdates = false;
    }
    if (key == KeyCtrlU) {
      cancelled = true;
      break;
    }
    if (SearchOptions.NoAsk || key == 'J') {
      if (ReplaceAtCursor(s)) {
        if (!backwards) s.CursorCol += ReplaceText.Len();
        if (DisplayUpdates) DrawLine(s, s.LineBuffer, s.LeftOffset + 1, s.CursorRow, s.LineNo);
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
  const bool stale = !DisplayUpdates && !jumped;
  DisplayUpdates = true;
  if (stale) {
    // The rows were last painted before the repaints were switched off.
    RepaintWindow(s);
  }
  RestoreRowOne(s);
}

void RepeatSearch(EditState& s) {
  if (LastWasReplace) {
    Replace(s, false);
  } else {
    Find(s, false);
  }
}
