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
#   HUGE="mid huge" bench/peers.sh  (also the 616 MB and the 4 GB texts; the
#       default is none: they take minutes and ~10 GB of disk in $build)
#   HUGE_RUNS=3 ...                  (runs on each of them; 1 by default)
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
# The huge texts: 616 MB and 4.2 GB of the same lines.
mid_lines=10266667
huge_lines=70000000
huge_texts=" ${HUGE:-} "
huge_runs=${HUGE_RUNS:-1}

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

# The huge texts, a timed cp of each (the copy is what velm's save is
# compared with, byte for byte, afterwards) and the load of the machine.
make_huge_text() {
  local name=$1 lines=$2
  [[ -s $data/$name.txt ]] || "$build/peers/maketext" "$data/$name.txt" "$lines" $word
  cat "$data/$name.txt" >/dev/null
  local from to
  from=$(date +%s%N)
  cp "$data/$name.txt" "$data/$name.copy"
  to=$(date +%s%N)
  cp_ms=$(((to - from) / 1000000))
  from=$(date +%s%N)
  sync "$data/$name.copy"
  to=$(date +%s%N)
  sync_ms=$(((to - from) / 1000000))
  mv "$data/$name.copy" "$build/$name.copy"  # not in the editors' directory
}

measure_huge() {
  local name=$1 lines=$2
  for entry in "${editors[@]}"; do
    IFS='|' read -r editor _ program jump find <<<"$entry"
    [[ $wanted == *" $editor "* ]] || continue
    local save=()
    if [[ $editor == velm ]]; then
      program=${VELM:-}
      [[ -x $program ]] || continue
      save=(--save '\eOQ')  # F2
    elif ! command -v "$program" >/dev/null; then
      continue
    fi
    say "measuring $editor on $name.txt ($huge_runs runs)"
    "$build/peers/ptydrive" --huge --name "$editor" --dir "$data" --big "$name.txt" \
      --last "$lines" --runs "$huge_runs" --jump "$jump" --find "$find" "${save[@]}" -- "$program" ||
      echo "$editor - - - - -"
  done
}

print_huge_table() {
  awk -v bytes="$(stat -c %s "$data/$1.txt")" -v cp="$cp_ms" -v sync="$sync_ms" -v load="$2" '
    BEGIN {
      nrow = split("start jump find peak save", key, " ")
      label[1] = "start (ms)"; label[2] = "jump to end (ms)"; label[3] = "find on last line (ms)"
      label[4] = "peak memory (MiB)"; label[5] = "F2 save (ms)"
    }
    NF == 6 { n++; name[n] = $1; for (r = 1; r <= nrow; r++) v[n, r] = $(r + 1) }
    END {
      printf "%-24s", "file of " bytes " bytes"
      for (i = 1; i <= n; i++) printf "%10s", name[i]
      printf "\n"
      for (r = 1; r <= nrow; r++) {
        printf "%-24s", label[r]
        for (i = 1; i <= n; i++) {
          x = v[i, r]
          printf "%10s", (x == "-" ? (r == 5 ? "-" : "failed") : sprintf(r == 4 ? "%.1f" : "%.3f", x))
        }
        printf "\n"
      }
      printf "peak / file: "
      for (i = 1; i <= n; i++) if (v[i, 4] != "-") printf "%s %.2fx  ", name[i], v[i, 4] * 1048576 / bytes
      printf "\ncp of the file: %d ms, its sync: %d ms; load average at the start: %s\n", cp, sync, load
      printf "(failed: the editor did not reach the screen within 60 s, or could not open the file)\n"
    }'
}

run_huge() {
  local name=$1 lines=$2 load
  say "writing $name.txt ($lines lines)"
  make_huge_text "$name" "$lines"
  load=$(cut -d' ' -f1-3 /proc/loadavg)
  printf '%s\n' "$(measure_huge "$name" "$lines")" | print_huge_table "$name" "$load"
  if [[ $wanted == *" velm "* ]]; then
    if cmp -s "$data/$name.txt" "$build/$name.copy"; then
      echo "velm's F2 saved $name.txt back byte for byte"
    else
      echo "velm's F2 CHANGED $name.txt"
    fi
  fi
  rm -f "$data/$name.txt" "$build/$name.copy"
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
[[ $huge_texts == *" mid "* ]] && run_huge mid $mid_lines
[[ $huge_texts == *" huge "* ]] && run_huge huge $huge_lines
exit 0
