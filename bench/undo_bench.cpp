// The cost of the undo history: ^U and ^^ of a ^K Y of a 500,000-line
// block (the time of the one key, read, carried out and painted), and the
// text heap that the history of 100,000 typed characters takes, typed as
// prose (a run a line) and as single characters with a move after each
// (a step each): the heap in use against the same text built straight
// into the list, and what the history counts as its own. The editor runs on the headless machine, every key
// arriving once the editor waits for it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "bench_text.h"
#include "console/textheap.h"
#include "engine/commandloop.h"
#include "engine/editor_machine.h"
#include "engine/editstate.h"
#include "engine/undohistory.h"

namespace {

using namespace pc::keys;
using Clock = std::chrono::steady_clock;

constexpr std::uint16_t CtrlK = Ctrl('K'), CtrlQ = Ctrl('Q');
constexpr std::uint16_t UndoKey = Ctrl('U'), RedoKey = Ctrl('^');

pc::HeadlessBackend& TheMachine() {
  static pc::HeadlessBackend& machine = []() -> pc::HeadlessBackend& {
    return StartEditorMachine();
  }();
  return machine;
}

void Keys(pc::HeadlessBackend& machine, std::initializer_list<std::uint16_t> keys) {
  for (std::uint16_t key : keys) {
    machine.Pause();
    machine.Key(key);
  }
}

// Notes the time once the editor has carried out every key before it.
void Stamp(pc::HeadlessBackend& machine, Clock::time_point& at) {
  machine.Pause();
  machine.Call([&at] { at = Clock::now(); });
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

constexpr std::int32_t BlockLines = 500'000;
constexpr std::int32_t LinesAround = 10;  // before and after the block
constexpr std::int32_t TextLines = BlockLines + 2 * LinesAround;

// The block is the whole lines 11 to 500,010, marked and deleted with keys;
// the time is that of the ^U that brings them back (the iteration time),
// with the ^K Y before it and the ^^ after it as counters.
void BM_UndoBlockDelete(benchmark::State& state) {
  pc::HeadlessBackend& machine = TheMachine();
  double deleteMs = 0, redoMs = 0;
  for (auto _ : state) {
    // A fresh session on a fresh heap: the history is the session's.
    ResetTextHeap();
    Session session;
    session.Text.Adopt(BuildProseText(TextLines));
    session.CursorCol = 1;
    session.LineNo = session.CursorRow = LinesAround + 1;
    Clock::time_point t0, t1, t2, t3;
    std::int32_t linesDeleted = 0, linesUndone = 0, linesRedone = 0;
    const auto countInto = [&session](std::int32_t& n) {
      return [&session, &n] { n = CountLines(session.Text.Head()); };
    };
    // ^K B here; to the end of the text, up to the line after the block, ^K K.
    Keys(machine, {CtrlK, 'B', CtrlQ, 'C'});
    for (int i = 0; i < LinesAround - 1; ++i) Keys(machine, {Up});
    Keys(machine, {Home, CtrlK, 'K', CtrlK});
    Stamp(machine, t0);
    machine.Key('Y');
    Stamp(machine, t1);
    machine.Call(countInto(linesDeleted));
    machine.Key(UndoKey);
    Stamp(machine, t2);
    machine.Call(countInto(linesUndone));
    machine.Key(RedoKey);
    Stamp(machine, t3);
    machine.Call(countInto(linesRedone));
    Keys(machine, {Esc});
    RunEditor(session, true);
    if (!machine.ScriptDone() || linesDeleted != 2 * LinesAround || linesUndone != TextLines ||
        linesRedone != 2 * LinesAround) {
      const std::string counts = std::to_string(linesDeleted) + ", " +
                                 std::to_string(linesUndone) + ", " + std::to_string(linesRedone);
      state.SkipWithError(("^K Y, ^U and ^^ did not delete, bring back and delete the block: lines " +
                          counts).c_str());
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
    deleteMs += Ms(t1 - t0);
    redoMs += Ms(t3 - t2);
    session.Text.Free();
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["block_lines"] = BlockLines;
  state.counters["delete_ms"] = deleteMs / n;
  state.counters["redo_ms"] = redoMs / n;
}

constexpr int TypedChars = 100'000;

// Types TypedChars characters into an empty text and reports the text heap
// in use then, against the same text built straight into the list: the
// difference is the history.
void TimeTyping(benchmark::State& state, bool stepEach) {
  pc::HeadlessBackend& machine = TheMachine();
  for (auto _ : state) {
    state.PauseTiming();
    ResetTextHeap();
    std::size_t freeBefore = 0, freeTyped = 0;
    int typed = 0;
    int steps = 0;
    std::string line;
    std::vector<std::string> lines;
    while (typed < TypedChars) {
      const char c = static_cast<char>('a' + typed % 26);
      if (stepEach) {
        // A move after each character ends its run: each is a step, and
        // the next lands one column further (the gap filled with a blank).
        Keys(machine, {static_cast<std::uint16_t>(c), Right});
        line += c;
        line += ' ';
        ++steps;
      } else {
        // Prose: words, a run a line.
        const char typedChar = typed % 6 == 5 ? ' ' : c;
        Keys(machine, {static_cast<std::uint16_t>(typedChar)});
        line += typedChar;
        if (line.size() == 1) ++steps;
      }
      ++typed;
      if (line.size() >= 60) {
        Keys(machine, {Enter});
        ++steps;
        lines.push_back(line);
        line.clear();
      }
    }
    lines.push_back(line);
    std::size_t heldBytes = 0;
    Session* typing = nullptr;
    machine.Pause();
    machine.Call([&freeTyped, &heldBytes, &typing] {
      freeTyped = HeapFreeBytes();
      heldBytes = typing->Text.History().HeldBytes();
    });
    Keys(machine, {Esc});
    for (std::string& l : lines) l.erase(l.find_last_not_of(' ') + 1);
    bool asTyped = false;
    {
      Session session;
      typing = &session;
      freeBefore = HeapFreeBytes();
      state.ResumeTiming();
      RunEditor(session, true);
      state.PauseTiming();
      asTyped = machine.ScriptDone() && ListLines(session.Text.Head()) == lines;
      session.Text.Free();
    }
    if (!asTyped) {
      state.SkipWithError("the typed text is not what was typed");
      break;
    }
    // The same text as loaded from a file, in a fresh heap.
    ResetTextHeap();
    Text built;
    const std::size_t freeEmpty = HeapFreeBytes();
    BuildList(built, lines);
    const std::size_t textBytes = freeEmpty - HeapFreeBytes();
    built.Free();
    const std::size_t usedTyped = freeBefore - freeTyped;
    const double historyBytes = static_cast<double>(usedTyped) - static_cast<double>(textBytes);
    state.counters["text_bytes"] = static_cast<double>(textBytes);
    state.counters["history_bytes"] = historyBytes;
    state.counters["history_per_char"] = historyBytes / TypedChars;
    // What the history itself counts as its own.
    state.counters["held_bytes"] = static_cast<double>(heldBytes);
    state.counters["steps"] = steps;
    state.ResumeTiming();
  }
  state.counters["per key"] = benchmark::Counter(
      static_cast<double>(stepEach ? 2 * TypedChars : TypedChars),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_HistoryOfTypedProse(benchmark::State& state) { TimeTyping(state, false); }
void BM_HistoryOfSingleCharacterSteps(benchmark::State& state) { TimeTyping(state, true); }

}  // namespace

BENCHMARK(BM_UndoBlockDelete)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_HistoryOfTypedProse)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HistoryOfSingleCharacterSteps)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
