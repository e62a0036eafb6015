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
// Null when the budget cannot meet the request.
void* HeapAllocate(std::size_t bytes, std::size_t alignment = 1);
void HeapRelease(void* block, std::size_t bytes, std::size_t alignment = 1);
// Bytes of the budget not handed out.
std::size_t HeapFreeBytes();
std::size_t HeapBudget();
