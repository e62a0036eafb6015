// Block copy, move and delete of a 100,000-line stream block and of a
// 10,000-line column block, each as one ^KC, ^KV or ^KY with both marks
// set. The editor runs on the headless machine; every iteration starts on a
// freshly built text, outside the timing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <string>

#include "bench_text.h"
#include "console/textheap.h"
#include "engine/blocks.h"
#include "engine/commandloop.h"
#include "engine/editor_machine.h"
#include "engine/editstate.h"

namespace {

constexpr std::int32_t StreamBlockLines = 100'000;
constexpr std::int32_t ColumnBlockLines = 10'000;
constexpr std::int32_t LinesAround = 10'000;  // before and after the block

void StartMachineOnce() {
  static const bool started = [] {
    ResetTextHeap();
    StartEditorMachine();
    return true;
  }();
  (void)started;
}

// A text of `lines` lines of about 60 characters and an edit state on it.
struct BlockRun {
  Session edit;
  Text& text = edit.Text;
  int& col = edit.CursorCol;
  int& row = edit.CursorRow;
  std::int32_t& lineNo = edit.LineNo;
  std::optional<EditState> state;

  BlockRun(std::int32_t lines, std::int32_t cursorLine, int cursorCol) {
    text.Adopt(BuildProseText(lines));
    lineNo = cursorLine;
    col = cursorCol;
    row = static_cast<int>(std::min<std::int32_t>(cursorLine, 22));
    state.emplace(edit);
    SetupView(*state);
  }
  ~BlockRun() { text.Free(); }
  BlockRun(const BlockRun&) = delete;
  BlockRun& operator=(const BlockRun&) = delete;

  void Mark(std::int32_t beginLine, int beginCol, std::int32_t endLine, int endCol) {
    state->BlockBegin = BlockMark{nullptr, beginCol, beginLine, true};
    state->BlockEnd = BlockMark{nullptr, endCol, endLine, true};
  }
};

using Command = void (*)(EditState&);

// A refused command would be timed as a fast one: each run checks that the
// text changed as the command says (outside the timing).
bool Changed(const BlockRun& s, Command command, bool column, std::int32_t lines) {
  const std::int32_t now = CountLines(s.text.Head());
  const BlockMark& b = s.state->BlockBegin;
  if (command == DeleteBlock) return !b.Set && now == (column ? lines : lines - StreamBlockLines);
  // Copy and move mark the text put in at the cursor.
  const bool marked = b.Set && b.Line == 5 && b.Col == s.state->CursorCol;
  if (command == CopyBlock && !column) return marked && now == lines + StreamBlockLines;
  return marked && now == lines;
}

// Where a block lies and where the cursor stands for copy and move.
struct BlockLayout {
  bool column;
  std::int32_t blockLines;
  int cursorCol;
  int beginCol, endCol;
  std::int32_t endLineAfterFirst;  // the end mark's line, counted from the first block line
};

// The stream block runs from column 5 of line 10,001 to column 5 of line
// 110,001; the cursor stands on line 5 (column 3 for copy and move).
constexpr BlockLayout Stream{false, StreamBlockLines, 3, 5, 5, StreamBlockLines};
// The column block holds columns 10 to 29 of lines 10,001 to 20,000; the
// cursor stands at column 45 of line 5, so copy and move put the rectangle
// into lines 5 to 10,004.
constexpr BlockLayout Column{true, ColumnBlockLines, 45, 10, 30, ColumnBlockLines - 1};

void TimeBlockCommand(benchmark::State& state, Command command, const BlockLayout& layout) {
  StartMachineOnce();
  const std::int32_t first = LinesAround + 1;
  const std::int32_t lines = layout.blockLines + 2 * LinesAround;
  for (auto _ : state) {
    state.PauseTiming();
    std::optional<BlockRun> session;
    session.emplace(lines, 5, layout.cursorCol);
    session->Mark(first, layout.beginCol, first + layout.endLineAfterFirst, layout.endCol);
    session->edit.ColumnMode = layout.column;
    state.ResumeTiming();
    command(*session->state);
    state.PauseTiming();
    if (!Changed(*session, command, layout.column, lines)) {
      state.SkipWithError("the command did not change the text");
    }
    session.reset();
    state.ResumeTiming();
  }
  state.counters["block_lines"] = layout.blockLines;
}

void BM_StreamCopy(benchmark::State& state) { TimeBlockCommand(state, CopyBlock, Stream); }
void BM_StreamMove(benchmark::State& state) { TimeBlockCommand(state, MoveBlock, Stream); }
void BM_StreamDelete(benchmark::State& state) { TimeBlockCommand(state, DeleteBlock, Stream); }
void BM_ColumnCopy(benchmark::State& state) { TimeBlockCommand(state, CopyBlock, Column); }
void BM_ColumnMove(benchmark::State& state) { TimeBlockCommand(state, MoveBlock, Column); }
void BM_ColumnDelete(benchmark::State& state) { TimeBlockCommand(state, DeleteBlock, Column); }

BENCHMARK(BM_StreamCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamMove)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamDelete)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColumnCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColumnMove)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColumnDelete)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
