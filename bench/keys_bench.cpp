// The cost of one key press in the command loop: 10,000 keys of movement,
// typing and deletion on a text of 100,000 lines, each key read, dispatched
// and painted on the headless machine as if typed one after the other
// (every key arrives only once the editor waits for it). The time is for
// the whole run of the loop; "per key" divides it by the keys. The text is
// built afresh, untimed, before every run. A second benchmark times the
// 1,000 Down keys of the peer benchmark, typed at once.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>

#include "bench_text.h"
#include "console/textheap.h"
#include "engine/commandloop.h"
#include "engine/editor_machine.h"
#include "engine/editstate.h"

namespace {

using namespace pc::keys;

constexpr std::int32_t TextLines = 100000;
constexpr int KeysPerRun = 10000;

// One round of keys: line, page, word and column moves, typing, deletion
// by character, word and line, and Enter.
constexpr std::array<std::uint16_t, 20> Round = {
    Down, Down, Right,    'a',   'b',       Backspace, Down, CtrlRight, 'x',  Del,
    PgDn, Up,   CtrlLeft, Enter, Ctrl('Y'), Ctrl('T'), Home, End,       PgUp, Ctrl('Z'),
};
static_assert(KeysPerRun % Round.size() == 0);

pc::HeadlessBackend& TheMachine() {
  static pc::HeadlessBackend& machine = []() -> pc::HeadlessBackend& {
    return StartEditorMachine();
  }();
  return machine;
}

// A fresh text for every run, so that every run does the same work.
LineNode* BuildText() {
  ResetTextHeap();
  return BuildProseText(TextLines);
}

void BM_MixedKeys(benchmark::State& state) {
  pc::HeadlessBackend& machine = TheMachine();
  Session session;
  std::int32_t lastLine = 0;
  for (auto _ : state) {
    state.PauseTiming();
    session.Text.Adopt(BuildText());
    session.Text.ModifiedFlag = false;
    session.CursorCol = session.CursorRow = 1;
    session.LineNo = 1;
    for (int i = 0; i < KeysPerRun; ++i) {
      machine.Key(Round[static_cast<std::size_t>(i) % Round.size()]);
      machine.Pause();
    }
    machine.Key(Esc);
    state.ResumeTiming();
    const std::uint8_t exitKey = RunEditor(session, true);
    state.PauseTiming();
    if (!machine.ScriptDone() || exitKey != 27 || !session.Text.ModifiedFlag) {
      state.SkipWithError("the run did not read and carry out every key");
      return;
    }
    lastLine = session.LineNo;
    state.ResumeTiming();
  }
  state.counters["lines"] = static_cast<double>(CountLines(session.Text.Head()));
  state.counters["end line"] = static_cast<double>(lastLine);
  state.counters["per key"] = benchmark::Counter(
      static_cast<double>(KeysPerRun),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * KeysPerRun);
}

// 1,000 Down keys typed at once from the first line, as the peer benchmark
// sends them: the engine's part of that row (every key after the 22nd
// scrolls and repaints the window). The text is not changed, so it is
// built once.
void BM_DownKeys(benchmark::State& state) {
  constexpr int Downs = 1000;
  pc::HeadlessBackend& machine = TheMachine();
  Session session;
  session.Text.Adopt(BuildText());
  for (auto _ : state) {
    state.PauseTiming();
    session.CursorCol = session.CursorRow = 1;
    session.LineNo = 1;
    for (int i = 0; i < Downs; ++i) machine.Key(Down);
    machine.Key(Esc);
    state.ResumeTiming();
    RunEditor(session, true);
    state.PauseTiming();
    if (!machine.ScriptDone() || session.LineNo != Downs + 1) {
      state.SkipWithError("the run did not end on line 1001");
      return;
    }
    state.ResumeTiming();
  }
  state.counters["per key"] =
      benchmark::Counter(static_cast<double>(Downs), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_MixedKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DownKeys)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
