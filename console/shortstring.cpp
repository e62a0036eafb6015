// ShortString operations: every result is cut at 255 characters.
#include "console/shortstring.h"

#include <algorithm>
#include <cstring>

// Edits a text of at most MaxLength bytes in Chars, with Length counting those in use; what does
// not fit is lost from the end without notice. Insert rebuilds the text and stores it through
// Assign, while the other edits work in place. Columns count from 1.
void ShortString::Assign(std::string_view text) {
  Length = static_cast<std::uint8_t>(std::min<std::size_t>(text.size(), MaxLength));
  if (Length != 0) std::memcpy(Chars.data(), text.data(), Length);  // an empty view may hold null
}

void ShortString::Append(std::string_view text) {
  const std::size_t room = MaxLength - Length;
  const std::size_t n = std::min(room, text.size());
  if (n != 0) std::memcpy(Chars.data() + Length, text.data(), n);
  Length = static_cast<std::uint8_t>(Length + n);
}

void ShortString::Append(std::uint8_t ch) {
  if (Length < MaxLength) Chars[Length++] = ch;
}

void ShortString::Insert(int col, std::string_view text) {
  if (col < 1) col = 1;
  if (col > Length + 1) col = Length + 1;
  // Building the result apart keeps the old tail intact until it is appended: "XY" at column 2 of
  // "abc" gives "aXYbc".
  std::string joined(View().substr(0, col - 1));
  joined.append(text);
  joined.append(View().substr(col - 1));
  Assign(joined);
}

void ShortString::Delete(int col, int count) {
  if (col < 1 || col > Length || count <= 0) return;
  const int n = std::min(count, Length - col + 1);
  // Source and target may overlap, hence memmove. Deleting 3 at column 2 of "abcdef" moves 2 bytes
  // and leaves "aef".
  std::memmove(Chars.data() + col - 1, Chars.data() + col - 1 + n, Length - (col - 1) - n);
  Length = static_cast<std::uint8_t>(Length - n);
}

void ShortString::Truncate(int length) {
  if (length < 0) length = 0;
  if (length < Length) Length = static_cast<std::uint8_t>(length);
}

void ShortString::PadTo(int length, std::uint8_t ch) {
  length = std::min(length, MaxLength);
  while (Length < length) Chars[Length++] = ch;
}

std::string_view ShortString::Copy(int col, int count) const {
  if (col < 1 || col > Length || count <= 0) return {};
  return View().substr(col - 1, std::min(count, Length - col + 1));
}
