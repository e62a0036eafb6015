// Block copy, move and delete of a 100,000-line stream block and of a
// 10,000-line column block, each as one ^KC, ^KV or ^KY with both marks
// set. The editor runs on the headless machine; every iteration starts on a
// freshly built text, outside the timing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "console/console.h"
#include "console/headless.h"
#include "console/keyboard.h"
#include "console/textheap.h"
#include "engine/blocks.h"
#include "engine/commandloop.h"
#include "engine/editstate.h"
#include "engine/linelist.h"
#include "engine/render.h"

namespace {

constexpr std::int32_t StreamBlockLines = 100'000;
constexpr std::int32_t ColumnBlockLines = 10'000;
constexpr std::int32_t LinesAround = 10'000;  // before and after the block

void StartMachineOnce() {
  static const bool started = [] {
    ResetTextHeap();
    pc::StartHeadless({});
    InitConsole();
    InitKeyboard();
    InitEditor();
    ResetEngineGlobals();
    SetTextWindow(1, 1, pc::ScreenColumns, 24);
    return true;
  }();
  (void)started;
}

// A text of `lines` lines of about 60 characters and an edit state on it.
struct Session {
  LineNode* head = nullptr;
  int col = 1, row = 1;
  std::int32_t lineNo = 1;
  std::optional<EditState> state;

  Session(std::int32_t lines, std::int32_t cursorLine, int cursorCol) {
    LineNode* tail = nullptr;
    for (std::int32_t n = 1; n <= lines; ++n) {
      const std::string text =
          "line " + std::to_string(n) + ": the quick brown fox jumps over the lazy dog";
      HeapString stored = nullptr;
      if (!NewHeapString(text, stored) || !InsertNodeAfter(tail, stored)) {
        std::fprintf(stderr, "the text heap is too small for the benchmark text\n");
        std::abort();
      }
      if (head == nullptr) head = tail;
    }
    lineNo = cursorLine;
    col = cursorCol;
    row = static_cast<int>(std::min<std::int32_t>(cursorLine, 22));
    state.emplace(
        EditState{.ListHead = head, .CursorCol = col, .CursorRow = row, .LineNo = lineNo});
    SetupView(*state);
  }
  ~Session() { FreeText(head); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void Mark(std::int32_t beginLine, int beginCol, std::int32_t endLine, int endCol) {
    state->BlockBegin = BlockMark{nullptr, beginCol, beginLine, true};
    state->BlockEnd = BlockMark{nullptr, endCol, endLine, true};
  }
};

using Command = void (*)(EditState&);

std::int32_t CountLines(const LineNode* node) {
  std::int32_t n = 0;
  for (; node != nullptr; node = node->Next) ++n;
  return n;
}

// A refused command would be timed as a fast one: each run checks that the
// text changed as the command says (outside the timing).
bool Changed(const Session& s, Command command, bool column, std::int32_t lines) {
  const std::int32_t now = CountLines(s.head);
  const BlockMark& b = s.state->BlockBegin;
  if (command == DeleteBlock) return !b.Set && now == (column ? lines : lines - StreamBlockLines);
  // Copy and move mark the text put in at the cursor.
  const bool marked = b.Set && b.Line == 5 && b.Col == s.state->CursorCol;
  if (command == CopyBlock && !column) return marked && now == lines + StreamBlockLines;
  return marked && now == lines;
}

// The stream block runs from column 5 of line 10,001 to column 5 of line
// 110,001; the cursor stands on line 5 (column 3 for copy and move).
void StreamBlock(benchmark::State& state, Command command) {
  StartMachineOnce();
  const std::int32_t first = LinesAround + 1;
  for (auto _ : state) {
    state.PauseTiming();
    std::optional<Session> session;
    session.emplace(StreamBlockLines + 2 * LinesAround, 5, 3);
    session->Mark(first, 5, first + StreamBlockLines, 5);
    ColumnMode = false;
    state.ResumeTiming();
    command(*session->state);
    state.PauseTiming();
    if (!Changed(*session, command, false, StreamBlockLines + 2 * LinesAround)) {
      state.SkipWithError("the command did not change the text");
    }
    session.reset();
    state.ResumeTiming();
  }
  state.counters["block_lines"] = StreamBlockLines;
}

// The column block holds columns 10 to 29 of lines 10,001 to 20,000; the
// cursor stands at column 45 of line 5, so copy and move put the rectangle
// into lines 5 to 10,004.
void ColumnBlock(benchmark::State& state, Command command) {
  StartMachineOnce();
  const std::int32_t first = LinesAround + 1;
  for (auto _ : state) {
    state.PauseTiming();
    std::optional<Session> session;
    session.emplace(ColumnBlockLines + 2 * LinesAround, 5, 45);
    session->Mark(first, 10, first + ColumnBlockLines - 1, 30);
    ColumnMode = true;
    state.ResumeTiming();
    command(*session->state);
    state.PauseTiming();
    if (!Changed(*session, command, true, ColumnBlockLines + 2 * LinesAround)) {
      state.SkipWithError("the command did not change the text");
    }
    session.reset();
    ColumnMode = false;
    state.ResumeTiming();
  }
  state.counters["block_lines"] = ColumnBlockLines;
}

void BM_StreamCopy(benchmark::State& state) { StreamBlock(state, CopyBlock); }
void BM_StreamMove(benchmark::State& state) { StreamBlock(state, MoveBlock); }
void BM_StreamDelete(benchmark::State& state) { StreamBlock(state, DeleteBlock); }
void BM_ColumnCopy(benchmark::State& state) { ColumnBlock(state, CopyBlock); }
void BM_ColumnMove(benchmark::State& state) { ColumnBlock(state, MoveBlock); }
void BM_ColumnDelete(benchmark::State& state) { ColumnBlock(state, DeleteBlock); }

BENCHMARK(BM_StreamCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamMove)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamDelete)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColumnCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColumnMove)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColumnDelete)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
