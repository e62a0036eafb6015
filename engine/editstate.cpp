// The character classes the commands share, and the run in progress.
#include "engine/editstate.h"

#include <bitset>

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

EditState* LiveEditState = nullptr;
