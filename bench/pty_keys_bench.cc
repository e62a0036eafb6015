// Keys through the real terminal back end: the velm binary runs in a
// pseudo-terminal whose screen libvterm keeps, as a user's xterm would.
//
// 1. Mixed keys: the 10,000 keys of keys_bench (movement, typing,
//    deletion) as xterm sends them, on a 100,000-line text. The state the
//    screen must show after every key comes from a headless run of the
//    whole program with the same keys. "Paced": each key is sent once the
//    screen shows the state after the key before (a user's key presses,
//    each answered). "Typed ahead": the keys go in rounds that end at a ^Y,
//    each sent at once (keys arriving during the repaint of a ^Y would be
//    dropped on purpose, so a round never runs past one).
// 2. Global replace without asking (^QA marker Enter MARKER Enter gn Enter)
//    of a word on every 10th line of a 1,000,000-line text: from the last
//    Enter until the screen shows the final state, against the same run on
//    the headless machine (in-process, with and without a mouse driver).
//
// Built and run by bench/pty_keys_bench.sh: it needs libvterm and the test
// harnesses, which the Google Benchmark programs of this folder do not link.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "console/headless.h"
#include "console/platform.h"
#include "console/terminal/cp437.h"
#include "e2e/pty_harness.h"
#include "engine/harness.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace pc::keys;

constexpr int TextLines = 100000;
constexpr int KeysPerRun = 10000;
constexpr int ReplaceLines = 1000000;
constexpr int MarkerEvery = 10;
constexpr int Runs = 3;
constexpr auto StepWait = std::chrono::seconds(60);

// A key of the mix: its PC key word (headless) and what xterm sends.
struct MixKey {
  std::uint16_t word;
  std::string_view bytes;
};

// The round of keys_bench.cpp, key for key.
const std::array<MixKey, 20> Round = {{
    {Down, "\x1b[B"},
    {Down, "\x1b[B"},
    {Right, "\x1b[C"},
    {'a', "a"},
    {'b', "b"},
    {Backspace, "\x7f"},
    {Down, "\x1b[B"},
    {CtrlRight, "\x1b[1;5C"},
    {'x', "x"},
    {Del, "\x1b[3~"},
    {PgDn, "\x1b[6~"},
    {Up, "\x1b[A"},
    {CtrlLeft, "\x1b[1;5D"},
    {Enter, "\r"},
    {Ctrl('Y'), "\x19"},
    {Ctrl('T'), "\x14"},
    {Home, "\x1b[H"},
    {End, "\x1b[F"},
    {PgUp, "\x1b[5~"},
    {Ctrl('Z'), "\x1a"},
}};
static_assert(KeysPerRun % Round.size() == 0);

const MixKey& KeyAt(int i) { return Round[static_cast<std::size_t>(i) % Round.size()]; }

std::string TextFile(int lines, bool markers) {
  std::string text;
  text.reserve(static_cast<std::size_t>(lines) * 64);
  for (int n = 1; n <= lines; ++n) {
    text += "line " + std::to_string(n) + ": the quick brown fox jumps over the lazy dog";
    if (markers && n % MarkerEvery == 0) text += " marker";
    if (n < lines) text += "\r\n";
  }
  return text;
}

// What the PC screen holds: the characters of every cell and the cursor.
struct Screen {
  std::string cells;                 // rows * 80 display-memory characters
  int cursorCol = 0, cursorRow = 0;  // 0-based
};

Screen TakeScreen() {
  Screen s;
  const auto memory = pc::ScreenMemory();
  s.cells.reserve(memory.size() / 2);
  for (std::size_t i = 0; i < memory.size(); i += 2)
    s.cells.push_back(static_cast<char>(memory[i]));
  const pc::CursorState c = pc::VideoGetCursor();
  s.cursorCol = c.col;
  s.cursorRow = c.row;
  return s;
}

