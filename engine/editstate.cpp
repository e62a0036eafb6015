// The engine globals that live for the whole program run (typing modes,
// repeat key, search answers), the character classes the commands share,
// and their reset.
#include "engine/editstate.h"

#include <bitset>

bool InsertMode = true;
bool IndentMode = true;
bool ColumnMode = false;
std::uint8_t RepeatKey = 0;
bool QuickEditAllowed = true;
bool LastWasReplace = false;
bool DisplayUpdates = true;
ShortString SearchText;
ShortString ReplaceText;
ShortString OptionText;
SearchOptionSet SearchOptions;

namespace {

// Digits, A-Z, a-z and the code page 437 letters ü ä Ä ö Ö Ü ß.
const std::bitset<256> WordChars = [] {
  std::bitset<256> set;
  for (int c = '0'; c <= '9'; ++c) set.set(c);
  for (int c = 'A'; c <= 'Z'; ++c) set.set(c);
  for (int c = 'a'; c <= 'z'; ++c) set.set(c);
  for (int c : {129, 132, 142, 148, 153, 154, 225}) set.set(c);
  return set;
}();

}  // namespace

bool IsWordChar(std::uint8_t ch) { return WordChars.test(ch); }

// LF, CR and Ctrl-Z would break the file format if they entered a line.
bool IsNonTextChar(std::uint8_t ch) { return ch == 10 || ch == 13 || ch == 26; }

void ResetEngineGlobals() {
  InsertMode = true;
  IndentMode = true;
  ColumnMode = false;
  RepeatKey = 0;
  QuickEditAllowed = true;
  LastWasReplace = false;
  DisplayUpdates = true;
  SearchText = ShortString();
  ReplaceText = ShortString();
  OptionText = ShortString();
  SearchOptions = SearchOptionSet();
}

EditState* LiveEditState = nullptr;
