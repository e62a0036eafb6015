// Load, save and repaint of a large text: a generated 60 MB file of
// 1,000,000 CR LF lines. Before the benchmarks run, the peak memory of one
// load is printed next to the file size.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "console/console.h"
#include "console/headless.h"
#include "console/textheap.h"
#include "engine/commandloop.h"
#include "engine/editor_machine.h"
#include "engine/linelist.h"
#include "engine/render.h"

namespace {

namespace fs = std::filesystem;

constexpr int LineCount = 1'000'000;
constexpr int LineLength = 58;  // 60 bytes a line with CR LF

const fs::path& BigFile() {
  static const fs::path path = [] {
    const fs::path p =
        fs::temp_directory_path() / ("velm-bench-" + std::to_string(::getpid()) + ".txt");
    std::ofstream out(p, std::ios::binary);
    std::string line;
    for (int i = 0; i < LineCount; ++i) {
      line = std::to_string(i) + ": ";
      while (line.size() < LineLength)
        line.push_back(static_cast<char>('a' + (i + line.size()) % 26));
      line += "\r\n";
      out << line;
    }
    return p;
  }();
  return path;
}

long PeakRssKiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

LineNode* LoadBig() {
  LineNode* head = nullptr;
  const LoadResult result = LoadText(BigFile().string(), head);
  // Every line ends with CR LF, so the list has an empty last line.
  if (!result.complete || result.lines != LineCount + 1) std::abort();
  return head;
}

void BM_Load(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    ResetTextHeap();
    state.ResumeTiming();
    LineNode* head = LoadBig();
    benchmark::DoNotOptimize(head);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(BigFile())));
  ResetTextHeap();
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->UseRealTime();

// Saving where fsync costs nothing (a memory file system) shows the work
// before the fsync; the second variant saves next to the source file.
void SaveTo(benchmark::State& state, const fs::path& dir) {
  ResetTextHeap();
  LineNode* head = LoadBig();
  const fs::path target = dir / ("velm-bench-save-" + std::to_string(::getpid()) + ".txt");
  for (auto _ : state) {
    const SaveResult result = SaveText(target.string(), head);
    if (!result.ok) state.SkipWithError(result.error.c_str());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(target)));
  fs::remove(target);
  ResetTextHeap();
}

void BM_SaveBeforeFsync(benchmark::State& state) {
  if (!fs::is_directory("/dev/shm")) {
    state.SkipWithError("no /dev/shm");
    return;
  }
  SaveTo(state, "/dev/shm");
}
BENCHMARK(BM_SaveBeforeFsync)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveWithFsync(benchmark::State& state) { SaveTo(state, BigFile().parent_path()); }
BENCHMARK(BM_SaveWithFsync)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_SerializeText(benchmark::State& state) {
  ResetTextHeap();
  LineNode* head = LoadBig();
  for (auto _ : state) benchmark::DoNotOptimize(SerializeText(head));
  ResetTextHeap();
}
BENCHMARK(BM_SerializeText)->Unit(benchmark::kMillisecond)->UseRealTime();

// The editor window of a 25-row screen over the big text.
struct View {
  LineNode* head = nullptr;
  int col = 1, row = 1;
  std::int32_t lineNo = 1;
  EditState s{.ListHead = head, .CursorCol = col, .CursorRow = row, .LineNo = lineNo};

  explicit View(std::int32_t line) {
    ResetTextHeap();
    head = LoadBig();
    StartEditorMachine();
    lineNo = line;
    row = 11;
  }
  ~View() {
    pc::StopMachine();
    ResetTextHeap();
  }
};

void BM_FullRepaint(benchmark::State& state) {
  View v(500'000);
  SetupView(v.s);
  for (auto _ : state) {
    RedrawFrom(v.s, TopNode(v.s), 1);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMicrosecond);

// A new run of the command loop (after F2, F1 ...) finds the current line
// from the top of the text and repaints everything.
void BM_SetupViewAtLine(benchmark::State& state) {
  View v(static_cast<std::int32_t>(state.range(0)));
  for (auto _ : state) {
    v.s.LineNo = static_cast<std::int32_t>(state.range(0));
    SetupView(v.s);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SetupViewAtLine)->Arg(1)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

void ReportLoadMemory() {
  const auto fileBytes = static_cast<double>(fs::file_size(BigFile()));
  ResetTextHeap();
  const long before = PeakRssKiB();
  LineNode* head = LoadBig();
  const long after = PeakRssKiB();
  benchmark::DoNotOptimize(head);
  const double mib = 1024.0 * 1024.0;
  std::printf("file: %.1f MiB, %d lines\n", fileBytes / mib, LineCount);
  std::printf(
      "peak RSS before load: %.1f MiB, after load: %.1f MiB (%.2fx the file; load alone %.2fx)\n",
      before / 1024.0, after / 1024.0, after * 1024.0 / fileBytes,
      (after - before) * 1024.0 / fileBytes);
  ResetTextHeap();
}

}  // namespace

int main(int argc, char** argv) {
  BigFile();
  ReportLoadMemory();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove(BigFile());
  return 0;
}
