#!/usr/bin/env bash
# Idle CPU of a running velm: starts it on a small file in a pseudo-terminal
# (script(1) from util-linux), lets it wait for keys for a few seconds and
# reports the CPU time it used meanwhile, from /proc/PID/stat (user + system
# clock ticks). An editor that waits in poll(2) shows 0.
#
#   bench/idle_cpu.sh [path/to/velm] [seconds]
set -euo pipefail

velm=$(realpath "${1:-build/velm}")
seconds=${2:-5}
[ -x "$velm" ] || { echo "idle_cpu: no velm at $velm (build it first)" >&2; exit 1; }

dir=$(mktemp -d)
cleanup() {
  exec 3>&- 2>/dev/null || true
  [ -n "${runner:-}" ] && kill "$runner" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT

printf 'first line\r\nsecond line\r\n' >"$dir/notes.txt"
mkfifo "$dir/keys"
# The fifo stays open on fd 3 so that script keeps its input; velm's
# screen output is thrown away.
TERM=xterm-256color script -q -e -c "stty rows 25 cols 80; exec '$velm' '$dir/notes.txt'" /dev/null \
  <"$dir/keys" >/dev/null &
runner=$!
exec 3>"$dir/keys"

# velm is the child of script once the shell has exec'd it.
pid=
for _ in $(seq 50); do
  for child in $(cat /proc/"$runner"/task/*/children 2>/dev/null); do
    [ "$(readlink /proc/"$child"/exe 2>/dev/null)" = "$velm" ] && pid=$child
  done
  [ -n "$pid" ] && break
  sleep 0.1
done
[ -n "$pid" ] || { echo "idle_cpu: velm did not start" >&2; exit 1; }
sleep 1  # start-up and the first screen

ticks() { awk '{ sub(/.*\) /, ""); print $12 + $13 }' /proc/"$1"/stat; }
hz=$(getconf CLK_TCK)
before=$(ticks "$pid")
sleep "$seconds"
after=$(ticks "$pid")
used=$((after - before))

printf 'velm idle for %ss: %d clock ticks of CPU (%d ticks = 1 s), %s%% of one CPU\n' \
  "$seconds" "$used" "$hz" "$(awk -v u="$used" -v h="$hz" -v s="$seconds" 'BEGIN { printf "%.2f", 100 * u / h / s }')"

printf '\033' >&3  # Esc ends velm
wait "$runner" || true
runner=
