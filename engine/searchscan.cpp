// The walk of a search through a long text. Most lines hold no match, so
// each is passed over by a vector scan for places where the pattern's first
// and last characters both stand; FindFrom (and FindLast) have the last word
// on every such candidate. The scan is 32 bytes wide where the processor
// allows it: a million lines take a few milliseconds.
#include "engine/searchscan.h"

#include <bit>
#include <cstddef>
#include <optional>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// The 32-byte scan is built for x86-64 and chosen at run time.
#if defined(__x86_64__)
#include <immintrin.h>
#define VELM_WIDE_SCAN 1
#else
#define VELM_WIDE_SCAN 0
#endif

#include "console/heapstring.h"
#include "console/textheap.h"
#include "engine/editstate.h"
#include "engine/search.h"

namespace {

// The stored characters of a line, read in place: no copy per line.
std::string_view LineView(const std::uint8_t* p) {  // the length byte, then the characters
  return {reinterpret_cast<const char*>(p + 1), p[0]};
}

bool IsAsciiLetter(std::uint8_t ch) { return (ch | 0x20) >= 'a' && (ch | 0x20) <= 'z'; }

// What the scan needs of a (non-empty) pattern, made once a search: its
// length and its first and last characters. With ignoreCase a letter is
// compared with bit 5 set, which folds exactly its two cases together.
struct CandidateScan {
  std::size_t m = 0;
  std::uint8_t firstFold = 0, finalFold = 0, wantFirst = 0, wantFinal = 0;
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
  return c;
}

// The 0-based places [i, last] of a line where the pattern fits, or false
// when it fits nowhere from column `start` on.
bool PlacesFrom(const CandidateScan& c, std::string_view text, int start, std::size_t& i,
                std::size_t& last) {
  if (text.size() < c.m || start < 1) return false;
  last = text.size() - c.m;
  i = static_cast<std::size_t>(start - 1);
  return i <= last;
}

// The scans below take `Width` places a step. The last step may load up to
// Width - 1 bytes past the line, which the text heap keeps readable
// (HeapReadSlack); the places past `last` are masked off, so a short line
// costs one step and no byte loop. Bit k of a step's hits: place i + k
// holds both characters. The column of the first hit, 0 when the step is
// the last and has none, -1 when the scan goes on.
template <std::size_t Width, typename Hits>
[[gnu::always_inline]] inline int StepResult(Hits hits, std::size_t i, std::size_t last) {
  static_assert(HeapReadSlack >= Width - 1);
  const std::size_t places = last + 1 - i;
  if (places < Width) hits &= (Hits{1} << places) - 1;
  if (hits != 0) return static_cast<int>(i + static_cast<std::size_t>(std::countr_zero(hits)) + 1);
  return places <= Width ? 0 : -1;
}

// The first column at or after `start` where a match may begin; 0 when
// there is none. Sixteen places a step (or one, without SSE2).
inline int FirstCandidateNarrow(const CandidateScan& c, std::string_view text, int start) {
  std::size_t i = 0, last = 0;
  if (!PlacesFrom(c, text, start, i, last)) return 0;
  const char* const t = text.data();
#if defined(__SSE2__)
  const __m128i firstVec = _mm_set1_epi8(static_cast<char>(c.wantFirst));
  const __m128i finalVec = _mm_set1_epi8(static_cast<char>(c.wantFinal));
  const __m128i firstFold = _mm_set1_epi8(static_cast<char>(c.firstFold));
  const __m128i finalFold = _mm_set1_epi8(static_cast<char>(c.finalFold));
  for (;; i += 16) {
    const __m128i a =
        _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i)), firstFold);
    const __m128i b =
        _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i + c.m - 1)), finalFold);
    const auto hits = static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, firstVec), _mm_cmpeq_epi8(b, finalVec))));
    if (const int col = StepResult<16>(hits, i, last); col >= 0) return col;
  }
#else
  for (; i <= last; ++i) {
    if ((static_cast<std::uint8_t>(t[i]) | c.firstFold) == c.wantFirst &&
        (static_cast<std::uint8_t>(t[i + c.m - 1]) | c.finalFold) == c.wantFinal) {
      return static_cast<int>(i + 1);
    }
  }
  return 0;
#endif
}

