// Answers read on the status row (with ^R recall of the previous answer)
// and the "Options: " prompt that turns an answer into the search options.
#include "engine/prompt.h"

#include <optional>
#include <string>

#include "console/console.h"
#include "console/keyboard.h"
#include "console/pastetext.h"
#include "engine/commandloop.h"
#include "engine/render.h"
#include "engine/textformat.h"

namespace {

// Answers are kept for recall and repeat in fields of this size.
constexpr int MaxAnswerLength = 32;

constexpr std::uint8_t KeyCtrlG = 7;  // also the Del key
constexpr std::uint8_t KeyBackspace = 8;
constexpr std::uint8_t KeyEnter = 13;
constexpr std::uint8_t KeyCtrlR = 18;

// A first key that abandons the prompt: the characters that may not enter
// a line, plus Del and Backspace.
bool EmptiesAnswer(std::uint8_t key) {
  return key == KeyCtrlG || key == KeyBackspace || IsNonTextChar(key);
}

std::uint8_t UpperAscii(std::uint8_t ch) {
  return (ch >= 'a' && ch <= 'z') ? static_cast<std::uint8_t>(ch - 'a' + 'A') : ch;
}

// The next key; characters that the text cannot hold ring the bell and are
// not taken (a replacement would put them into the text). The scan code
// that follows the 0 of a key without a character is a key, not a
// character.
std::uint8_t NextHeldKey(const EditState& s, bool& afterNul) {
  for (;;) {
    const std::uint8_t key = NextKey();
    const bool scanCode = afterNul;
    afterNul = key == 0 && !scanCode;
    if (scanCode || s.Format.HoldsTyped(key)) return key;
    ConsoleWriteChar(7);
  }
}

// A paste as the key just read (0): its first line goes into the answer as
// far as the answer takes it. False when the 0 was a key.
bool TakePastedAnswer(const EditState& s, ShortString& answer) {
  const std::optional<std::string> pasted = TakePastedText();
  if (!pasted) return false;
  bool dropped = false;
  for (const char c : PastedAnswer(*pasted, s.Format.charSet == CharSet::Utf8AsBytes, dropped)) {
    if (answer.Len() >= MaxAnswerLength) break;
    answer.Append(static_cast<std::uint8_t>(c));
    ConsoleWriteChar(static_cast<std::uint8_t>(c));
  }
  if (dropped) Bell();
  return true;
}

}  // namespace

void ReadAnswer(EditState& s, ShortString& answer) {
  bool afterNul = false;
  std::uint8_t key = NextHeldKey(s, afterNul);
  if (key == 0 && PasteIsNext()) {
    // A paste starts a new answer, as any typed key but ^R does.
    answer.Assign("");
    TakePastedAnswer(s, answer);
    afterNul = false;  // the paste's code is taken
  } else {
    if (EmptiesAnswer(key)) {
      answer.Assign("");
      return;
    }
    // Any first key but ^R starts a new answer, control codes included.
    if (key != KeyCtrlR) {
      answer.Assign("");
      answer.Append(key);
    }
    answer.Truncate(MaxAnswerLength);
    ConsoleWrite(answer);
  }

  // The loop body runs at least once, so after recalling a full answer one
  // more key is read: Backspace shortens it and input goes on, anything
  // else ends the input.
  do {
    key = NextHeldKey(s, afterNul);
    if (key >= 32) {
      if (answer.Len() < MaxAnswerLength) {
        answer.Append(key);
        ConsoleWriteChar(key);
      }
    } else if (key == KeyBackspace && !answer.Empty()) {
      answer.Truncate(answer.Len() - 1);
      ConsoleWrite("\b \b");
    } else if (key == 0 && TakePastedAnswer(s, answer)) {
      afterNul = false;
    }
  } while (key != KeyEnter && answer.Len() < MaxAnswerLength);
}

void ReadOptions(EditState& s) {
  UseStatusColor(s.Session);
  MoveCursor(1, 1);
  ConsoleWrite("Options: ");
  ClearToLineEnd();
  ReadAnswer(s, s.Session.OptionText);

  s.Session.SearchOptions = SearchOptionSet{};
  for (std::uint8_t ch : s.Session.OptionText.View()) {
    switch (UpperAscii(ch)) {
      case 'U':
        s.Session.SearchOptions.IgnoreCase = true;
        break;
      case 'W':
        s.Session.SearchOptions.WholeWords = true;
        break;
      case 'B':
        s.Session.SearchOptions.Backwards = true;
        break;
      case 'G':
        s.Session.SearchOptions.Global = true;
        break;
      case 'N':
        s.Session.SearchOptions.NoAsk = true;
        break;
      default:
        break;  // anything else is not an option and is skipped
    }
  }
}
