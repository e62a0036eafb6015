// Tab expansion of Unix text over blocks. See expand_lf.h for the rules.
//
// The same scan as for PC text (expand.cpp) with fewer cases: the windows of
// 64 input bytes are searched for TAB and LF only, plain runs are copied with
// fixed-size moves, a tab stores 8 blanks and moves the output position by
// 8 - (column mod 8), a LF is copied and starts the next line. A LF stored
// just after the block serves as its end mark, so the loop tests for the end
// of the block only when it meets a LF.
#include "filter/expand_lf.h"

#include <bit>
#include <cstring>

#include "filter/scan.h"

namespace spavlen {

std::size_t ExpandLfBlock(LfExpandState& state, std::uint8_t* in, std::size_t n,
                          std::uint8_t* out) {
  static constexpr std::uint8_t kBlanks[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  constexpr unsigned kWindow = scan::kWindow;
  const std::uint8_t* const end = in + n;
  in[n] = kLf;  // end mark of the block

  const std::uint8_t* w = in;  // the current window of kWindow input bytes
  unsigned pos = 0;            // input position in the window (at most kWindow)
  std::ptrdiff_t o = 0;        // output position
  // Start of the current line in the output, as far as the column modulo 8
  // goes: a line that began in an earlier block counts from -col.
  std::ptrdiff_t ls = -static_cast<std::ptrdiff_t>(state.col);
  std::uint64_t m = scan::Mask64<kTab, kLf>(w);  // TABs and LFs not yet handled
  for (;;) {
    if (m == 0) {  // the rest of the window is plain text
      scan::CopyWindow(out + o, w + pos);
      o += kWindow - pos;
      w += kWindow;
      pos = 0;
      m = scan::Mask64<kTab, kLf>(w);
      continue;
    }
    unsigned t = static_cast<unsigned>(std::countr_zero(m));
    m &= m - 1;
    scan::CopyRun(out + o, w + pos, t - pos);
    o += t - pos;
    pos = t + 1;
    if (w[t] == kTab) {
      std::memcpy(out + o, kBlanks, 8);
      o += 8 - ((o - ls) & 7);
      continue;
    }
    if (w + t == end) break;  // the end mark
    out[o++] = kLf;
    ls = o;
  }
  state.col = static_cast<unsigned>((o - ls) & 7);
  return static_cast<std::size_t>(o);
}

}  // namespace spavlen