bool Shows(const e2e::PtySession& velm, const Screen& want) {
  const VTermPos cursor = velm.Cursor();
  if (cursor.col != want.cursorCol || cursor.row != want.cursorRow) return false;
  for (std::size_t i = 0; i < want.cells.size(); ++i) {
    const int row = static_cast<int>(i / pc::ScreenColumns()) + 1,
              col = static_cast<int>(i % pc::ScreenColumns()) + 1;
    char32_t shown = velm.Char(col, row);
    if (shown == 0) shown = U' ';
    if (shown != vt::Cp437Glyph(static_cast<std::uint8_t>(want.cells[i]))) return false;
  }
  return true;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double CpuMs(long ticks) {
  return 1000.0 * static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

e2e::SpawnOptions VelmOn(const e2e::TempDir& dir) {
  e2e::SpawnOptions o;
  o.args = {dir.File("text.txt")};
  o.env = {{"TERM", "xterm-256color"}};
  return o;
}

bool WaitForStart(e2e::PtySession& velm) {
  return velm.WaitForRow(25, "F2: SAVE", StepWait) && velm.WaitForRow(2, "line 1:", StepWait);
}

// --- Mixed keys ----------------------------------------------------------------

// The screen after every key, from the whole program on the headless machine.
std::vector<Screen> HeadlessStates(const std::string& file) {
  std::vector<Screen> states;
  states.reserve(KeysPerRun);
  EditorHarness h(file);
  for (int i = 0; i < KeysPerRun; ++i) {
    h.Key(KeyAt(i).word).Pause();
    // Runs when the editor waits for the next key: key i is done.
    h.machine().Call([&states] { states.push_back(TakeScreen()); });
  }
  if (h.Run() != -1 || states.size() != KeysPerRun) {
    std::fprintf(stderr, "the headless run did not take every key\n");
    std::exit(1);
  }
  return states;
}

struct RunResult {
  double wallMs = 0, cpuMs = 0;
};

// `chunkEnds`: the indices of the keys after which the screen is awaited.
RunResult RunMix(const e2e::TempDir& dir, const std::vector<Screen>& states,
                 const std::vector<int>& chunkEnds) {
  e2e::PtySession velm(VelmOn(dir));
  if (!WaitForStart(velm)) {
    std::fprintf(stderr, "velm did not start:\n%s", velm.Dump().c_str());
    std::exit(1);
  }
  const long cpuBefore = e2e::CpuTicks(velm.Pid());
  const Clock::time_point start = Clock::now();
  int next = 0;
  for (int end : chunkEnds) {
    std::string bytes;
    for (; next <= end; ++next) bytes += KeyAt(next).bytes;
    velm.Send(bytes);
    const Screen& want = states[static_cast<std::size_t>(end)];
    if (!velm.WaitUntil([&] { return Shows(velm, want); }, StepWait)) {
      std::fprintf(stderr, "the screen after key %d is not the expected one:\n%s", end,
                   velm.Dump().c_str());
      std::exit(1);
    }
  }
  RunResult r;
  r.wallMs = Ms(Clock::now() - start);
  r.cpuMs = CpuMs(e2e::CpuTicks(velm.Pid()) - cpuBefore);
  return r;
}

void Report(const char* what, std::vector<RunResult> runs, int keys) {
  std::sort(runs.begin(), runs.end(),
            [](const RunResult& a, const RunResult& b) { return a.wallMs < b.wallMs; });
  const RunResult& median = runs[runs.size() / 2];
  std::printf("%-34s %9.1f ms  %7.2f us/key wall  %7.2f us/key velm CPU  (best %.1f ms, %d runs)\n",
              what, median.wallMs, 1000.0 * median.wallMs / keys, 1000.0 * median.cpuMs / keys,
              runs.front().wallMs, static_cast<int>(runs.size()));
}

void MixedKeys() {
  e2e::TempDir dir;
  const std::string file = TextFile(TextLines, false);
  dir.Write("text.txt", file);
  const Clock::time_point headlessStart = Clock::now();
  const std::vector<Screen> states = HeadlessStates(file);
  std::printf(
      "mixed keys: %d keys on %d lines (headless reference run with screen copies: %.1f ms)\n",
      KeysPerRun, TextLines, Ms(Clock::now() - headlessStart));

  std::vector<int> everyKey(KeysPerRun), rounds;
  for (int i = 0; i < KeysPerRun; ++i) {
    everyKey[static_cast<std::size_t>(i)] = i;
    if (KeyAt(i).word == Ctrl('Y') || i == KeysPerRun - 1) rounds.push_back(i);
  }
  std::vector<RunResult> paced, ahead;
  for (int run = 0; run < Runs; ++run) {
    paced.push_back(RunMix(dir, states, everyKey));
    ahead.push_back(RunMix(dir, states, rounds));
  }
  Report("  paced (each key answered)", paced, KeysPerRun);
  Report("  typed ahead (rounds to each ^Y)", ahead, KeysPerRun);
}

// --- Global replace ------------------------------------------------------------

// ^QA, the word, its replacement and the options up to the last Enter.
constexpr std::string_view ReplacePrompts =
    "\x11"
    "amarker\rMARKER\rgn";

struct HeadlessReplace {
  Screen final;
  double ms = 0;
};

HeadlessReplace ReplaceHeadless(const std::string& file, bool mouse) {
  HeadlessReplace r;
  EditorHarness h(file, true, {.mouse = mouse});
  Clock::time_point start, end;
  h.Text(ReplacePrompts).Pause();
  h.machine().Call([&start] { start = Clock::now(); });
  h.Key(Enter).Pause();
  h.machine().Call([&] {
    end = Clock::now();
    r.final = TakeScreen();
  });
  if (h.Run() != -1) {
    std::fprintf(stderr, "the headless replace ended the program\n");
    std::exit(1);
  }
  r.ms = Ms(end - start);
  return r;
}

RunResult ReplaceInPty(const e2e::TempDir& dir, const Screen& want) {
  e2e::PtySession velm(VelmOn(dir));
  if (!WaitForStart(velm)) {
    std::fprintf(stderr, "velm did not start:\n%s", velm.Dump().c_str());
    std::exit(1);
  }
  velm.Send(ReplacePrompts);
  if (!velm.WaitForRow(1, "Options: gn", StepWait)) {
    std::fprintf(stderr, "no options prompt:\n%s", velm.Dump().c_str());
    std::exit(1);
  }
  const long cpuBefore = e2e::CpuTicks(velm.Pid());
  const Clock::time_point start = Clock::now();
  velm.Send("\r");
  if (!velm.WaitUntil([&] { return Shows(velm, want); }, StepWait)) {
    std::fprintf(stderr, "the screen after the replace is not the expected one:\n%s",
                 velm.Dump().c_str());
    std::exit(1);
  }
  RunResult r;
  r.wallMs = Ms(Clock::now() - start);
  r.cpuMs = CpuMs(e2e::CpuTicks(velm.Pid()) - cpuBefore);
  return r;
}

void GlobalReplace() {
  e2e::TempDir dir;
  const std::string file = TextFile(ReplaceLines, true);
  dir.Write("text.txt", file);
  const int matches = ReplaceLines / MarkerEvery;
  std::printf("global replace without asking: %d matches on %d lines\n", matches, ReplaceLines);

  std::vector<double> plain, withMouse;
  Screen final;
  for (int run = 0; run < Runs; ++run) {
    const HeadlessReplace a = ReplaceHeadless(file, false);
    const HeadlessReplace b = ReplaceHeadless(file, true);
    plain.push_back(a.ms);
    withMouse.push_back(b.ms);
    final = b.final;
  }
  std::sort(plain.begin(), plain.end());
  std::sort(withMouse.begin(), withMouse.end());
  std::printf("  %-32s %9.1f ms  %7.3f us/match\n", "headless, no mouse driver",
              plain[plain.size() / 2], 1000.0 * plain[plain.size() / 2] / matches);
  std::printf("  %-32s %9.1f ms  %7.3f us/match\n", "headless, mouse driver",
              withMouse[withMouse.size() / 2], 1000.0 * withMouse[withMouse.size() / 2] / matches);

  std::vector<RunResult> pty;
  for (int run = 0; run < Runs; ++run) pty.push_back(ReplaceInPty(dir, final));
  std::sort(pty.begin(), pty.end(),
            [](const RunResult& a, const RunResult& b) { return a.wallMs < b.wallMs; });
  const RunResult& median = pty[pty.size() / 2];
  std::printf("  %-32s %9.1f ms  %7.3f us/match  (velm CPU %.0f ms, best %.1f ms)\n",
              "terminal back end in a pty", median.wallMs, 1000.0 * median.wallMs / matches,
              median.cpuMs, pty.front().wallMs);
  std::printf("  terminal over headless with mouse driver: %+.0f%%\n",
              100.0 * (median.wallMs / withMouse[withMouse.size() / 2] - 1.0));
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view only = argc > 1 ? argv[1] : "";
  if (only.empty() || only == "keys") MixedKeys();
  if (only.empty() || only == "replace") GlobalReplace();
  return 0;
}
