// The filter over memory: the choice of rules by the first line end, the
// holding of an undecided first line, and the expansion block by block. See
// filter.h.
#include "filter/filter.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "filter/scan.h"

namespace spavlen {
namespace {

PageBuffer NewPageBuffer(std::size_t size) {
  constexpr std::size_t kPage = 4096;
  size = (size + kPage - 1) / kPage * kPage;
  PageBuffer p(static_cast<std::uint8_t*>(std::aligned_alloc(kPage, size)));
  if (!p) throw std::bad_alloc();
  return p;
}

// Position of the first CR or LF among the n bytes at p, or n. Needs the
// input slack after them.
std::size_t FindLineEnd(std::uint8_t* p, std::size_t n) {
  p[n] = kLf;  // end mark
  const std::uint8_t* w = p;
  std::uint64_t m;
  while ((m = scan::Mask64<kCr, kLf>(w)) == 0) w += scan::kWindow;
  return static_cast<std::size_t>(w - p) + static_cast<std::size_t>(std::countr_zero(m));
}

// Decides the kind of text once the first line end or the end of the input
// is there. The input of an undecided first line is kept in f.held; so is the
// block that decides it, so that the held input goes out in its order.
void Decide(Filter& f) {
  if (f.fresh > 0) {
    std::size_t at = FindLineEnd(f.in.get(), f.fresh);
    if (at < f.fresh) f.kind = f.in[at] == kLf ? TextKind::kUnix : TextKind::kPc;
    if (f.kind == TextKind::kUndecided || !f.held.empty()) {
      f.held.insert(f.held.end(), f.in.get(), f.in.get() + f.fresh);
      f.fresh = 0;
    }
  }
  // Input without any line end is PC text.
  if (f.kind == TextKind::kUndecided && f.inputEnded) f.kind = TextKind::kPc;
}

}  // namespace

Filter::Filter(std::size_t blockSize_)
    : blockSize(blockSize_),
      in(NewPageBuffer(blockSize_ + kInputSlack)),
      out(NewPageBuffer(MaxExpandOutput(blockSize_))) {
  // The window loads past the data never see indeterminate bytes. The output
  // buffer is only touched as far as it is used.
  std::memset(in.get(), 0, blockSize + kInputSlack);
}

std::span<std::uint8_t> InputSpace(Filter& f) { return {f.in.get(), f.blockSize}; }

void TakeInput(Filter& f, std::size_t n) {
  if (n == 0) {
    f.inputEnded = true;
  } else {
    f.fresh = n;
  }
}

std::optional<std::span<const std::uint8_t>> NextOutput(Filter& f) {
  if (f.done) return std::nullopt;
  if (f.kind == TextKind::kUndecided) {
    Decide(f);
    if (f.kind == TextKind::kUndecided) return std::nullopt;
  }
  std::size_t n;
  if (f.heldOut < f.held.size()) {  // the held input first, a block at a time
    n = std::min(f.blockSize, f.held.size() - f.heldOut);
    std::memcpy(f.in.get(), f.held.data() + f.heldOut, n);
    f.heldOut += n;
    if (f.heldOut == f.held.size()) {
      f.held = {};  // gives the memory back
      f.heldOut = 0;
    }
  } else if (f.fresh > 0) {
    n = f.fresh;
    f.fresh = 0;
  } else if (f.inputEnded) {
    f.done = true;
    std::size_t m = f.kind == TextKind::kPc ? FinishExpand(f.pcText, f.out.get()) : 0;
    return std::span<const std::uint8_t>(f.out.get(), m);
  } else {
    return std::nullopt;
  }

  std::size_t m;
  if (f.kind == TextKind::kPc) {
    m = ExpandBlock(f.pcText, f.in.get(), n, f.out.get());
    if (f.pcText.ended) {  // a Ctrl-Z: nothing after it counts
      f.done = true;
      f.held = {};
      f.fresh = 0;
    }
  } else {
    m = ExpandLfBlock(f.unixText, f.in.get(), n, f.out.get());
  }
  return std::span<const std::uint8_t>(f.out.get(), m);
}

std::string FilterAll(std::string_view input, std::size_t blockSize) {
  if (blockSize == 0) blockSize = std::max<std::size_t>(input.size(), 1);
  Filter f(blockSize);
  std::string result;
  auto drain = [&] {
    while (auto piece = NextOutput(f)) {
      result.append(reinterpret_cast<const char*>(piece->data()), piece->size());
    }
  };
  for (std::size_t pos = 0; pos < input.size() && !FilterDone(f); pos += blockSize) {
    std::size_t n = std::min(blockSize, input.size() - pos);
    std::memcpy(InputSpace(f).data(), input.data() + pos, n);
    TakeInput(f, n);
    drain();
  }
  if (!FilterDone(f)) {
    TakeInput(f, 0);
    drain();
  }
  return result;
}

}  // namespace spavlen
