// The text heap: line texts and nodes packed without rounding in chunks
// from the standard resource, each released block kept for the next request
// of its exact size, and the byte budget counted on what is handed out, so
// that the free space the editor sees is exactly what it can still get.
//
// Why not a pool resource alone: line texts are 1 to 256 bytes of every
// size, and the pool's size classes (64 bytes for a 59-byte text, 192 for
// 129) add about a quarter to the memory of a big file; its block search
// also slows to many milliseconds per thousand blocks once blocks have been
// released. Bump allocation plus exact-size reuse wastes nothing and costs a
// few nanoseconds a block.
#include "console/textheap.h"

#include <sys/mman.h>

#include <array>
#include <bit>
#include <cstdint>
#include <memory_resource>
#include <new>
#include <optional>
#include <vector>

namespace {

// Blocks up to this size are packed; bigger ones (rare: nothing in the
// editor's text is bigger than a line) go to a pool that tracks them.
constexpr std::size_t LargestPacked = 512;
// Alignments 1, 2, 4, 8 and 16 have their own reuse lists.
constexpr std::size_t AlignmentClasses = 5;
constexpr std::size_t LargestAlignment = std::size_t{1} << (AlignmentClasses - 1);
static_assert(HeapReadSlack % LargestAlignment == 0, "a chunk's first block suits every class");

// Fresh blocks are cut from chunks by a pointer bump in line. A chunk is one
// huge page of the processor (2 MiB, aligned to it): the system then maps a
// big text's memory in a few dozen page faults instead of twenty thousand,
// which took longer than reading the file.
constexpr std::size_t ChunkBytes = std::size_t{2} << 20;
// A small text keeps ordinary pages, so that it is not charged 2 MiB of
// memory for a few lines: only the chunks after the first ask for huge
// pages. (Waiting for four chunks made the start on a 6 MB file a quarter
// slower.)
constexpr std::size_t SmallHeapChunks = 1;

// The free middle of the current chunk: texts (alignment 1) are cut from
// its top down and everything else from its bottom up, so that 59-byte
// texts and 8-aligned nodes never pad each other and only one chunk at a
// time is partly used. What is left between the two ends when a block does
// not fit (less than the block) is not used.
struct Chunk {
  std::uint8_t* low = nullptr;
  std::uint8_t* high = nullptr;
};

struct Store {
  Chunk current;
  // Every chunk taken, given back to the standard resource at the reset.
  std::vector<void*> chunks;
  // Released blocks by alignment class and exact size, for reuse.
  std::array<std::array<std::vector<void*>, LargestPacked + 1>, AlignmentClasses> released;
  std::pmr::unsynchronized_pool_resource large{std::pmr::new_delete_resource()};

