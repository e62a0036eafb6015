#!/usr/bin/env bash
# Installs the build into a scratch prefix with `cmake --install`, builds
# the Debian package with `cpack -G DEB` and unpacks it with dpkg-deb, then
# runs both programs from each tree and checks that the manual pages are
# there: what a user gets must work without the build directory.
#
#   install_test.sh BUILD_DIR SCRATCH_DIR PROJECT_VERSION
set -euo pipefail

build=$1
scratch=$2
version=$3
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

rm -rf "$scratch"
mkdir -p "$scratch"

# velm without an argument: an empty line, the 48-character banner, the
# syntax line, each ended by CR LF, and exit code 0.
check_velm_usage() {
  local velm=$1 out=$scratch/usage.out rc=0
  "$velm" >"$out" </dev/null || rc=$?
  [ "$rc" -eq 0 ] || fail "$velm without an argument exited with $rc"
  local banner
  banner=$(head -c 50 "$out" | tail -c 48)
  case $banner in
    "VELM V1.0"*) ;;
    *) fail "$velm: the banner does not begin with VELM V1.0: '$banner'" ;;
  esac
  [ "${#banner}" -eq 48 ] || fail "$velm: banner of ${#banner} characters"
  printf '\r\n%s\r\nVELM Syntax: VELM <EDITFILE>\r\n' "$banner" >"$scratch/usage.want"
  cmp -s "$out" "$scratch/usage.want" || {
    fail "$velm: usage output differs"
    od -c "$out" >&2
  }
}

# spavlen expands tabs to the stops 9, 17, 25 ... and ends every line with
# CR LF, also the last one when the input has no line end. A lone LF is a
# character of its line and takes a column (so the z lands on column 25).
check_spavlen() {
  local spavlen=$1 rc=0
  printf 'a\tb\r\n\tx\r\n1234567\ty\n12345678\tz' | "$spavlen" >"$scratch/tabs.out" || rc=$?
  [ "$rc" -eq 0 ] || fail "$spavlen exited with $rc"
  printf 'a       b\r\n        x\r\n1234567 y\n12345678      z\r\n' >"$scratch/tabs.want"
  cmp -s "$scratch/tabs.out" "$scratch/tabs.want" || {
    fail "$spavlen: wrong expansion"
    od -c "$scratch/tabs.out" >&2
  }
  rc=0
  "$spavlen" '/?' </dev/null >"$scratch/help.out" || rc=$?
  [ "$rc" -eq 0 ] || fail "$spavlen /? exited with $rc"
  grep -q '^SPAVLEN V1\.0' "$scratch/help.out" || fail "$spavlen /? does not print its banner"
  grep -q '^SYNTAX: SPAVLEN < inputfile > outputfile' "$scratch/help.out" ||
    fail "$spavlen /? does not print its usage line"
}

# The manual pages: installed as written, and (where groff is at hand)
# formatted without a warning.
check_manuals() {
  local man1=$1
  for page in velm.1 spavlen.1; do
    if [ ! -f "$man1/$page" ]; then
      fail "$man1/$page missing"
      continue
    fi
    cmp -s "$man1/$page" "$source_dir/man/$page" || fail "$man1/$page is not man/$page"
    if command -v groff >/dev/null; then
      local warnings
      warnings=$(groff -t -man -ww -z "$man1/$page" 2>&1)
      [ -z "$warnings" ] || fail "$page: groff warns: $warnings"
    fi
  done
}

check_tree() {
  local root=$1
  for program in velm spavlen; do
    [ -x "$root/bin/$program" ] || fail "$root/bin/$program not installed"
  done
  [ -x "$root/bin/velm" ] && check_velm_usage "$root/bin/velm"
  [ -x "$root/bin/spavlen" ] && check_spavlen "$root/bin/spavlen"
  check_manuals "$root/share/man/man1"
}

# 1. cmake --install into a prefix of our own.
cmake --install "$build" --prefix "$scratch/prefix" >"$scratch/install.log" ||
  { cat "$scratch/install.log" >&2; fail "cmake --install failed"; }
check_tree "$scratch/prefix"

# 2. The Debian package, built into the scratch folder (cpack reads the
# build directory's CPackConfig.cmake) and unpacked there.
(cd "$build" && cpack -G DEB -B "$scratch/pkg") >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack -G DEB failed"; }
shopt -s nullglob
debs=("$scratch"/pkg/*.deb)
if [ "${#debs[@]}" -ne 1 ]; then
  fail "expected one .deb, found ${#debs[@]}"
else
  deb=${debs[0]}
  [ "$(dpkg-deb -f "$deb" Package)" = velm ] || fail "package name: $(dpkg-deb -f "$deb" Package)"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] ||
    fail "package version $(dpkg-deb -f "$deb" Version), project $version"
  depends=$(dpkg-deb -f "$deb" Depends)
  [[ $depends == *libncursesw6* ]] || fail "Depends lacks the terminal library: '$depends'"
  dpkg-deb -x "$deb" "$scratch/root"
  check_tree "$scratch/root/usr"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "installed tree and Debian package: all checks passed"
