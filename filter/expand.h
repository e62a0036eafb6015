// The tab expansion of SPAVLEN over memory blocks for PC text, without any
// I/O, so that the program and the tests share it. (Unix text, whose first
// line ends with a lone LF, has its own rules: expand_lf.h; filter.h decides
// which rules an input gets.)
//
// The rules of PC text:
// - a line ends at CR (13); one LF (10) directly after the CR belongs to that
//   line end; any other LF is an ordinary character of its line;
// - Ctrl-Z (26) ends the input: the line it interrupts is still written, and
//   nothing after it is read; at the start of a line it ends the input at once;
// - tab stops lie at columns 9, 17, 25, ...: a tab in column p becomes
//   8 - ((p - 1) mod 8) blanks;
// - a line keeps at most 255 characters after expansion; the rest of it, up to
//   its line end, is lost;
// - every line is written with CR LF, also a last line that had no line end.
//
// The input arrives in blocks of any size; a line may be split across blocks
// anywhere (even between a CR and its LF). ExpandState carries what a block
// leaves open into the next one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace spavlen {

inline constexpr int kMaxLine = 255;  // characters kept of a line
inline constexpr std::uint8_t kTab = 9;
inline constexpr std::uint8_t kLf = 10;
inline constexpr std::uint8_t kCr = 13;
inline constexpr std::uint8_t kCtrlZ = 26;

// Bytes ExpandBlock may write past the output it reports, and bytes it needs
// writable after the input it is given (it stores a sentinel there).
inline constexpr std::size_t kOutputSlack = 128;
inline constexpr std::size_t kInputSlack = 128;

struct ExpandState {
  int col = 0;             // output characters of the current line (0..255)
  bool skipping = false;   // line full: discarding up to its CR or a Ctrl-Z
  bool pendingLf = false;  // the last block ended just after a CR
  bool ended = false;      // a Ctrl-Z was met: the input is over
};

// Output capacity that ExpandBlock (and FinishExpand after it) needs for an
// input block of n bytes, slack included.
constexpr std::size_t MaxExpandOutput(std::size_t n) { return 8 * n + 2 + kOutputSlack; }

// Expands the n input bytes at `in` and stores the result at `out`, which must
// hold MaxExpandOutput(n) bytes. `in` must have kInputSlack writable bytes
// after its n bytes; their contents do not matter and are changed. Returns the
// number of output bytes. Stops early, with state.ended set, at a Ctrl-Z;
// once state.ended is set it consumes nothing and returns 0.
std::size_t ExpandBlock(ExpandState& state, std::uint8_t* in, std::size_t n, std::uint8_t* out);

// The end of the input (when no Ctrl-Z ended it): closes a line that had no
// line end. Stores at most 2 bytes at `out` and returns their number.
std::size_t FinishExpand(ExpandState& state, std::uint8_t* out);

// Convenience for tests: expands a whole input by these rules, fed in blocks
// of `blockSize` bytes (0: all at once), including the end of input.
std::string ExpandAll(std::string_view input, std::size_t blockSize = 0);

}  // namespace spavlen