  Store() = default;
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;
  ~Store() {
    for (void* chunk : chunks) {
      std::pmr::new_delete_resource()->deallocate(chunk, ChunkBytes, ChunkBytes);
    }
  }
};

std::optional<Store> store;

Store& TheStore() {
  if (!store) store.emplace();
  return *store;
}

bool Packed(std::size_t bytes, std::size_t alignment) {
  return bytes <= LargestPacked && alignment != 0 &&
         (alignment & (alignment - 1)) == 0 &&  // a power of two, without a popcount call
         alignment <= LargestAlignment;
}

std::vector<void*>& ReleasedList(Store& st, std::size_t bytes, std::size_t alignment) {
  return st.released[static_cast<std::size_t>(std::countr_zero(alignment))][bytes];
}

// The block from the current chunk, or null when it does not fit there.
void* CutFromChunk(Chunk& c, std::size_t bytes, std::size_t alignment) {
  if (alignment == 1) {
    if (static_cast<std::size_t>(c.high - c.low) < bytes) return nullptr;
    c.high -= bytes;
    return c.high;
  }
  const auto low = reinterpret_cast<std::uintptr_t>(c.low);
  const auto at = (low + alignment - 1) & ~(alignment - 1);
  if (at + bytes > reinterpret_cast<std::uintptr_t>(c.high)) return nullptr;
  c.low = reinterpret_cast<std::uint8_t*>(at + bytes);
  return reinterpret_cast<void*>(at);
}

// Starts a new chunk and cuts the block from it; null when the system has
// no memory left.
[[gnu::noinline]] void* CutFromNewChunk(Store& st, std::size_t bytes, std::size_t alignment) {
  void* chunk = nullptr;
  try {
    st.chunks.reserve(st.chunks.size() + 1);
    chunk = std::pmr::new_delete_resource()->allocate(ChunkBytes, ChunkBytes);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  st.chunks.push_back(chunk);
  // Only a hint: without huge pages the chunk is mapped page by page.
  if (st.chunks.size() > SmallHeapChunks) ::madvise(chunk, ChunkBytes, MADV_HUGEPAGE);
  // The chunk's two ends are never handed out: they are the read slack of
  // the first and the last block.
  auto* base = static_cast<std::uint8_t*>(chunk);
  st.current = {base + HeapReadSlack, base + ChunkBytes - HeapReadSlack};
  return CutFromChunk(st.current, bytes, alignment);  // a chunk start suits every alignment
}

[[gnu::noinline]] void* AllocateLarge(Store& st, std::size_t bytes, std::size_t alignment) {
  try {
    return st.large.allocate(bytes, alignment);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Everything but a block from a released list or the current chunk: the
// first block of a heap, a new chunk, a large block.
[[gnu::noinline]] void* AllocateSlow(std::size_t bytes, std::size_t alignment) {
  Store& st = TheStore();
  void* block = nullptr;
  if (Packed(bytes, alignment)) {
    std::vector<void*>& list = ReleasedList(st, bytes, alignment);
    if (!list.empty()) {
      block = list.back();
      list.pop_back();
    } else {
      block = CutFromChunk(st.current, bytes, alignment);
      if (block == nullptr) block = CutFromNewChunk(st, bytes, alignment);
    }
  } else {
    block = AllocateLarge(st, bytes, alignment);
  }
  // Null: the system itself is out of memory, the same answer as the budget's.
  if (block == nullptr) return nullptr;
  TextHeapCounters.handedOut += bytes;
  return block;
}

}  // namespace

HeapCounters TextHeapCounters;

void ResetTextHeap(std::size_t budgetBytes) {
  store.reset();
  TextHeapCounters = {budgetBytes, 0};
  TheStore();
}

// The common case calls nothing, so that it needs no stack frame: a load
// makes two blocks a line.
void* HeapAllocate(std::size_t bytes, std::size_t alignment) {
  if (bytes == 0) bytes = 1;
  if (alignment == 0) alignment = 1;
  if (bytes > HeapFreeBytes()) return nullptr;
  if (store && Packed(bytes, alignment)) {
    std::vector<void*>& list = ReleasedList(*store, bytes, alignment);
    void* block = nullptr;
    if (!list.empty()) {
      block = list.back();
      list.pop_back();
    } else {
      block = CutFromChunk(store->current, bytes, alignment);
    }
    if (block != nullptr) {
      TextHeapCounters.handedOut += bytes;
      return block;
    }
  }
  return AllocateSlow(bytes, alignment);
}

void HeapRelease(void* block, std::size_t bytes, std::size_t alignment) {
  if (!block) return;
  if (bytes == 0) bytes = 1;
  if (alignment == 0) alignment = 1;
  Store& st = TheStore();
  if (Packed(bytes, alignment)) {
    try {
      ReleasedList(st, bytes, alignment).push_back(block);
    } catch (const std::bad_alloc&) {
      // Without room to remember the block it stays unused until the next
      // reset; the budget gets its bytes back all the same.
    }
  } else {
    st.large.deallocate(block, bytes, alignment);
  }
  TextHeapCounters.handedOut -= bytes;
}

std::size_t HeapBudget() { return TextHeapCounters.budget; }
