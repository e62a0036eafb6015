// The text heap: the one store of line texts and line nodes, a pool over a
// fixed byte budget. Running out of the budget is an ordinary answer (a null
// pointer), never an abort, so an edit that does not fit can be refused
// while the text already held stays intact.
//
// The budget is the real footprint: besides the bytes handed out, the
// memory the heap takes from the system never exceeds the budget by more
// than HeapFootprintSlack, whatever sizes are asked for and given back.
#pragma once

#include <cstddef>
#include <cstdint>

// The budget of a heap made without one (tests, tools); the editor itself
// starts with MachineHeapBudget() or the user's --memory.
constexpr std::size_t DefaultHeapBudget = std::size_t{1} << 30;  // 1 GiB
// What memory the heap may take beyond the budget: the partly used chunk
// of each of its two regions.
constexpr std::size_t HeapFootprintSlack = std::size_t{4} << 20;
// The largest budget the heap can use: line texts are found by 36-bit
// offsets (see LineNode).
constexpr std::size_t MaxHeapBudget = std::size_t{64} << 30;

// What this machine can give the text: three quarters of the physical
// memory, or the memory limit of the process's control group when that is
// smaller (less what the rest of the editor needs beside the heap).
std::size_t MachineHeapBudget();

// Releases everything and starts an empty heap of `budgetBytes` (at most
// MaxHeapBudget). Only for program start and tests: pointers into the old
// heap become invalid.
void ResetTextHeap(std::size_t budgetBytes = DefaultHeapBudget);
// How often the heap has been reset: what was handed out before the
// latest reset is gone with it.
std::uint64_t HeapResetCount();
// A block of at most 512 bytes (every line text) has this many readable
// bytes of the heap right before and after it, so that a vector scan of a
// line may load past its ends and ignore what it read there.
constexpr std::size_t HeapReadSlack = 32;

// Null when the budget cannot meet the request.
void* HeapAllocate(std::size_t bytes, std::size_t alignment = 1);
void HeapRelease(void* block, std::size_t bytes, std::size_t alignment = 1);
// What the heap has handed out of its budget.
struct HeapCounters {
  std::size_t budget = DefaultHeapBudget;
  std::size_t handedOut = 0;
};
extern HeapCounters TextHeapCounters;
// Bytes of the budget not handed out. In line: the load asks before every
// line it reads.
inline std::size_t HeapFreeBytes() { return TextHeapCounters.budget - TextHeapCounters.handedOut; }
std::size_t HeapBudget();
// The memory the heap has taken from the system (its committed chunks and
// large blocks, and the link records' steps), and the most it may take for
// the budget's blocks.
std::size_t HeapFootprint();
std::size_t HeapFootprintLimit();

// Node slots: the fixed-size records of the line list, in a region of their
// own and numbered from 1 (0 is no slot), so that a node is five bytes and
// a link a 32-bit number instead of a pointer. Each slot counts sizeof a
// slot against the budget.
constexpr std::size_t HeapSlotBytes = 5;
// Every slot has this many readable bytes of the region behind it, so that
// it can be read with one load of eight bytes.
constexpr std::size_t HeapSlotReadSlack = 3;
constexpr std::uint32_t MaxHeapSlots = (std::uint32_t{1} << 30) - 1;
// 0 when the budget (or the numbering) cannot meet the request.
std::uint32_t HeapAllocateSlot();
void HeapReleaseSlot(std::uint32_t slot);

// Link records: where a node keeps its text and links while one of its
// links is neither none nor its neighbouring slot (see LineNode). Numbered
// from 1, in a region of their own. A record is what a relink needs beside
// the lines, made by the relink itself, which cannot be refused: records
// are not charged against the budget, and only a system out of memory
// fails to give one (0).
struct HeapLinkRecord {
  std::uint64_t text = 0;  // the text's offset in the text region
  std::uint32_t next = 0;  // slot numbers
  std::uint32_t prev = 0;
};
constexpr std::uint32_t MaxHeapLinkRecords = MaxHeapSlots;
std::uint32_t HeapAllocateLinkRecord();
void HeapReleaseLinkRecord(std::uint32_t record);
// Records in use (for tests).
std::size_t HeapLinkRecordsInUse();

// Where the three regions start; fixed from one reset to the next.
struct HeapBases {
  std::uint8_t* slots = nullptr;
  std::uint8_t* texts = nullptr;
  HeapLinkRecord* records = nullptr;
};
extern HeapBases TextHeapBases;
inline void* HeapSlotAddress(std::uint32_t slot) {
  return TextHeapBases.slots + std::size_t{slot} * HeapSlotBytes;
}
inline std::uint32_t HeapSlotOf(const void* address) {
  return static_cast<std::uint32_t>(
      static_cast<std::size_t>(static_cast<const std::uint8_t*>(address) - TextHeapBases.slots) /
      HeapSlotBytes);
}
inline HeapLinkRecord& HeapLinkRecordAt(std::uint32_t record) {
  return TextHeapBases.records[record];
}
// Every block of at most 512 bytes lies in the text region, at an offset
// below MaxHeapBudget; offset 0 is never a block.
inline std::uint64_t HeapTextOffset(const void* block) {
  return static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(block) - TextHeapBases.texts);
}
inline std::uint8_t* HeapTextAt(std::uint64_t offset) { return TextHeapBases.texts + offset; }

// Memory for a passing job of helper threads (a load's read buffers),
// mapped from the system and given back whole at the end: the allocator
// would keep what a helper thread took for the rest of the process. Not
// part of the heap or its budget; empty when the system has none.
class ScratchMemory {
 public:
  explicit ScratchMemory(std::size_t bytes);
  ~ScratchMemory();
  ScratchMemory(const ScratchMemory&) = delete;
  ScratchMemory& operator=(const ScratchMemory&) = delete;
  std::uint8_t* Get() const { return bytes_; }
  explicit operator bool() const { return bytes_ != nullptr; }
  // Gives the memory of whole pages in [offset, offset + bytes) back to the
  // system while the rest stays; they read as zeros when used again.
  void Forget(std::size_t offset, std::size_t bytes) const;

 private:
  std::uint8_t* bytes_ = nullptr;
  std::size_t size_ = 0;
};

// A load's storage in one piece: `textBytes` contiguous bytes in the text
// region (each with the read slack around the run) and `slots` consecutive
// node slots, counted against the budget as if each text and each slot had
// been allocated alone, so that they can be released one by one later.
// Several threads may fill one run; the heap itself is not touched then.
struct HeapRun {
  std::uint8_t* texts = nullptr;
  std::uint32_t firstSlot = 0;
};
// False (nothing taken) when the budget or the footprint cannot hold it.
bool HeapAllocateRun(std::size_t textBytes, std::size_t slots, HeapRun& run);
