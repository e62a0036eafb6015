#!/usr/bin/env bash
# The checks beyond the ordinary build and tests:
#  1. the whole test suite built with AddressSanitizer and
#     UndefinedBehaviorSanitizer (build-asan), which must pass clean;
#  2. the libFuzzer targets built with clang (build-fuzz), each run for a
#     bounded time from the committed seed corpus; any finding fails.
# Usage: tools/ci_extra.sh [seconds per fuzzer, default 60]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
fuzz_seconds=${1:-60}
jobs=$(nproc 2>/dev/null || echo 4)

step() { printf '\n=== %s\n' "$*"; }

for tool in clang clang++ cmake; do
  command -v "$tool" >/dev/null || { echo "ci_extra: $tool is missing (apt-get install clang cmake)" >&2; exit 1; }
done

status=0

step "Sanitizer build (AddressSanitizer, UndefinedBehaviorSanitizer) in build-asan"
cmake -S "$root" -B "$root/build-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELM_SANITIZE=ON -DVELM_BENCH=OFF
cmake --build "$root/build-asan" -j "$jobs"
# Leaks count as findings; a report stops the test that made it.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# A failure here still lets the fuzzers run: one CI run reports both.
if ! (cd "$root/build-asan" && ctest --output-on-failure -j "$jobs"); then
  echo "ci_extra: the test suite failed under the sanitizers" >&2
  status=1
fi

step "Fuzz targets (clang, libFuzzer) in build-fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELM_FUZZ=ON -DVELM_TESTS=OFF -DVELM_BENCH=OFF
cmake --build "$root/build-fuzz" -j "$jobs" --target textfile_fuzzer keys_fuzzer

# New inputs go to a scratch directory, not into the committed corpus; a
# crash, leak or timeout is written to build-fuzz/findings and fails the run.
findings="$root/build-fuzz/findings"
mkdir -p "$findings"
for target in textfile keys; do
  step "Fuzzing $target for ${fuzz_seconds}s"
  scratch=$(mktemp -d)
  if ! "$root/build-fuzz/fuzz/${target}_fuzzer" \
      -max_total_time="$fuzz_seconds" -timeout=20 -rss_limit_mb=4096 -max_len=4096 \
      -print_final_stats=1 -artifact_prefix="$findings/${target}-" \
      "$scratch" "$root/tests/fuzz/corpus/$target"; then
    echo "ci_extra: the $target fuzzer found a fault (see $findings)" >&2
    status=1
  fi
  rm -rf "$scratch"
done
exit "$status"