#if VELM_WIDE_SCAN
// The same, thirty-two places a step.
[[gnu::target("avx2")]] inline int FirstCandidateWide(const CandidateScan& c, std::string_view text,
                                                      int start) {
  std::size_t i = 0, last = 0;
  if (!PlacesFrom(c, text, start, i, last)) return 0;
  const char* const t = text.data();
  const __m256i firstVec = _mm256_set1_epi8(static_cast<char>(c.wantFirst));
  const __m256i finalVec = _mm256_set1_epi8(static_cast<char>(c.wantFinal));
  const __m256i firstFold = _mm256_set1_epi8(static_cast<char>(c.firstFold));
  const __m256i finalFold = _mm256_set1_epi8(static_cast<char>(c.finalFold));
  for (;; i += 32) {
    const __m256i a =
        _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i)), firstFold);
    const __m256i b = _mm256_or_si256(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i + c.m - 1)), finalFold);
    const auto hits = static_cast<std::uint32_t>(_mm256_movemask_epi8(
        _mm256_and_si256(_mm256_cmpeq_epi8(a, firstVec), _mm256_cmpeq_epi8(b, finalVec))));
    if (const int col = StepResult<32>(hits, i, last); col >= 0) return col;
  }
}
#endif

LineNode* Step(const NodeWalker& walk, LineNode* node, bool backwards) {
  return backwards ? walk.Prev(node) : walk.Next(node);
}

// The walk with the scan `FirstCandidate` in line: one copy for each width,
// each compiled for its processor.
template <int (*FirstCandidate)(const CandidateScan&, std::string_view, int)>
[[gnu::always_inline]] inline ScanPosition Walk(ScanPosition at, bool backwards, std::string_view pattern,
                         bool ignoreCase, bool wholeWords) {
  const bool empty = pattern.empty();  // found at once wherever the walk starts
  const CandidateScan scan = empty ? CandidateScan{} : MakeCandidateScan(pattern, ignoreCase);

  // The nodes lie in one array and a loaded text's lines one after the
  // other: the processor fetches them ahead of the walk by itself (asking
  // for the texts ahead in software made the walk slower).
  const NodeWalker walk;
  const auto nextLine = [&] { at.Node = Step(walk, at.Node, backwards); };

  while (at.Node != nullptr) {
    const std::string_view text = LineView(walk.Text(at.Node));
    if (!backwards) {
      int pos = at.Pos;
      if (!empty) pos = FirstCandidate(scan, text, pos);
      if (empty || pos != 0) pos = FindFrom(pattern, text, pos, ignoreCase);
      if (pos == 0) {
        nextLine();
        at.Pos = 1;
        ++at.Line;
        ++at.Row;
      } else if (wholeWords && !IsWholeWord(text, pos, static_cast<int>(pattern.size()))) {
        at.Pos = pos + 1;
      } else {
        at.Pos = pos;
        return at;
      }
    } else {
      int pos = 0;
      // A line without a candidate anywhere holds no match.
      if (at.Pos > 0 && (empty || FirstCandidate(scan, text, 1) != 0)) {
        pos = FindLast(pattern, text, at.Pos, ignoreCase);
      }
      if (pos == 0) {
        nextLine();
        at.Pos = ShortString::MaxLength;
        --at.Line;
        if (at.Row > 1) --at.Row;
      } else if (wholeWords && !IsWholeWord(text, pos, static_cast<int>(pattern.size()))) {
        at.Pos = pos - 1;
      } else {
        at.Pos = pos;
        return at;
      }
    }
  }
  return at;
}

ScanPosition WalkNarrow(ScanPosition at, bool backwards, std::string_view pattern,
                        bool ignoreCase, bool wholeWords) {
  return Walk<FirstCandidateNarrow>(at, backwards, pattern, ignoreCase, wholeWords);
}

#if VELM_WIDE_SCAN
[[gnu::target("avx2")]] ScanPosition WalkWide(ScanPosition at, bool backwards,
                                              std::string_view pattern, bool ignoreCase,
                                              bool wholeWords) {
  return Walk<FirstCandidateWide>(at, backwards, pattern, ignoreCase, wholeWords);
}

bool CanScanWide() {
  static const bool avx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return avx2;
}
#else
bool CanScanWide() { return false; }
#endif

// The width UseScanWidth chose; the widest the processor has until then.
std::optional<ScanWidth> chosenWidth;

bool ScanWide() { return chosenWidth ? *chosenWidth == ScanWidth::Wide : CanScanWide(); }

}  // namespace

ScanPosition ScanForMatch(ScanPosition from, bool backwards, std::string_view pattern,
                          bool ignoreCase, bool wholeWords) {
#if VELM_WIDE_SCAN
  if (ScanWide()) return WalkWide(from, backwards, pattern, ignoreCase, wholeWords);
#endif
  return WalkNarrow(from, backwards, pattern, ignoreCase, wholeWords);
}

bool UseScanWidth(ScanWidth width) {
  if (width == ScanWidth::Wide && !CanScanWide()) return false;
  chosenWidth = width;
  return true;
}
