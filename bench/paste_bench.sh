#!/usr/bin/env bash
# A 10 MB bracketed paste through the real terminal back end of velm in a
# pseudo-terminal (bench/paste_bench.cc says what is measured). Builds the
# measuring program with libvterm and the end-to-end harness
# (tests/e2e/pty_harness.cpp) and runs it on the velm of a build folder.
#
#   bench/paste_bench.sh [build folder]
#
# Default build folder: build (cmake --build it first).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
build=$(realpath "${1:-$root/build}")

[ -x "$build/velm" ] || { echo "paste_bench: no velm in $build (build it first)" >&2; exit 2; }
pkg-config --exists vterm || { echo "paste_bench: needs libvterm-dev" >&2; exit 2; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/paste_bench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

c++ -std=c++20 -O2 -Wall -Wextra -I"$root" -I"$root/tests" -DVELM_PATH="\"$build/velm\"" \
  "$here/paste_bench.cc" "$root/tests/e2e/pty_harness.cpp" \
  $(pkg-config --libs vterm) -lutil -o "$tmp/paste_bench"

"$tmp/paste_bench"
