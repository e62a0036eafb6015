#!/usr/bin/env bash
# Keys and a global replace through the real terminal back end of velm in a
# pseudo-terminal (bench/pty_keys_bench.cc says what is measured). Builds
# the measuring program against a build folder of this repository, with
# libvterm and the test harnesses (tests/e2e/pty_harness.cpp,
# tests/engine/harness.cpp), and runs it.
#
#   bench/pty_keys_bench.sh [build folder] [keys|replace]
#
# Default build folder: build. It must hold velm and the static libraries
# (cmake --build it first).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
build=$(realpath "${1:-$root/build}")
part=${2:-}

[ -x "$build/velm" ] || { echo "pty_keys_bench: no velm in $build (build it first)" >&2; exit 2; }
pkg-config --exists vterm ncursesw || { echo "pty_keys_bench: needs libvterm-dev and libncursesw-dev" >&2; exit 2; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/pty_keys_bench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

c++ -std=c++20 -O2 -Wall -Wextra -I"$root" -I"$root/tests" -DVELM_PATH="\"$build/velm\"" \
  "$here/pty_keys_bench.cc" "$root/tests/e2e/pty_harness.cpp" "$root/tests/engine/harness.cpp" \
  "$build/shell/libvelm_shell.a" "$build/engine/libvelm_engine.a" \
  "$build/console/libvelm_terminal.a" "$build/console/libvelm_console.a" \
  $(pkg-config --libs vterm ncursesw) -lutil -o "$tmp/pty_keys_bench"

"$tmp/pty_keys_bench" $part
