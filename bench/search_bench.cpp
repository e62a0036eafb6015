// Find and replace on a 100 MB text in memory: a find of a word that stands
// only on the last line (as typed, and with ignore-case), and a global
// replace without asking of a word that stands on every 10th line, once with
// the repaints switched off by a key typed at its start and once with them
// on. The editor runs on the headless machine; the text is built straight
// into the line list.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench_text.h"
#include "console/keyboard.h"
#include "console/textheap.h"
#include "engine/commandloop.h"
#include "engine/editor_machine.h"
#include "engine/editstate.h"
#include "engine/search.h"

namespace {

constexpr std::size_t TextBytes = std::size_t{100} << 20;
constexpr std::size_t CachedTextBytes = std::size_t{2} << 20;
constexpr int MarkerEvery = 10;

struct BigText {
  pc::HeadlessBackend* machine = nullptr;
  Text text;
  std::int32_t lines = 0;
  std::size_t bytes = 0;
  std::int32_t markers = 0;
};

// About 60 characters a line, like ordinary prose; "marker" on every 10th
// line, "zebra" only on the last one.
std::string LineText(std::int32_t n, bool last) {
  std::string text = ProseLine(n);
  if (n % MarkerEvery == 0) text += " marker";
  if (last) text += " zebra";
  return text;
}

// The machine and an empty heap, once for both texts.
pc::HeadlessBackend& Machine() {
  static pc::HeadlessBackend& machine = []() -> pc::HeadlessBackend& {
    ResetTextHeap();
    return StartEditorMachine();
  }();
  return machine;
}

BigText Build(std::size_t textBytes) {
  BigText t;
  t.machine = &Machine();
  LineChain text;
  for (std::int32_t n = 1; t.bytes < textBytes; ++n) {
    const bool last = t.bytes + 64 >= textBytes;
    const std::string line = LineText(n, last);
    AppendOrAbort(text, line);
    t.bytes += line.size() + 2;  // with CR LF, as in the file
    t.lines = n;
    if (n % MarkerEvery == 0) ++t.markers;
  }
  t.text.Adopt(text.Head);
  return t;
}

BigText& LargeText() {
  static BigText t = Build(TextBytes);
  return t;
}

// A text that the processor's caches hold: the cost of the scan itself,
// without waiting for memory.
BigText& CachedText() {
  static BigText t = Build(CachedTextBytes);
  return t;
}

// A fresh edit state at the start of the text, the window painted.
struct Session {
  Text& text;
  int col = 1, row = 1;
  std::int32_t line = 1;
  EditState s;
  explicit Session(BigText& t) : text(t.text), s{text, col, row, line, true} { SetupView(s); }
  void Home() {
    CommitLine(s);
    s.CurNode = text.Head();
    s.LineNo = 1;
    s.CursorRow = 1;
    s.CursorCol = 1;
    s.LeftOffset = 0;
    FetchLine(s);
  }
};

void Counters(benchmark::State& state, const BigText& t) {
  state.counters["lines"] = static_cast<double>(t.lines);
  state.counters["MB"] = static_cast<double>(t.bytes) / (1 << 20);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(t.bytes));
}

void FindOnLastLine(benchmark::State& state, BigText& t, bool ignoreCase) {
  Session session(t);
  ResetEngineGlobals();
  SearchText.Assign(ignoreCase ? "ZEBRA" : "zebra");
  SearchOptions.IgnoreCase = ignoreCase;
  for (auto _ : state) {
    state.PauseTiming();
    session.Home();
    state.ResumeTiming();
    Find(session.s, false);
    if (session.s.LineNo != t.lines) {
      state.SkipWithError("the word on the last line was not found there");
      return;
    }
  }
  Counters(state, t);
}

void BM_FindLastLine(benchmark::State& state) { FindOnLastLine(state, LargeText(), false); }
void BM_FindLastLineIgnoreCase(benchmark::State& state) { FindOnLastLine(state, LargeText(), true); }
void BM_FindLastLineCached(benchmark::State& state) { FindOnLastLine(state, CachedText(), false); }

// Each run turns "marker" into "MARKER" or back, so every run has the same
// work and the text ends as it began after an even number of runs.
void ReplaceEveryTenth(benchmark::State& state, bool keyTyped) {
  BigText& t = LargeText();
  Session session(t);
  ResetEngineGlobals();
  SearchOptions.Global = true;
  SearchOptions.NoAsk = true;
  bool forth = true;
  LineNode* tenth = t.text.Head();
  for (int i = 1; i < MarkerEvery; ++i) tenth = tenth->Next;
  for (auto _ : state) {
    state.PauseTiming();
    session.Home();
    SearchText.Assign(forth ? "marker" : "MARKER");
    ReplaceText.Assign(forth ? "MARKER" : "marker");
    forth = !forth;
    // The key the user presses to hurry the run: already typed when it starts.
    if (keyTyped) t.machine->Key(' ');
    state.ResumeTiming();
    Replace(session.s, false);
    state.PauseTiming();
    if (!t.machine->ScriptDone() || !QueuedKeys().empty() || KeyWaiting()) {
      state.SkipWithError("the key typed during the run was not taken");
      return;
    }
    if (HeapView(tenth->Text).find(ReplaceText.View()) == std::string_view::npos) {
      state.SkipWithError("the run did not replace the word");
      return;
    }
    state.ResumeTiming();
  }
  Counters(state, t);
  state.counters["replaced/run"] = static_cast<double>(t.markers);
  if (!forth) {
    // Put the text back for the next benchmark.
    session.Home();
    SearchText.Assign("MARKER");
    ReplaceText.Assign("marker");
    t.machine->Key(' ');
    Replace(session.s, false);
  }
  CommitLine(session.s);
}

void BM_ReplaceEveryTenthKeyTyped(benchmark::State& state) { ReplaceEveryTenth(state, true); }
void BM_ReplaceEveryTenthRepainting(benchmark::State& state) { ReplaceEveryTenth(state, false); }

}  // namespace

BENCHMARK(BM_FindLastLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindLastLineIgnoreCase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindLastLineCached)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReplaceEveryTenthKeyTyped)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_ReplaceEveryTenthRepainting)->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_MAIN();
