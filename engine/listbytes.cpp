// The file bytes of a line list, made block by block. The lines are copied
// in whole 32-byte pieces (the text heap keeps readable bytes behind every
// text), and a list longer than one block is copied on a second thread, a
// few blocks ahead of the writes.
#include "engine/listbytes.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "console/textheap.h"

namespace {

// Writes of 1 MiB: each write costs a system call, and a block stays in
// the processor's outer cache between its copy and its write.
constexpr std::size_t BlockBytes = std::size_t{1} << 20;
constexpr std::size_t Piece = 32;
static_assert(Piece <= HeapReadSlack, "the over-copy stays inside the text heap");
// A block is full when a longest line (three bytes a character in UTF-8),
// its line end and the over-copy might not fit any more.
constexpr std::size_t Room = 3 * ShortString::MaxLength + 2 + Piece;
constexpr std::size_t Blocks = 4;

struct Block {
  std::unique_ptr<std::uint8_t[]> bytes =
      std::make_unique_for_overwrite<std::uint8_t[]>(BlockBytes);
  std::size_t used = 0;
};

// Copies lines from `node` on into `block` while they surely fit; returns
// the first line not copied (null at the end of the list).
const LineNode* Fill(const LineNode* node, const TextFormat& format, Block& block) {
  const std::string_view lineEnd = format.LineEnd();
  const bool encode = format.charSet == CharSet::Utf8;
  const NodeWalker walk;
  std::uint8_t* out = block.bytes.get();
  std::uint8_t* const last = out + BlockBytes - Room;
  while (node != nullptr && out <= last) {
    const std::uint8_t* text = walk.Text(node);
    const std::size_t length = text[0];
    const std::string_view chars(reinterpret_cast<const char*>(text + 1), length);
    if (encode && FirstHighByte(chars) != length) {
      EncodeLine(chars, CharSet::Utf8, [&out](std::string_view piece) {
        std::memcpy(out, piece.data(), piece.size());
        out += piece.size();
      });
    } else {
      for (std::size_t i = 0; i < length; i += Piece) std::memcpy(out + i, text + 1 + i, Piece);
      out += length;
    }
    node = walk.Next(node);
    if (node != nullptr || format.EndsAfter(chars)) {
      std::memcpy(out, lineEnd.data(), lineEnd.size());
      out += lineEnd.size();
    }
  }
  block.used = static_cast<std::size_t>(out - block.bytes.get());
  return node;
}

std::string_view View(const Block& block) {
  return {reinterpret_cast<const char*>(block.bytes.get()), block.used};
}

// The blocks in a ring: the copying thread fills them in turn, the caller
// hands them on in the same order.
class Ring {
 public:
  // Waits for block `n` to be free and returns it; null once the writes
  // have stopped.
  Block* ToFill(std::size_t n) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stopped_ || n < taken_ + Blocks; });
    return stopped_ ? nullptr : &blocks_[n % Blocks];
  }
  void Filled(bool last) {
    {
      std::lock_guard lock(mutex_);
      ++filled_;
      ended_ = last;
    }
    changed_.notify_all();
  }
  // Waits for block `n` to be filled; null when the list has ended before it.
  Block* ToWrite(std::size_t n) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return n < filled_ || ended_; });
    return n < filled_ ? &blocks_[n % Blocks] : nullptr;
  }
  void Written() {
    {
      std::lock_guard lock(mutex_);
      ++taken_;
    }
    changed_.notify_all();
  }
  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    changed_.notify_all();
  }

 private:
  std::array<Block, Blocks> blocks_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t filled_ = 0, taken_ = 0;
  bool ended_ = false, stopped_ = false;
};

}  // namespace

bool ProduceListBytes(const LineNode* head, const TextFormat& format,
                      const std::function<bool(std::string_view)>& sink) {
  Block first;
  const LineNode* rest = Fill(head, format, first);
  if (rest == nullptr) return first.used == 0 || sink(View(first));

  Ring ring;
  std::jthread copier;
  try {
    copier = std::jthread([&ring, &format, rest] {
      const LineNode* node = rest;
      for (std::size_t n = 0; node != nullptr; ++n) {
        Block* block = ring.ToFill(n);
        if (block == nullptr) return;
        node = Fill(node, format, *block);
        ring.Filled(node == nullptr);
      }
    });
  } catch (const std::system_error&) {
    // No second thread: the copies and the writes take turns.
    for (bool ok = sink(View(first));; ok = sink(View(first))) {
      if (!ok) return false;
      if (rest == nullptr) return true;
      rest = Fill(rest, format, first);
    }
  }
  bool ok = sink(View(first));
  for (std::size_t n = 0; ok; ++n) {
    Block* block = ring.ToWrite(n);
    if (block == nullptr) break;
    if (block->used != 0) ok = sink(View(*block));
    ring.Written();
  }
  ring.Stop();
  return ok;
}
