// The text heap: line texts and nodes packed without rounding in a standard
// monotonic resource, each released block kept for the next request of its
// exact size, and the byte budget counted on what is handed out, so that
// the free space the editor sees is exactly what it can still get.
//
// Why not a pool resource alone: line texts are 1 to 256 bytes of every
// size, and the pool's size classes (64 bytes for a 59-byte text, 192 for
// 129) add about a quarter to the memory of a big file; its block search
// also slows to many milliseconds per thousand blocks once blocks have been
// released. Bump allocation plus exact-size reuse wastes nothing and costs a
// few nanoseconds a block.
#include "console/textheap.h"

#include <array>
#include <bit>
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
// First buffer of the packed store; later ones grow geometrically and are
// only touched as they are used.
constexpr std::size_t FirstBuffer = 64 * 1024;

struct PackedClass {
  // One buffer per alignment, so that 59-byte texts and 8-aligned nodes do
  // not pad each other.
  std::pmr::monotonic_buffer_resource fresh{FirstBuffer, std::pmr::new_delete_resource()};
  // Released blocks by exact size, for reuse.
  std::array<std::vector<void*>, LargestPacked + 1> released;
};

struct Store {
  std::array<PackedClass, AlignmentClasses> packed;
  std::pmr::unsynchronized_pool_resource large{std::pmr::new_delete_resource()};
};

struct TextHeap {
  std::size_t budget = DefaultHeapBudget;
  std::size_t handedOut = 0;
  std::optional<Store> store;
};

TextHeap heap;

Store& TheStore() {
  if (!heap.store) heap.store.emplace();
  return *heap.store;
}

bool Packed(std::size_t bytes, std::size_t alignment) {
  return bytes <= LargestPacked && alignment != 0 &&
         (alignment & (alignment - 1)) == 0 &&  // a power of two, without a popcount call
         alignment < (std::size_t{1} << AlignmentClasses);
}

PackedClass& ClassOf(std::size_t alignment) {
  return TheStore().packed[static_cast<std::size_t>(std::countr_zero(alignment))];
}

}  // namespace

void ResetTextHeap(std::size_t budgetBytes) {
  heap.store.reset();
  heap.budget = budgetBytes;
  heap.handedOut = 0;
  TheStore();
}

void* HeapAllocate(std::size_t bytes, std::size_t alignment) {
  if (bytes == 0) bytes = 1;
  if (alignment == 0) alignment = 1;
  if (bytes > heap.budget - heap.handedOut) return nullptr;
  void* block = nullptr;
  try {
    if (Packed(bytes, alignment)) {
      PackedClass& c = ClassOf(alignment);
      std::vector<void*>& list = c.released[bytes];
      if (!list.empty()) {
        block = list.back();
        list.pop_back();
      } else {
        block = c.fresh.allocate(bytes, alignment);
      }
    } else {
      block = TheStore().large.allocate(bytes, alignment);
    }
  } catch (const std::bad_alloc&) {
    return nullptr;  // the system itself is out of memory: the same answer
  }
  heap.handedOut += bytes;
  return block;
}

void HeapRelease(void* block, std::size_t bytes, std::size_t alignment) {
  if (!block) return;
  if (bytes == 0) bytes = 1;
  if (alignment == 0) alignment = 1;
  if (Packed(bytes, alignment)) {
    try {
      ClassOf(alignment).released[bytes].push_back(block);
    } catch (const std::bad_alloc&) {
      // Without room to remember the block it stays unused until the next
      // reset; the budget gets its bytes back all the same.
    }
  } else {
    TheStore().large.deallocate(block, bytes, alignment);
  }
  heap.handedOut -= bytes;
}

std::size_t HeapFreeBytes() { return heap.budget - heap.handedOut; }
std::size_t HeapBudget() { return heap.budget; }
