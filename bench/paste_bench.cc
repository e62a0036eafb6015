// A bracketed paste of 10 MB through the real terminal back end: velm runs
// in a pseudo-terminal whose screen libvterm keeps, the text (indented
// source lines with tabs, line ends sent as CR as a terminal sends them)
// goes in as one paste, and the run ends when the status row shows the
// cursor on the paste's last line. Reported: the CPU time velm used for the
// paste (user + system, from /proc) and the time until the screen showed
// it, over several runs.
//
// Built and run by bench/paste_bench.sh.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e/pty_harness.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t PasteBytes = std::size_t{10} << 20;
constexpr int Runs = 5;

// Lines of source code: indentation of tabs and blanks, up to ~70 bytes.
std::string PasteText(int& lines) {
  std::string text;
  text.reserve(PasteBytes + 128);
  lines = 0;
  while (text.size() < PasteBytes) {
    const int depth = lines % 6;
    text.append(static_cast<std::size_t>(depth), '\t');
    if (lines % 5 == 0) text += "    ";
    text += "result = compute(value_" + std::to_string(lines) + ", table[index]);\t// step";
    text += '\r';
    ++lines;
  }
  return text;
}

double CpuMs(long ticks) {
  return 1000.0 * static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  int lines = 0;
  const std::string text = PasteText(lines);
  const std::string paste = "\x1b[200~" + text + "\x1b[201~";
  // After the last CR the cursor stands on an empty line below the text.
  const std::string lastLine = std::to_string(lines + 1);
  std::vector<double> cpu, wall;
  for (int run = 0; run < Runs; ++run) {
    e2e::TempDir dir;
    e2e::SpawnOptions o;
    o.args = {dir.File("pasted.txt")};
    o.env = {{"TERM", "xterm-256color"}};
    e2e::PtySession velm(o);
    if (!velm.WaitForRow(25, "F2: SAVE", std::chrono::seconds(30))) {
      std::fprintf(stderr, "paste_bench: velm did not start\n%s", velm.Dump().c_str());
      return 1;
    }
    velm.Idle(std::chrono::milliseconds(100));
    const long before = e2e::CpuTicks(velm.Pid());
    const Clock::time_point start = Clock::now();
    velm.Send(paste);
    const bool shown = velm.WaitUntil(
        [&] {
          // "Line", the number, then "Col" (right after a long number).
          const std::string status = velm.RowText(1);
          const std::size_t at = status.find(" " + lastLine);
          if (at == std::string::npos) return false;
          const std::size_t next = at + 1 + lastLine.size();
          return next < status.size() && (status[next] < '0' || status[next] > '9');
        },
        std::chrono::seconds(60));
    const Clock::time_point end = Clock::now();
    const long after = e2e::CpuTicks(velm.Pid());
    if (!shown) {
      std::fprintf(stderr, "paste_bench: the paste did not arrive\n%s", velm.Dump().c_str());
      return 1;
    }
    cpu.push_back(CpuMs(after - before));
    wall.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    velm.Send("\x1b");  // the dialog: changes are not saved
    velm.Send("n");
    velm.WaitForExit(std::chrono::seconds(30));
  }
  std::printf("paste of %.1f MB (%d lines) through the terminal, %d runs\n",
              static_cast<double>(text.size()) / 1e6, lines, Runs);
  std::printf("  velm CPU:        median %.0f ms (min %.0f, max %.0f)\n", Median(cpu),
              *std::min_element(cpu.begin(), cpu.end()), *std::max_element(cpu.begin(), cpu.end()));
  std::printf("  until shown:     median %.0f ms\n", Median(wall));
  return 0;
}
