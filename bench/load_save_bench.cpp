// Load, save and repaint of a large text: a generated 60 MB file of
// 1,000,000 CR LF lines, and the same lines as a Unix text (LF) and as a
// Unix text in UTF-8: with an umlaut in every line (about the share of
// non-ASCII letters in German prose), and with two. Each load is timed in
// parallel and on one thread. Before the benchmarks run, the peak memory of
// one load is printed next to the file size.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/headless.h"
#include "console/textheap.h"
#include "engine/commandloop.h"
#include "engine/editor_machine.h"
#include "engine/editstate.h"
#include "engine/linelist.h"
#include "engine/parallelload.h"
#include "engine/quick.h"
#include "engine/render.h"
#include "engine/search.h"

namespace {

namespace fs = std::filesystem;

constexpr int LineCount = 1'000'000;
constexpr int LineLength = 58;  // 60 bytes a line with CR LF
constexpr std::string_view FindWord = "marmalade";

enum Kind { Dos, Unix, Utf8, Utf8Dense, KindCount };
constexpr std::array<const char*, KindCount> KindNames{"dos", "unix", "utf8", "utf8 dense"};

const fs::path& BigFile(Kind kind = Dos) {
  static const std::array<fs::path, KindCount> paths = [] {
    std::array<fs::path, KindCount> made;
    for (int k = 0; k < KindCount; ++k) {
      made[k] = fs::temp_directory_path() / ("velm-bench-" + std::to_string(::getpid()) + "-" +
                                             KindNames[k] + ".txt");
      std::ofstream out(made[k], std::ios::binary);
      std::string line;
      for (int i = 0; i < LineCount; ++i) {
        line = std::to_string(i) + ": ";
        while (line.size() < LineLength)
          line.push_back(static_cast<char>('a' + (i + line.size()) % 26));
        // A word that stands nowhere else (the other letters run in
        // alphabetical order), for the find benchmark.
        if (i == LineCount - 1)
          line.replace(LineLength - FindWord.size(), FindWord.size(), FindWord);
        if (k == Utf8 || k == Utf8Dense) line.replace(10, 1, "\xc3\xa4");  // ä
        if (k == Utf8Dense) line.replace(30, 1, "\xc3\xb6");               // ö
        line += k == Dos ? "\r\n" : "\n";
        out << line;
      }
    }
    return made;
  }();
  return paths[kind];
}

long PeakRssKiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// How much of the process's memory the system backs with huge pages: a
// text in ordinary pages walks slower (a TLB miss every 4 KiB).
double AnonHugeMiB() {
  std::ifstream in("/proc/self/smaps_rollup");
  std::string key;
  for (long kib = 0; in >> key;) {
    if (key == "AnonHugePages:" && in >> kib) return static_cast<double>(kib) / 1024.0;
  }
  return 0;
}

// The file's format is found as the editor finds it; with `oneThread`,
// by the one-threaded load.
LineNode* LoadBig(Kind kind = Dos, TextFormat* format = nullptr, bool oneThread = false) {
  LineChain chain;
  ParallelLoadPlan plan;
  if (oneThread) plan.threads = 1;
  const LoadResult result = LoadText(BigFile(kind).string(), chain, FormatRule::Detect, plan);
  LineNode* head = chain.Head;
  // Every line ends with a line end, so the list has an empty last line.
  if (!result.complete || result.lines != LineCount + 1) std::abort();
  const CharSet expected = kind == Dos ? CharSet::Cp437 : CharSet::Utf8;
  if (result.format.charSet != expected) std::abort();
  if (format != nullptr) *format = result.format;
  return head;
}

void BM_Load(benchmark::State& state) {
  const auto kind = static_cast<Kind>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    ResetTextHeap();
    state.ResumeTiming();
    LineNode* head = LoadBig(kind);
    benchmark::DoNotOptimize(head);
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(fs::file_size(BigFile(kind))));
  state.SetLabel(KindNames[kind]);
  ResetTextHeap();
}
BENCHMARK(BM_Load)->DenseRange(Dos, Utf8Dense)->Unit(benchmark::kMillisecond)->UseRealTime();

// The load on one thread.
void BM_LoadOneThread(benchmark::State& state) {
  const auto kind = static_cast<Kind>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    ResetTextHeap();
    state.ResumeTiming();
    LineNode* head = LoadBig(kind, nullptr, true);
    benchmark::DoNotOptimize(head);
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(fs::file_size(BigFile(kind))));
  state.SetLabel(KindNames[kind]);
  ResetTextHeap();
}
BENCHMARK(BM_LoadOneThread)
    ->DenseRange(Dos, Utf8Dense)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same load with the format given: no detection.
void BM_LoadAsDos(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    ResetTextHeap();
    state.ResumeTiming();
    LineNode* head = nullptr;
    LoadText(BigFile(Dos).string(), head, FormatRule::Dos);
    benchmark::DoNotOptimize(head);
  }
  ResetTextHeap();
}
BENCHMARK(BM_LoadAsDos)->Unit(benchmark::kMillisecond)->UseRealTime();

