// The largest screens: a full repaint of the editor window at 255 x 100
// (every text row a line of 255 characters, painted into display memory),
// the terminal frame that shows all of it (the terminal's layout of the
// cells, the diff against nothing and its encoding for xterm-256color),
// and a change of size between 255 x 100 and 200 x 80: the machine's new
// display memory, the editor's new layout and the first frame at the new
// size.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/headless.h"
#include "console/platform.h"
#include "console/terminal/framewriter.h"
#include "console/terminal/screendiff.h"
#include "console/terminal/terminalcontrols.h"
#include "console/terminal/viewport.h"
#include "console/textheap.h"
#include "engine/commandloop.h"
#include "engine/editor_machine.h"
#include "engine/resize.h"
#include "engine/render.h"

// Last: its capability macros would rename words in the headers above;
// the two that are words of this file too go.
#include <curses.h>
#include <term.h>
#undef columns
#undef lines

namespace {

constexpr pc::ScreenSize Large{100, 255};
constexpr pc::ScreenSize Smaller{80, 200};

vt::TerminalControls Controls(pc::ScreenSize size) {
  int error = 0;
  if (setupterm("xterm-256color", STDOUT_FILENO, &error) != OK) {
    std::fprintf(stderr, "screensize_bench: no terminfo entry for xterm-256color\n");
    std::exit(2);
  }
  return vt::ControlsFromTerminfo(vt::ColourDepth::Palette256, size.rows, size.columns);
}

// 1,000 lines of 255 characters, varied so that neighbouring cells differ.
LineNode* WideText() {
  ResetTextHeap();
  LineChain text;
  const std::string prose = "the quick brown fox jumps over the lazy dog ";
  for (int n = 1; n <= 1000; ++n) {
    std::string line = std::to_string(n) + ": ";
    for (std::size_t i = static_cast<std::size_t>(n); line.size() < 255; ++i) {
      line += prose[i % prose.size()];
    }
    if (!AppendLine(text, line)) std::abort();
  }
  return text.Head;
}

struct Editor {
  Session session = [] {
    Session fresh;
    fresh.Text.Adopt(WideText());
    return fresh;
  }();
  EditState s{session};
};

// The editor's window on a headless machine of `size`, set up as a run of
// the command loop sets it up.
Editor& StartEditor(pc::HeadlessBackend*& machine, pc::ScreenSize size) {
  machine = &StartEditorMachine({.rows = size.rows, .columns = size.columns});
  SetTextWindow(1, 1, size.columns, size.rows - 1);
  static Editor editor;
  SetupView(editor.s);
  LiveEditState = &editor.s;
  return editor;
}

void FrameFor(pc::ScreenSize size, const vt::TerminalControls& controls, std::string& out) {
  const vt::ScreenView view = vt::PlaceView(size, size.rows, size.columns, {}, {});
  std::vector<std::uint8_t> cells;
  vt::ComposeView(view, pc::ScreenMemory(), size, cells);
  const pc::CursorState cursor = pc::VideoGetCursor();
  const vt::FrameUpdate update =
      vt::DiffFrames(nullptr, cells, cursor, {view.rows, view.columns, view.columns});
  vt::TerminalOutputState terminal;
  out.clear();
  vt::EncodeFrame(update, cells, cursor, true, controls, terminal, out);
}

void BM_FullRepaint255x100(benchmark::State& state) {
  pc::HeadlessBackend* machine = nullptr;
  Editor& editor = StartEditor(machine, Large);
  for (auto _ : state) {
    RedrawFrom(editor.s, TopNode(editor.s), 1);
    DrawStatusRow(editor.s);
    benchmark::DoNotOptimize(pc::ScreenMemory().data());
  }
}
BENCHMARK(BM_FullRepaint255x100)->Unit(benchmark::kMicrosecond);

void BM_FullFrame255x100(benchmark::State& state) {
  pc::HeadlessBackend* machine = nullptr;
  Editor& editor = StartEditor(machine, Large);
  RedrawFrom(editor.s, TopNode(editor.s), 1);
  const vt::TerminalControls controls = Controls(Large);
  std::string out;
  for (auto _ : state) {
    FrameFor(Large, controls, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_FullFrame255x100)->Unit(benchmark::kMicrosecond);

// What the program does when the screen changes size: the editor window
// fills the new screen but for its bottom row.
void FollowNewSize() {
  SetTextWindow(1, 1, pc::ScreenColumns(), pc::ScreenRows() - 1);
  FollowWindowSize(*LiveEditState);
}

void BM_ResizeRepaint(benchmark::State& state) {
  pc::HeadlessBackend* machine = nullptr;
  Editor& editor = StartEditor(machine, Large);
  // Halfway down the text, so that the cursor's row changes with the size.
  for (int i = 0; i < 90; ++i) editor.s.CurNode = editor.s.CurNode->Next;
  editor.s.LineNo = 91;
  editor.s.CursorRow = 91;
  FetchLine(editor.s);
  SetScreenResizeHandler(&FollowNewSize);
  const vt::TerminalControls large = Controls(Large), smaller = Controls(Smaller);
  std::string out;
  bool toLarge = false;
  for (auto _ : state) {
    const pc::ScreenSize size = toLarge ? Large : Smaller;
    machine->Resize(size.rows, size.columns);
    pc::FollowDisplaySize();
    FrameFor(size, toLarge ? large : smaller, out);
    benchmark::DoNotOptimize(out.data());
    toLarge = !toLarge;
  }
  SetScreenResizeHandler(nullptr);
  LiveEditState = nullptr;
}
BENCHMARK(BM_ResizeRepaint)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
