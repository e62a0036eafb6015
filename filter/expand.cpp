// Tab expansion over blocks. See expand.h for the rules.
//
// The scan looks at windows of 64 input bytes and builds a bit mask of the
// special bytes in each (TAB, CR, Ctrl-Z) with three SSE2 compares per 16
// bytes. It then walks the set bits: the plain run before a special byte is
// copied with fixed-size 16-byte moves (32 or 64 bytes, whatever the run's
// length; the excess lands beyond the output position and is overwritten
// later, hence the slack), and the special byte is handled on its own: a tab
// stores 8 blanks and moves the output position by 8 - (column mod 8), a CR
// writes CR LF and starts the next line. The column of the current line is the
// distance of the output position from the line's start in the output; once
// it reaches 255 the line is full and the scan only looks for the line's CR or
// a Ctrl-Z. A Ctrl-Z stored just after the block serves as its end mark, so
// the loops test for the end of the block only when they meet a Ctrl-Z.
#include "filter/expand.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "filter/scan.h"

namespace spavlen {
namespace {

using scan::CopyRun;
using scan::CopyWindow;
using scan::kWindow;

// TAB, CR and Ctrl-Z among the 64 bytes at p.
inline std::uint64_t SpecialMask(const std::uint8_t* p) { return scan::Mask64<kCr, kCtrlZ, kTab>(p); }
// CR and Ctrl-Z among the 64 bytes at p.
inline std::uint64_t LineEndMask(const std::uint8_t* p) { return scan::Mask64<kCr, kCtrlZ>(p); }

inline void PutLineEnd(std::uint8_t* p) {
  p[0] = kCr;
  p[1] = kLf;
}

}  // namespace

std::size_t ExpandBlock(ExpandState& state, std::uint8_t* in, std::size_t n, std::uint8_t* out) {
  static constexpr std::uint8_t kBlanks[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  if (state.ended) return 0;
  const std::uint8_t* const end = in + n;
  in[n] = kCtrlZ;  // end mark of the block

  const std::uint8_t* w = in;  // the current window of kWindow input bytes
  unsigned pos = 0;            // input position in the window (may pass its end)
  std::ptrdiff_t o = 0;        // output position
  // Start of the current line in the output; before `out` when the line began
  // in an earlier block. The column of the line is o - ls.
  std::ptrdiff_t ls = -state.col;
  std::uint64_t m;  // special bytes of the window not yet handled
  unsigned t;
  std::uint8_t b;

  if (state.pendingLf && n > 0) {
    state.pendingLf = false;
    if (in[0] == kLf) pos = 1;
  }
  if (state.skipping) goto skip;

expand:
  while (pos >= kWindow) {
    w += kWindow;
    pos -= kWindow;
  }
  m = SpecialMask(w) & (~std::uint64_t{0} << pos);
  for (;;) {
    if (m == 0) {  // the rest of the window is plain text
      CopyWindow(out + o, w + pos);
      o += kWindow - pos;
      w += kWindow;
      pos = 0;
      if (o - ls >= kMaxLine) goto full;
      m = SpecialMask(w);
      continue;
    }
    t = static_cast<unsigned>(std::countr_zero(m));
    m &= m - 1;
    CopyRun(out + o, w + pos, t - pos);
    o += t - pos;
    b = w[t];
    if (b == kTab) {
      std::memcpy(out + o, kBlanks, 8);
      o += 8 - ((o - ls) & 7);
      pos = t + 1;
      if (o - ls >= kMaxLine) goto full;
      continue;
    }
    if (o - ls > kMaxLine) o = ls + kMaxLine;
    if (b == kCr) {
      PutLineEnd(out + o);
      o += 2;
      ls = o;
      pos = t + 1;
      if (w[pos] == kLf) {  // *end is the end mark, never a LF
        ++pos;
      } else if (w + pos == end) {
        state.pendingLf = true;
        goto block_end;
      }
      if (pos > kWindow) goto expand;
      continue;
    }
    if (w + t == end) goto block_end;  // the end mark
    goto ctrl_z;
  }

full:  // the line has its 255 characters; drop the rest up to its CR
  o = ls + kMaxLine;
skip:
  while (pos >= kWindow) {
    w += kWindow;
    pos -= kWindow;
  }
  m = LineEndMask(w) & (~std::uint64_t{0} << pos);
  while (m == 0) {
    w += kWindow;
    m = LineEndMask(w);
  }
  t = static_cast<unsigned>(std::countr_zero(m));
  if (w[t] == kCr) {
    PutLineEnd(out + o);
    o += 2;
    ls = o;
    state.skipping = false;
    pos = t + 1;
    if (w[pos] == kLf) {
      ++pos;
    } else if (w + pos == end) {
      state.pendingLf = true;
      goto block_end;
    }
    goto expand;
  }
  if (w + t == end) {  // the end mark: the next block goes on skipping
    state.skipping = true;
    state.col = kMaxLine;
    return static_cast<std::size_t>(o);
  }
  goto ctrl_z;

ctrl_z:  // the input ends; the line it interrupts is written
  if (o - ls > 0) {
    PutLineEnd(out + o);
    o += 2;
  }
  state.ended = true;
  state.col = 0;
  state.skipping = false;
  state.pendingLf = false;
  return static_cast<std::size_t>(o);

block_end:
  state.col = static_cast<int>(o - ls);
  state.skipping = false;
  return static_cast<std::size_t>(o);
}

std::size_t FinishExpand(ExpandState& state, std::uint8_t* out) {
  if (state.ended) return 0;
  std::size_t o = 0;
  if (state.col > 0 || state.skipping) {
    PutLineEnd(out);
    o = 2;
  }
  state.col = 0;
  state.skipping = false;
  state.pendingLf = false;
  state.ended = true;
  return o;
}

std::string ExpandAll(std::string_view input, std::size_t blockSize) {
  if (blockSize == 0) blockSize = input.size();
  std::vector<std::uint8_t> in(blockSize + kInputSlack);
  std::vector<std::uint8_t> out(MaxExpandOutput(blockSize));
  std::string result;
  ExpandState state;
  for (std::size_t pos = 0; pos < input.size() && !state.ended; pos += blockSize) {
    std::size_t n = std::min(blockSize, input.size() - pos);
    std::memcpy(in.data(), input.data() + pos, n);
    std::size_t m = ExpandBlock(state, in.data(), n, out.data());
    result.append(reinterpret_cast<const char*>(out.data()), m);
  }
  std::size_t m = FinishExpand(state, out.data());
  result.append(reinterpret_cast<const char*>(out.data()), m);
  return result;
}

}  // namespace spavlen
