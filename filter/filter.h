// The whole filter of SPAVLEN over memory, without any I/O: it takes the
// input in blocks, decides by the first line end which rules the input gets,
// and hands out the expanded output piece by piece.
//
// The first line end decides: when the first CR or LF of the input is a LF,
// the input is Unix text (expand_lf.h); when it is a CR, or when the input has
// no line end at all, it is PC text (expand.h). Until the first line end
// arrives, the input read so far is held in memory, however long the first
// line is; then it is expanded by the rules decided on.
//
// Use (the caller does the reading and writing):
//
//   Filter f(kBlockSize);
//   for (;;) {
//     std::span<std::uint8_t> space = InputSpace(f);
//     ... read up to space.size() bytes into space: n (0 at the end) ...
//     TakeInput(f, n);
//     while (auto piece = NextOutput(f)) ... write *piece ...
//     if (FilterDone(f)) break;
//   }
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "filter/expand.h"
#include "filter/expand_lf.h"

namespace spavlen {

enum class TextKind : std::uint8_t {
  kUndecided,  // no line end seen yet
  kPc,         // lines end with CR (CR LF); the rules of expand.h
  kUnix,       // lines end with LF; the rules of expand_lf.h
};

struct FreeDeleter {
  void operator()(std::uint8_t* p) const { std::free(p); }
};
using PageBuffer = std::unique_ptr<std::uint8_t[], FreeDeleter>;

struct Filter {
  // Takes input blocks of up to blockSize bytes. Throws std::bad_alloc when
  // its buffers cannot be had.
  explicit Filter(std::size_t blockSize);

  std::size_t blockSize;
  // Both buffers start on a page: the kernel copies into and out of
  // misaligned buffers several times slower.
  PageBuffer in;   // blockSize bytes and kInputSlack
  PageBuffer out;  // MaxExpandOutput(blockSize) bytes
  TextKind kind = TextKind::kUndecided;
  std::vector<std::uint8_t> held;  // input taken before the kind was known
  std::size_t heldOut = 0;         // bytes of `held` already expanded
  std::size_t fresh = 0;           // bytes in `in` taken but not yet expanded
  bool inputEnded = false;         // TakeInput was told of the end of the input
  bool done = false;               // all output handed out, nothing more to read
  ExpandState pcText;
  LfExpandState unixText;
};

// Where the next block of input is to be read to (blockSize bytes).
std::span<std::uint8_t> InputSpace(Filter& f);

// The n bytes just read into InputSpace(f) are input; n == 0: the input has
// ended. Call only once NextOutput has nothing more to give.
void TakeInput(Filter& f, std::size_t n);

// The next piece of output (possibly empty), or nothing when the input taken
// so far is all expanded. A piece stays valid until the next call.
std::optional<std::span<const std::uint8_t>> NextOutput(Filter& f);

// True once no more input is wanted: the input has ended, or a Ctrl-Z ended
// PC text; all output has been handed out.
inline bool FilterDone(const Filter& f) { return f.done; }

// Convenience for tests: filters a whole input, fed in blocks of `blockSize`
// bytes (0: all at once), including the end of input.
std::string FilterAll(std::string_view input, std::size_t blockSize = 0);

}  // namespace spavlen
