#!/usr/bin/env bash
# The peer benchmark: velm side by side with the terminal editors a user
# would pick instead (nano, joe and jstar, mg, ne, vim.tiny), on the same
# generated texts, in one run, in an 80x25 pseudo-terminal with
# TERM=xterm-256color and a warm page cache. Prints the medians of each
# measure and velm's ratio to the best peer.
#
#   bench/peers.sh            (as root it installs the missing peers first)
#   RUNS=9 bench/peers.sh     (more runs; 5 by default)
#   VELM=/path/velm bench/peers.sh   (measure that binary, build nothing)
#   EDITORS="velm mg" bench/peers.sh (only these)
#   PROFILE=perf EDITORS=velm RUNS=1 bench/peers.sh  (or PROFILE=callgrind)
#       velm runs under the profiler, one data file per session in
#       build-peerbench/peers/profile, in pid order: warm-up, big file (start,
#       idle, Down keys, jump), find, small file. The figures printed are then
#       the profiler's, not velm's.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-peerbench}
data=$build/peerdata
runs=${RUNS:-5}
word=marmalade
big_lines=1000000
small_lines=100000

# name | Debian package | program | jump to the end | find $word on the last line
editors=(
  "velm|-|velm|\\x11c|\\x11f$word\\r\\r"
  "nano|nano|nano|\\e/|\\x17$word\\r"
  "joe|joe|joe|\\x0bv|\\x0bf$word\\r\\r"
  "jstar|joe|jstar|\\x11c|\\x11f$word\\r\\r"
  "mg|mg|mg|\\e>|\\es$word\\r"
  "ne|ne|ne|\\ee|\\x06$word\\r"
  "vim.tiny|vim-tiny|vim.tiny|G|/$word\\r"
)
wanted=" ${EDITORS:-velm nano joe jstar mg ne vim.tiny} "

say() { printf '%s\n' "$*" >&2; }

