#!/usr/bin/env bash
# Throughput of the tab expansion filter spavlen beside GNU expand, cat and
# wc -l, for both kinds of input that spavlen knows: PC text (CR LF line ends)
# and Unix text (LF line ends). All tools read the same tab-rich text from a
# warm page cache and write to /dev/null, run in turns; the median of each is
# reported.
#
#   bench/spavlen_bench.sh [path/to/spavlen]
#
# Defaults: build/spavlen of this repository (or $SPAVLEN). Settings by
# environment: SIZE_MB (input size, default 200), RUNS (timed runs of each
# tool, default 5), KEEP=1 to keep the temporary folder.
#
# The input: program-like lines with 0-4 leading tabs, words separated by
# blanks and tabs, some trailing tab-aligned comments; about 71 bytes and 6
# tabs a line (2.8 million lines for 200 MB), no line wider than 255 columns
# after expansion. The same lines are written twice, once with CR LF and once
# with LF line ends, so that spavlen and expand do the same work and give the
# same bytes on both (checked once before timing).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
spavlen=${1:-${SPAVLEN:-$here/../build/spavlen}}
size_mb=${SIZE_MB:-200}
runs=${RUNS:-5}

[ -x "$spavlen" ] || { echo "spavlen not found at $spavlen (build it, or pass its path)" >&2; exit 2; }
command -v expand >/dev/null || { echo "GNU expand not found" >&2; exit 2; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/spavlen_bench.XXXXXX")
[ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$tmp"' EXIT

# 20000 distinct lines (1.4 MB), repeated up to the wanted size; eol is the
# line end.
make_base() {
  awk -v N=20000 -v eol="$1" 'BEGIN {
    srand(12345)
    nw = split("int char return if else while for static const void struct the of and value count index buffer result name size next line text total", w, " ")
    for (l = 0; l < N; l++) {
      s = ""
      ind = int(rand() * 5)
      for (j = 0; j < ind; j++) s = s "\t"
      nwords = 4 + int(rand() * 16)
      for (j = 0; j < nwords; j++) s = s w[1 + int(rand() * nw)] (rand() < 0.3 ? "\t" : " ")
      if (rand() < 0.35) s = s "\t\t/* " w[1 + int(rand() * nw)] " " w[1 + int(rand() * nw)] " */"
      printf "%s%s", s, eol
    }
  }'
}

kinds=(pc unix)
declare -A input bytes
for kind in "${kinds[@]}"; do
  if [ "$kind" = pc ]; then make_base '\r\n'; else make_base '\n'; fi > "$tmp/base.txt"
  base_size=$(stat -c %s "$tmp/base.txt")
  copies=$(( (size_mb * 1000000 + base_size - 1) / base_size ))
  input[$kind]=$tmp/input_$kind.txt
  for ((i = 0; i < copies; i++)); do cat "$tmp/base.txt"; done > "${input[$kind]}"
  bytes[$kind]=$(stat -c %s "${input[$kind]}")
  lines=$(wc -l < "${input[$kind]}")
  tabs=$(tr -cd '\t' < "${input[$kind]}" | wc -c)
  printf '%-4s input: %s bytes (%.1f MB), %s lines, %s tabs, in %s\n' "$kind" \
    "${bytes[$kind]}" "$(awk -v b="${bytes[$kind]}" 'BEGIN { print b / 1e6 }')" "$lines" "$tabs" \
    "${input[$kind]}"

  # Same output as GNU expand on this input (and a warm cache for all).
  sum_spavlen=$("$spavlen" < "${input[$kind]}" | md5sum)
  sum_expand=$(expand < "${input[$kind]}" | md5sum)
  if [ "$sum_spavlen" = "$sum_expand" ]; then
    echo "     output check: spavlen and expand give identical bytes"
  else
    echo "     output check: spavlen and expand DIFFER on the $kind input" >&2
    exit 1
  fi
done

now() { echo "${EPOCHREALTIME/[.,]/}"; }  # microseconds
names=(spavlen expand cat "wc -l")
cmds=("$spavlen" "expand" "cat" "wc -l")
declare -A times
for ((r = 0; r < runs; r++)); do
  for kind in "${kinds[@]}"; do
    for k in "${!names[@]}"; do
      read -r -a cmd <<< "${cmds[$k]}"
      t0=$(now)
      "${cmd[@]}" < "${input[$kind]}" > /dev/null
      t1=$(now)
      times[$kind,$k]+="$((t1 - t0)) "
    done
  done
done

median() { tr ' ' '\n' <<< "$1" | grep . | sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
declare -A mbs
for kind in "${kinds[@]}"; do
  echo
  if [ "$kind" = pc ]; then echo "PC text (CR LF line ends):"; else echo "Unix text (LF line ends):"; fi
  printf '%-8s %12s %12s   %s\n' tool "median ms" "MB/s" "all runs (ms)"
  for k in "${!names[@]}"; do
    med=$(median "${times[$kind,$k]}")
    mbs[$kind,$k]=$(awk -v b="${bytes[$kind]}" -v us="$med" 'BEGIN { printf "%.0f", b / us }')  # bytes/us = MB/s
    all=$(for t in ${times[$kind,$k]}; do awk -v t="$t" 'BEGIN { printf "%.0f ", t / 1000 }'; done)
    printf '%-8s %12.1f %12s   %s\n' "${names[$k]}" "$(awk -v us="$med" 'BEGIN { print us / 1000 }')" "${mbs[$kind,$k]}" "$all"
  done
  echo "spavlen / expand : $(ratio "${mbs[$kind,0]}" "${mbs[$kind,1]}")x   (goal >= 3x)"
  echo "spavlen / cat    : $(ratio "${mbs[$kind,0]}" "${mbs[$kind,2]}")x"
  echo "spavlen / wc -l  : $(ratio "${mbs[$kind,0]}" "${mbs[$kind,3]}")x"
done
