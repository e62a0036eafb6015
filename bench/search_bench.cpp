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

// A fresh session on the big text, which it holds until it ends, and an
// edit state at the start of the text, the window painted.
struct SearchRun {
  BigText& big;
  Session session;
  EditState s{session};
  explicit SearchRun(BigText& t) : big(t) {
    session.Text = std::move(t.text);
    SetupView(s);
  }
  ~SearchRun() { big.text = std::move(session.Text); }
  SearchRun(const SearchRun&) = delete;
  SearchRun& operator=(const SearchRun&) = delete;
  void Home() {
    CommitLine(s);
    s.CurNode = session.Text.Head();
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
  SearchRun run(t);
  Session& session = run.session;
  session.SearchText.Assign(ignoreCase ? "ZEBRA" : "zebra");
  session.SearchOptions.IgnoreCase = ignoreCase;
  for (auto _ : state) {
    state.PauseTiming();
    run.Home();
    state.ResumeTiming();
    Find(run.s, false);
    if (run.s.LineNo != t.lines) {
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
  SearchRun run(t);
  Session& session = run.session;
  session.SearchOptions.Global = true;
  session.SearchOptions.NoAsk = true;
  bool forth = true;
  LineNode* tenth = session.Text.Head();
  for (int i = 1; i < MarkerEvery; ++i) tenth = tenth->Next;
  for (auto _ : state) {
    state.PauseTiming();
    run.Home();
    session.SearchText.Assign(forth ? "marker" : "MARKER");
    session.ReplaceText.Assign(forth ? "MARKER" : "marker");
    forth = !forth;
    // The key the user presses to hurry the run: already typed when it starts.
    if (keyTyped) t.machine->Key(' ');
    state.ResumeTiming();
    Replace(run.s, false);
    state.PauseTiming();
    if (!t.machine->ScriptDone() || !QueuedKeys().empty() || KeyWaiting()) {
      state.SkipWithError("the key typed during the run was not taken");
      return;
    }
    if (HeapView(tenth->Text).find(session.ReplaceText.View()) == std::string_view::npos) {
      state.SkipWithError("the run did not replace the word");
      return;
    }
    state.ResumeTiming();
  }
  Counters(state, t);
  state.counters["replaced/run"] = static_cast<double>(t.markers);
  if (!forth) {
    // Put the text back for the next benchmark.
    run.Home();
    session.SearchText.Assign("MARKER");
    session.ReplaceText.Assign("marker");
    t.machine->Key(' ');
    Replace(run.s, false);
  }
  CommitLine(run.s);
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
