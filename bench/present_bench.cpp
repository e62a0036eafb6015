// The terminal back end's work per frame, without the terminal: the step
// from the shown screen to the next (changed cells) and its encoding as
// terminal output. The frames are the text window before and after a jump
// to the end of a large numbered text, where every text row changes.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/platform.h"
#include "console/terminal/framewriter.h"
#include "console/terminal/screendiff.h"
#include "console/terminal/terminalcontrols.h"

// Last: its capability macros would rename words in the headers above.
#include <curses.h>
#include <term.h>

namespace {

constexpr int Rows = 25;

std::vector<std::uint8_t> TextWindow(long firstLine) {
  std::vector<std::uint8_t> m(static_cast<std::size_t>(Rows) * pc::StandardRowBytes);
  const std::string prose = "the quick brown fox jumps over the lazy dog and runs on past the old mill ";
  for (int row = 0; row < Rows; ++row) {
    std::string text;
    if (row == 0) {
      text = " Line " + std::to_string(firstLine) + "  Col 1   Insert    Indent";
    } else if (row < Rows - 1) {
      char number[16];
      std::snprintf(number, sizeof number, "%07ld ", firstLine + row - 1);
      text = number;
      for (std::size_t i = static_cast<std::size_t>(firstLine + row) % prose.size(); text.size() < 58;
           i = (i + 1) % prose.size())
        text += prose[i];
    } else {
      text = "1Help 2Save 3Load 10Quit";
    }
    const std::uint8_t attr = row == 0 || row == Rows - 1 ? 0x30 : 0x1B;
    for (int col = 0; col < pc::StandardColumns; ++col) {
      const std::size_t at = static_cast<std::size_t>(row) * pc::StandardRowBytes + static_cast<std::size_t>(col) * 2;
      m[at] = col < static_cast<int>(text.size()) ? static_cast<std::uint8_t>(text[static_cast<std::size_t>(col)]) : ' ';
      m[at + 1] = attr;
    }
  }
  return m;
}

// The control strings of xterm-256color, as the terminal back end takes them.
vt::TerminalControls Controls() {
  int error = 0;
  if (setupterm("xterm-256color", STDOUT_FILENO, &error) != OK) {
    std::fprintf(stderr, "present_bench: no terminfo entry for xterm-256color\n");
    std::exit(2);
  }
  return vt::ControlsFromTerminfo(vt::ColourDepth::Palette256, Rows, pc::StandardColumns);
}

void BM_JumpFrame(benchmark::State& state) {
  const vt::Frame before{TextWindow(1001), {5, 0, 6, 7}};
  const std::vector<std::uint8_t> after = TextWindow(999978);
  const pc::CursorState cursor{22, 58, 6, 7};
  const vt::Viewport viewport{Rows, pc::StandardColumns};
  const vt::TerminalControls controls = Controls();
  std::string out;
  for (auto _ : state) {
    const vt::FrameUpdate update = vt::DiffFrames(&before, after, cursor, viewport);
    vt::TerminalOutputState terminal{0x1B, 5, 0, 1};
    out.clear();
    vt::EncodeFrame(update, after, cursor, true, controls, terminal, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_JumpFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