// Saving where fsync costs nothing (a memory file system) shows the work
// before the fsync; the second variant saves next to the source file.
// Each saves both ways: a file of one name is replaced by a new one; a
// file with a second name (a hard link) is written in place, with the old
// contents copied away first.
enum class Way { Replace, InPlace };

void SaveTo(benchmark::State& state, const fs::path& dir, Kind kind = Dos,
            Way way = Way::Replace) {
  ResetTextHeap();
  TextFormat format;
  LineNode* head = LoadBig(kind, &format);
  const fs::path target = dir / ("velm-bench-save-" + std::to_string(::getpid()) + ".txt");
  const fs::path other = target.string() + ".link";
  if (way == Way::InPlace) {
    fs::copy_file(BigFile(kind), target, fs::copy_options::overwrite_existing);
    fs::create_hard_link(target, other);
  }
  state.SetLabel(KindNames[kind]);
  for (auto _ : state) {
    const FileSaveResult result = SaveText(target.string(), head, format);
    if (!result.ok()) state.SkipWithError(result.message.c_str());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(target)));
  fs::remove(target);
  fs::remove(other);
  ResetTextHeap();
}

void BM_SaveBeforeFsync(benchmark::State& state) {
  if (!fs::is_directory("/dev/shm")) {
    state.SkipWithError("no /dev/shm");
    return;
  }
  SaveTo(state, "/dev/shm", static_cast<Kind>(state.range(0)));
}
BENCHMARK(BM_SaveBeforeFsync)->DenseRange(Dos, Utf8Dense)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveInPlaceBeforeFsync(benchmark::State& state) {
  if (!fs::is_directory("/dev/shm")) {
    state.SkipWithError("no /dev/shm");
    return;
  }
  SaveTo(state, "/dev/shm", Dos, Way::InPlace);
}
BENCHMARK(BM_SaveInPlaceBeforeFsync)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveWithFsync(benchmark::State& state) { SaveTo(state, BigFile().parent_path()); }
BENCHMARK(BM_SaveWithFsync)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_SaveInPlaceWithFsync(benchmark::State& state) {
  SaveTo(state, BigFile().parent_path(), Dos, Way::InPlace);
}
BENCHMARK(BM_SaveInPlaceWithFsync)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_SerializeText(benchmark::State& state) {
  const auto kind = static_cast<Kind>(state.range(0));
  ResetTextHeap();
  TextFormat format;
  LineNode* head = LoadBig(kind, &format);
  state.SetLabel(KindNames[kind]);
  for (auto _ : state) benchmark::DoNotOptimize(SerializeText(head, format));
  ResetTextHeap();
}
BENCHMARK(BM_SerializeText)->DenseRange(Dos, Utf8Dense)->Unit(benchmark::kMillisecond)->UseRealTime();

// The editor window of a 25-row screen over the big text.
struct View {
  Session session;
  Text& text = session.Text;
  int& col = session.CursorCol;
  int& row = session.CursorRow;
  std::int32_t& lineNo = session.LineNo;
  EditState s{session};

  explicit View(std::int32_t line) {
    ResetTextHeap();
    // Loaded as the editor loads it: the text knows its end.
    const LoadResult result = text.Load(BigFile(Dos).string(), FormatRule::Detect);
    if (!result.complete || result.lines != LineCount + 1) std::abort();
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

// ^QC from the first line of the loaded text: the end as the load left it
// remembered, and after a line was inserted at the top, when the jump has
// to walk the whole text once more.
void BM_JumpToTextEnd(benchmark::State& state) {
  const bool edited = state.range(0) != 0;
  View v(1);
  SetupView(v.s);
  for (auto _ : state) {
    state.PauseTiming();
    GoTextStart(v.s);
    if (edited) {
      // One line in and out again: the text is the same, the remembered
      // end is not trusted any more.
      LineNode* node = v.text.Head();
      HeapString text = nullptr;
      if (!NewHeapString("x", text) || !v.text.InsertAfter(node, text)) std::abort();
      v.text.Delete(node);
    }
    state.ResumeTiming();
    GoTextEnd(v.s);
    benchmark::ClobberMemory();
  }
  if (v.s.LineNo != LineCount + 1) state.SkipWithError("the jump did not reach the last line");
}
BENCHMARK(BM_JumpToTextEnd)->ArgName("edited")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// ^QF of a word that stands only on the last line of the loaded text but
// one (the last is empty), from its first line: the text as the load laid
// it out in memory.
void BM_FindInLoadedText(benchmark::State& state) {
  View v(1);
  SetupView(v.s);
  v.session.SearchText.Assign(FindWord);
  for (auto _ : state) {
    state.PauseTiming();
    GoTextStart(v.s);
    state.ResumeTiming();
    Find(v.s, false);
    if (v.s.LineNo != LineCount) {
      state.SkipWithError("the word was not found on its line");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(BigFile())));
  state.counters["huge MiB"] = AnonHugeMiB();
}
BENCHMARK(BM_FindInLoadedText)->Unit(benchmark::kMillisecond);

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
  for (int k = 0; k < KindCount; ++k) fs::remove(BigFile(static_cast<Kind>(k)));
  return 0;
}
