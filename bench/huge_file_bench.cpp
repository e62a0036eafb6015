// The save of a big text against cp: loads FILE, then writes its bytes
// beside it as a save makes them (the list's bytes and the write calls,
// before any fsync), copies FILE the way cp does (copy_file_range), and
// times a whole F2 save (with its fsync) over a copy. The copies are
// compared with FILE byte for byte and removed. Each timed step starts
// after a sync, so that none pays for the writeback of the one before.
//
//   huge_file_bench FILE [RUNS]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "console/textheap.h"
#include "console/uniquefd.h"
#include "engine/fileio.h"
#include "engine/linelist.h"
#include "engine/listbytes.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point from) {
  return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

bool SameBytes(const fs::path& a, const fs::path& b) {
  UniqueFd fa(::open(a.c_str(), O_RDONLY | O_CLOEXEC)), fb(::open(b.c_str(), O_RDONLY | O_CLOEXEC));
  std::vector<char> x(1 << 20), y(1 << 20);
  for (;;) {
    const ssize_t n = ::read(fa.Get(), x.data(), x.size());
    const ssize_t m = ::read(fb.Get(), y.data(), y.size());
    if (n != m || n < 0) return false;
    if (n == 0) return true;
    if (!std::equal(x.begin(), x.begin() + n, y.begin())) return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: huge_file_bench FILE [RUNS]\n");
    return 2;
  }
  const fs::path file = argv[1];
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const fs::path copy = file.string() + ".velm-bench-copy";
  ResetTextHeap(MachineHeapBudget());

  auto start = Clock::now();
  LineNode* head = nullptr;
  const LoadResult loaded = LoadText(file.string(), head, FormatRule::Detect);
  const double loadMs = Ms(start);
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  if (!loaded.complete) {
    std::fprintf(stderr, "the file was loaded in part\n");
    return 1;
  }
  std::printf("file %s: %jd bytes, %d lines; load %.0f ms, peak RSS %.1f MiB (%.2fx)\n",
              file.c_str(), static_cast<std::intmax_t>(fs::file_size(file)), loaded.lines, loadMs,
              static_cast<double>(usage.ru_maxrss) / 1024.0,
              static_cast<double>(usage.ru_maxrss) * 1024.0 /
                  static_cast<double>(fs::file_size(file)));

  std::vector<double> save, cp, full;
  bool same = true;
  for (int run = 0; run < runs; ++run) {
    fs::remove(copy);
    ::sync();
    start = Clock::now();
    {
      UniqueFd out(::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
      ProduceListBytes(head, loaded.format, [&out](std::string_view bytes) {
        return WriteAll(out.Get(), bytes);
      });
    }
    save.push_back(Ms(start));
    same = same && SameBytes(file, copy);
    fs::remove(copy);
    ::sync();

    start = Clock::now();
    {
      UniqueFd in(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
      UniqueFd out(::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
      while (::copy_file_range(in.Get(), nullptr, out.Get(), nullptr, std::size_t{1} << 30, 0) > 0) {
      }
    }
    cp.push_back(Ms(start));
    ::sync();

    start = Clock::now();
    const FileSaveResult saved = SaveText(copy.string(), head, loaded.format);
    full.push_back(Ms(start));
    same = same && saved.ok() && SameBytes(file, copy);
  }
  fs::remove(copy);
  std::printf("median of %d: save before fsync %.0f ms, cp %.0f ms (%.2fx); F2 save with fsync %.0f ms\n",
              runs, Median(save), Median(cp), Median(save) / Median(cp), Median(full));
  std::printf("the saves gave the file back %s\n", same ? "byte for byte" : "CHANGED");
  return same ? 0 : 1;
}
