// The load of a big text file on several threads: the file is cut into
// slices right behind line ends, every slice is counted and then cut into
// lines by a thread of its own, straight into one run of the text heap, and
// the slices' lines are one list. The text is exactly what the one-threaded
// load gives.
#pragma once

#include <cstddef>
#include <string>

#include "engine/linelist.h"
#include "engine/textformat.h"

// How a parallel load cuts its file (for tests: any values give the same
// text).
struct ParallelLoadPlan {
  unsigned threads = 0;              // 0: as many as the machine has
  std::size_t minSlice = 1 << 20;    // bytes at least in a slice
  std::size_t readBlock = 64 << 10;  // bytes a thread reads at a time
};

// Loads the `size` bytes of the open regular file `fd` into `list` (empty
// before), finding its format by `rule`, fills in what `result` says of
// the lines and the format, and gives true; false, with `list` still empty
// and the heap as it was, when the load is better done by one thread: a
// small file, one that does not fit into the heap's free memory with the
// guard to spare (the one-threaded load then stops at the guard), a read
// error, a file that changes while it is read, or no threads to be had.
bool LoadInParallel(int fd, std::size_t size, FormatRule rule, LineChain& list, LoadResult& result,
                    const ParallelLoadPlan& plan = {});

// LoadText (engine/linelist.h) with the parallel load cut by `plan`; a plan
// of one thread reads the file on the caller's thread alone.
LoadResult LoadText(const std::string& path, LineChain& chain, FormatRule rule,
                    const ParallelLoadPlan& plan);
