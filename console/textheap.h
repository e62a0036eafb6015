// The text heap: the one store of line texts and line nodes, a pool over a
// fixed byte budget. Running out of the budget is an ordinary answer (a null
// pointer), never an abort, so an edit that does not fit can be refused
// while the text already held stays intact.
#pragma once

#include <cstddef>

constexpr std::size_t DefaultHeapBudget = std::size_t{1} << 30;  // 1 GiB

// Releases everything and starts an empty heap of `budgetBytes`. Only for
// program start and tests: pointers into the old heap become invalid.
void ResetTextHeap(std::size_t budgetBytes = DefaultHeapBudget);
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
