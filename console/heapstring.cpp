// HeapString storage on the text heap and the substring search of the find
// commands.
#include "console/heapstring.h"

#include <algorithm>
#include <cstring>

#include "console/textheap.h"

// The characters carry no terminator, so the length byte alone tells where a stored string ends; p
// must not be null.
int HeapLength(const std::uint8_t* p) { return p[0]; }

// The view borrows the block's bytes and is valid only until FreeHeapString releases them.
std::string_view HeapView(const std::uint8_t* p) {
  return {reinterpret_cast<const char*>(p + 1), p[0]};
}

ShortString HeapText(const std::uint8_t* p) { return ShortString(HeapView(p)); }

bool NewHeapString(std::string_view s, HeapString& p) {
  // Text beyond MaxLength is cut off, and the call still returns true.
  const std::size_t length = std::min<std::size_t>(s.size(), ShortString::MaxLength);
  auto* block = static_cast<std::uint8_t*>(HeapAllocate(length + 1, 1));
  if (!block) return false;
  block[0] = static_cast<std::uint8_t>(length);
  if (length != 0) std::memcpy(block + 1, s.data(), length);  // an empty view may hold null
  // A block that p already held is not released here; the caller frees it first.
  p = block;
  return true;
}

void FreeHeapString(HeapString& p) {
  // The block size is recomputed from the length byte, so that byte must stay as allocated.
  if (p) HeapRelease(p, static_cast<std::size_t>(p[0]) + 1, 1);
}

namespace {

constexpr char Fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Does no bounds check: at least pattern.size() characters must follow `at`.
bool MatchesFolded(std::string_view pattern, const char* at) {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (Fold(pattern[i]) != Fold(at[i])) return false;
  }
  return true;
}

}  // namespace

int FindFrom(std::string_view pattern, std::string_view text, int start, bool ignoreCase) {
  if (start < 1) start = 1;
  // Last 1-based start that fits: 10 characters and a pattern of 3 give 8. Signed, so a longer
  // pattern gives 0 or less.
  const long last = static_cast<long>(text.size()) - static_cast<long>(pattern.size()) + 1;
  if (start > last) return 0;
  // Also guards pattern[0] below.
  if (pattern.empty()) return start;
  const std::size_t from = static_cast<std::size_t>(start - 1);
  if (!ignoreCase) {
    const std::size_t at = text.find(pattern, from);
    return at == std::string_view::npos ? 0 : static_cast<int>(at + 1);
  }
  // Candidates are found with memchr, for both cases of a letter.
  const char upper = Fold(pattern[0]);
  const char lower = (upper >= 'A' && upper <= 'Z') ? static_cast<char>(upper + 32) : upper;
  const char* const base = text.data();
  const char* const end = base + last;  // one past the last place the pattern fits
  const auto next = [end](const char* at, char c) {
    const void* hit = std::memchr(at, c, static_cast<std::size_t>(end - at));
    return hit ? static_cast<const char*>(hit) : end;
  };
  const char* p = base + from;
  const char* nextUpper = next(p, upper);
  const char* nextLower = lower == upper ? end : next(p, lower);
  // The nearer candidate goes first, and only its scan advances: "ab" in "xAcab" fails at 2, then
  // matches at 4.
  while ((p = std::min(nextUpper, nextLower)) < end) {
    if (MatchesFolded(pattern, p)) return static_cast<int>(p - base + 1);
    if (p == nextUpper) nextUpper = next(p + 1, upper);
    if (p == nextLower) nextLower = next(p + 1, lower);
  }
  return 0;
}
