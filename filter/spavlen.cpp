// SPAVLEN: copies standard input to standard output and expands its tabs to
// the stops 9, 17, 25, .... The choice of line rules and the expansion live
// in filter.cpp, expand.cpp and expand_lf.cpp; this file does the command
// line and the I/O: large read(2) and write(2) blocks, every write checked
// (the last one too), exit code 1 and no message on any failure.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

#include "filter/filter.h"

namespace {

// Input block. Its output (at most 8 times its size, typically 1.1 to 2 times)
// goes out with one write per block. Block sizes from 32 KiB to 1 MiB measured
// the same on the benchmark once the buffers start on a page boundary.
constexpr std::size_t kBlockSize = 256 * 1024;

constexpr char kUsage[] =
    "SPAVLEN V1.0 (c) The VELM authors, tab expander\r\n"
    "\r\n"
    "SYNTAX: SPAVLEN < inputfile > outputfile\r\n"
    "\r\n";

// Waits until fd is ready for `events` (used when a descriptor that was handed
// to us is in non-blocking mode).
bool AwaitReady(int fd, short events) {
  pollfd p{fd, events, 0};
  for (;;) {
    int r = poll(&p, 1, -1);
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return false;
  }
}

bool WriteAll(int fd, const std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w > 0) {
      p += w;
      n -= static_cast<std::size_t>(w);
    } else if (w < 0 && errno == EINTR) {
      continue;
    } else if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!AwaitReady(fd, POLLOUT)) return false;
    } else {
      return false;  // a failure, or no progress at all
    }
  }
  return true;
}

// Bytes read (0 at the end of the input), -1 on a failure.
ssize_t ReadSome(int fd, std::uint8_t* p, std::size_t n) {
  for (;;) {
    ssize_t r = read(fd, p, n);
    if (r >= 0) return r;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!AwaitReady(fd, POLLIN)) return -1;
      continue;
    }
    return -1;
  }
}

// Whether fd is open with the access mode we need ("can be opened").
bool OpenFor(int fd, int wanted) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  int mode = flags & O_ACCMODE;
  return mode == O_RDWR || mode == wanted;
}

int RunFilter() {
  if (!OpenFor(STDIN_FILENO, O_RDONLY) || !OpenFor(STDOUT_FILENO, O_WRONLY)) return 1;

  spavlen::Filter f(kBlockSize);
  for (;;) {
    std::span<std::uint8_t> space = spavlen::InputSpace(f);
    ssize_t r = ReadSome(STDIN_FILENO, space.data(), space.size());
    if (r < 0) return 1;  // at once: earlier blocks are out, nothing more is
    spavlen::TakeInput(f, static_cast<std::size_t>(r));
    // The last write is checked like every other: a failure that shows only
    // when the output is flushed at the end still gives exit code 1.
    while (auto piece = spavlen::NextOutput(f)) {
      if (!WriteAll(STDOUT_FILENO, piece->data(), piece->size())) return 1;
    }
    if (spavlen::FilterDone(f)) return 0;  // a Ctrl-Z or the end of the input
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that went away makes the write fail (exit code 1) instead of
  // killing the program.
  signal(SIGPIPE, SIG_IGN);
  if (argc > 1 && std::strcmp(argv[1], "/?") == 0) {
    return WriteAll(STDOUT_FILENO, reinterpret_cast<const std::uint8_t*>(kUsage), sizeof kUsage - 1)
               ? 0
               : 1;
  }
  try {
    return RunFilter();
  } catch (const std::bad_alloc&) {
    return 1;  // no memory for the buffers, or for a first line held whole
  }
}
