// The texts the benchmarks build straight into the line list.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/linelist.h"

// About 60 characters, words and blanks as in prose.
inline std::string ProseLine(std::int32_t n) {
  return "line " + std::to_string(n) + ": the quick brown fox jumps over the lazy dog";
}

// Appends a line to a benchmark text. A heap too small for the text ends
// the run: timing a text cut short would mislead.
inline void AppendOrAbort(LineChain& text, std::string_view line) {
  if (AppendLine(text, line)) return;
  std::fprintf(stderr, "the text heap is too small for the benchmark text\n");
  std::abort();
}

// A text of `lines` prose lines.
inline LineNode* BuildProseText(std::int32_t lines) {
  LineChain text;
  for (std::int32_t n = 1; n <= lines; ++n) AppendOrAbort(text, ProseLine(n));
  return text.Head;
}
