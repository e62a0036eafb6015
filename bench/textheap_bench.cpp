// Speed of the text heap for the shape of a big file: a million line texts
// of 59 bytes (58 characters and the length byte) and a million 24-byte
// nodes. Fresh includes the first touch of the memory, which the system
// charges by the page; Reuse is the cost once the memory is the heap's.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "console/heapstring.h"
#include "console/textheap.h"

namespace {

constexpr int Lines = 1'000'000;
const std::string LineText(58, 'x');

void FillAndFree(std::vector<HeapString>& texts, std::vector<void*>& nodes) {
  for (int i = 0; i < Lines; ++i) {
    NewHeapString(LineText, texts[i]);
    nodes[i] = HeapAllocate(24, alignof(void*));
  }
  benchmark::DoNotOptimize(texts.data());
}

void BM_TextHeapFresh(benchmark::State& state) {
  std::vector<HeapString> texts(Lines);
  std::vector<void*> nodes(Lines);
  for (auto _ : state) {
    state.PauseTiming();
    ResetTextHeap();
    state.ResumeTiming();
    FillAndFree(texts, nodes);
  }
  state.SetItemsProcessed(state.iterations() * Lines * 2);
  ResetTextHeap();
}
BENCHMARK(BM_TextHeapFresh)->Unit(benchmark::kMillisecond);

void BM_TextHeapReuse(benchmark::State& state) {
  ResetTextHeap();
  std::vector<HeapString> texts(Lines);
  std::vector<void*> nodes(Lines);
  FillAndFree(texts, nodes);
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = Lines - 1; i >= 0; --i) {
      HeapRelease(nodes[i], 24, alignof(void*));
      FreeHeapString(texts[i]);
    }
    state.ResumeTiming();
    FillAndFree(texts, nodes);
  }
  state.SetItemsProcessed(state.iterations() * Lines * 2);
  ResetTextHeap();
}
BENCHMARK(BM_TextHeapReuse)->Unit(benchmark::kMillisecond);

void BM_TextHeapRelease(benchmark::State& state) {
  ResetTextHeap();
  std::vector<HeapString> texts(Lines);
  std::vector<void*> nodes(Lines);
  FillAndFree(texts, nodes);
  for (auto _ : state) {
    for (int i = 0; i < Lines; ++i) {
      HeapRelease(nodes[i], 24, alignof(void*));
      FreeHeapString(texts[i]);
    }
    state.PauseTiming();
    FillAndFree(texts, nodes);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * Lines * 2);
  ResetTextHeap();
}
BENCHMARK(BM_TextHeapRelease)->Unit(benchmark::kMillisecond);

// The allocator alone, without writing the texts: what the heap itself
// costs a block when the blocks come back in the order they went.
void BM_HeapAllocateOnly(benchmark::State& state) {
  ResetTextHeap();
  std::vector<void*> blocks(Lines);
  for (auto& b : blocks) b = HeapAllocate(59);
  for (auto _ : state) {
    for (int i = Lines - 1; i >= 0; --i) HeapRelease(blocks[i], 59);
    for (auto& b : blocks) b = HeapAllocate(59);
    benchmark::DoNotOptimize(blocks.data());
  }
  state.SetItemsProcessed(state.iterations() * Lines * 2);
  ResetTextHeap();
}
BENCHMARK(BM_HeapAllocateOnly)->Unit(benchmark::kMillisecond);

void BM_FindFrom(benchmark::State& state) {
  const std::string text = std::string(200, 'a') + "needle" + std::string(49, 'b');
  const bool ignoreCase = state.range(0) != 0;
  for (auto _ : state) benchmark::DoNotOptimize(FindFrom("NEEDLE", text, 1, ignoreCase));
}
BENCHMARK(BM_FindFrom)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