install_peers() {
  local missing=()
  for entry in "${editors[@]}"; do
    IFS='|' read -r name package program _ <<<"$entry"
    [[ $package == - || $wanted != *" $name "* ]] && continue
    command -v "$program" >/dev/null || missing+=("$package")
  done
  ((${#missing[@]})) || return 0
  if [[ $(id -u) == 0 ]]; then
    say "installing ${missing[*]}"
    { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"; } \
      >/dev/null 2>&1 || say "could not install ${missing[*]}: skipping what is missing"
  else
    say "not root: skipping the peers not installed (${missing[*]})"
  fi
}

build_tools() {
  mkdir -p "$build/peers"
  g++ -O2 -std=c++20 -Wall -Wextra -o "$build/peers/ptydrive" \
    "$root"/bench/peers/ptydrive.cpp "$root"/bench/peers/ptysession.cpp "$root"/bench/peers/vtscreen.cpp
  g++ -O2 -std=c++20 -Wall -Wextra -o "$build/peers/maketext" "$root/bench/peers/maketext.cpp"
  if [[ -z ${VELM:-} && $wanted == *" velm "* ]]; then
    say "building velm in $build"
    if cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null &&
      cmake --build "$build" -j8 --target velm >/dev/null; then
      VELM=$build/velm
    else
      say "velm does not build: measuring the peers only"
    fi
  fi
}

wrap_in_profiler() {
  [[ -n ${PROFILE:-} && -n ${VELM:-} ]] || return 0
  local dir=$build/peers/profile wrapper=$build/peers/velm-under-$PROFILE
  mkdir -p "$dir"
  case $PROFILE in
    perf) printf '#!/bin/sh\nexec perf record -q -F 20000 --call-graph dwarf,16384 -o %s/perf.$$.data -- %s "$@"\n' \
      "$dir" "$VELM" ;;
    callgrind) printf '#!/bin/sh\nexec valgrind -q --tool=callgrind --callgrind-out-file=%s/callgrind.$$.out %s "$@"\n' \
      "$dir" "$VELM" ;;
    *) say "PROFILE is perf or callgrind"; exit 2 ;;
  esac >"$wrapper"
  chmod +x "$wrapper"
  say "velm runs under $PROFILE: data in $dir"
  VELM=$wrapper
}

make_texts() {
  mkdir -p "$data"
  "$build/peers/maketext" "$data/big.txt" $big_lines $word
  "$build/peers/maketext" "$data/small.txt" $small_lines $word
  cat "$data/big.txt" "$data/small.txt" >/dev/null  # warm the page cache
}

measure() {
  for entry in "${editors[@]}"; do
    IFS='|' read -r name _ program jump find <<<"$entry"
    [[ $wanted == *" $name "* ]] || continue
    if [[ $name == velm ]]; then
      program=${VELM:-}
      [[ -x $program ]] || { say "velm: no binary, skipped"; continue; }
    elif ! command -v "$program" >/dev/null; then
      say "$name: not installed, skipped"
      continue
    fi
    say "measuring $name ($runs runs)"
    "$build/peers/ptydrive" --name "$name" --dir "$data" --big big.txt --small small.txt \
      --last $big_lines --runs "$runs" --jump "$jump" --find "$find" -- "$program" || true
  done
}

# Rows of medians per editor in; the table out. Every row is "lower is
# better"; the goals are velm's, relative to the best peer where they can be.
print_table() {
  awk -v bigmib="$(($(stat -c %s "$data/big.txt")))" -v runs="$runs" '
    BEGIN {
      nrow = split("start_big start_small down jump find idle_cpu peak", key, " ")
      label[1] = "start, 60 MB file (ms)";  goal[1] = "<=0.5x"
      label[2] = "start, 6 MB file (ms)";   goal[2] = "<=0.5x"
      label[3] = "1000 Down keys (ms)";     goal[3] = "<=0.5x"
      label[4] = "jump to end (ms)";        goal[4] = "<1 ms"
      label[5] = "find on last line (ms)";  goal[5] = "<=0.5x"
      label[6] = "idle CPU in 3 s (ms)";    goal[6] = "none"
      label[7] = "peak memory (MiB)";       goal[7] = "<=1.5x file"
      filemib = bigmib / 1048576
    }
    NF == 8 { n++; name[n] = $1; for (r = 1; r <= nrow; r++) v[n, r] = $(r + 1) }
    function met(r, velm, best) {
      if (velm == "-") return "-"
      if (r == 4) return velm < 1 ? "yes" : "NO"
      if (r == 6) return velm + 0 == 0 ? "yes" : "NO"
      if (r == 7) return velm <= 1.5 * filemib ? "yes" : "NO"
      if (best == "") return "-"
      return velm <= 0.5 * best ? "yes" : "NO"
    }
    END {
      printf "%-24s", "median of " runs " runs"
      for (i = 1; i <= n; i++) printf "%10s", name[i]
      printf "%10s%10s%12s%5s\n", "best peer", "velm/best", "goal", "met"
      for (r = 1; r <= nrow; r++) {
        printf "%-24s", label[r]
        best = ""; velm = "-"
        for (i = 1; i <= n; i++) {
          x = v[i, r]
          printf "%10s", (x == "-" ? "-" : sprintf(r == 7 ? "%.1f" : "%.3f", x))
          if (name[i] == "velm") velm = x
          else if (x != "-" && (best == "" || x + 0 < best + 0)) best = x
        }
        ratio = (velm == "-" || best == "" || best + 0 == 0) ? "-" : sprintf("%.2f", velm / best)
        printf "%10s%10s%12s%5s\n", (best == "" ? "-" : sprintf(r == 7 ? "%.1f" : "%.3f", best)), ratio, goal[r], met(r, velm, best)
      }
      printf "big file %.1f MiB (%d bytes); 1.5x = %.1f MiB\n", filemib, bigmib, 1.5 * filemib
    }'
}

install_peers
build_tools
wrap_in_profiler
make_texts
results=$(measure)
printf '%s\n' "$results" | print_table
