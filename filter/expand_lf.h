// The tab expansion of SPAVLEN for Unix text (an input whose first line end is
// a lone LF), over memory blocks, without any I/O.
//
// Rules:
// - LF (10) ends a line and is written as it stands; a last line without LF
//   gets none;
// - every other byte, CR and Ctrl-Z included, is an ordinary character of one
//   column;
// - tab stops lie at columns 9, 17, 25, ...: a tab in column p becomes
//   8 - ((p - 1) mod 8) blanks;
// - lines have no length limit.
//
// For input without backspace characters the output is the same as that of
// GNU expand with its default tab stops. The input arrives in blocks of any
// size; LfExpandState carries the column of a line that a block leaves open.
#pragma once

#include <cstddef>
#include <cstdint>

#include "filter/expand.h"

namespace spavlen {

struct LfExpandState {
  unsigned col = 0;  // column of the open line, modulo 8 (all a tab needs)
};

// Expands the n input bytes at `in` and stores the result at `out`, which must
// hold MaxExpandOutput(n) bytes. `in` must have kInputSlack writable bytes
// after its n bytes; their contents do not matter and are changed. Returns the
// number of output bytes.
std::size_t ExpandLfBlock(LfExpandState& state, std::uint8_t* in, std::size_t n,
                          std::uint8_t* out);

}  // namespace spavlen
