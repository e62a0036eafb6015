#!/usr/bin/env bash
# Installs the build into a scratch prefix with `cmake --install`, builds
# the Debian package with `cpack -G DEB` and installs it with dpkg into a
# scratch root of its own (its own dpkg database, never the system's), then
# runs both programs from each tree and checks the manual pages: plain in
# the installed tree, compressed with `gzip -9n` in the package. What a
# user gets must work without the build directory.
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

# velm with a file but without a terminal (a new session has no
# controlling terminal): exit code 1, the reason on standard error, nothing
# on standard output, and the file as it was.
check_velm_without_terminal() {
  local velm=$1 file=$scratch/keep.txt rc=0
  printf 'first line\r\n\tsecond\r\nno line end' >"$file"
  cp "$file" "$scratch/keep.want"
  setsid -w "$velm" "$file" </dev/null >"$scratch/notty.out" 2>"$scratch/notty.err" || rc=$?
  [ "$rc" -eq 1 ] || fail "$velm without a terminal exited with $rc, not 1"
  grep -q '^velm: cannot open terminal' "$scratch/notty.err" ||
    fail "$velm without a terminal: standard error is '$(cat "$scratch/notty.err")'"
  [ ! -s "$scratch/notty.out" ] || fail "$velm without a terminal wrote to standard output"
  cmp -s "$file" "$scratch/keep.want" || fail "$velm without a terminal changed the file"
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

# groff (where it is at hand) formats a page without a warning.
check_groff_quiet() {
  local page=$1 name=$2
  if command -v groff >/dev/null; then
    local warnings
    warnings=$(groff -t -man -ww -z "$page" 2>&1)
    [ -z "$warnings" ] || fail "$name: groff warns: $warnings"
  fi
}

# The manual pages of `cmake --install`: installed as written, and not
# compressed.
check_plain_manuals() {
  local man1=$1
  for page in velm.1 spavlen.1; do
    [ ! -e "$man1/$page.gz" ] || fail "$man1/$page.gz installed beside the plain page"
    if [ ! -f "$man1/$page" ]; then
      fail "$man1/$page missing"
      continue
    fi
    cmp -s "$man1/$page" "$source_dir/man/$page" || fail "$man1/$page is not man/$page"
    check_groff_quiet "$man1/$page" "$page"
  done
}

# The manual pages of the package: only compressed, as `gzip -9n` makes
# them: no file name and no time stamp in the header (byte 3, the flags,
# without FNAME; bytes 4 to 7, the time, zero), the best compression
# (byte 8 is 2), and the page itself inside.
check_compressed_manuals() {
  local man1=$1
  for page in velm.1 spavlen.1; do
    [ ! -e "$man1/$page" ] || fail "$man1/$page is not compressed"
    local gz=$man1/$page.gz
    if [ ! -f "$gz" ]; then
      fail "$gz missing"
      continue
    fi
    local header
    header=$(od -An -tx1 -N10 "$gz" | tr -d ' \n')
    [ "${header:0:6}" = 1f8b08 ] || fail "$gz is not gzip data: $header"
    (( (0x${header:6:2} & 0x08) == 0 )) || fail "$gz names its original file (gzip without -n)"
    [ "${header:8:8}" = 00000000 ] || fail "$gz carries a time stamp (gzip without -n)"
    [ "${header:16:2}" = 02 ] || fail "$gz is not compressed with -9 (XFL ${header:16:2})"
    gzip -dc "$gz" >"$scratch/$page" || fail "$gz does not decompress"
    cmp -s "$scratch/$page" "$source_dir/man/$page" || fail "$gz does not hold man/$page"
    check_groff_quiet "$scratch/$page" "$page.gz"
  done
}

check_programs() {
  local root=$1
  for program in velm spavlen; do
    [ -x "$root/bin/$program" ] || fail "$root/bin/$program not installed"
  done
  if [ -x "$root/bin/velm" ]; then
    check_velm_usage "$root/bin/velm"
    check_velm_without_terminal "$root/bin/velm"
  fi
  [ -x "$root/bin/spavlen" ] && check_spavlen "$root/bin/spavlen"
}

# 1. cmake --install into a prefix of our own.
cmake --install "$build" --prefix "$scratch/prefix" >"$scratch/install.log" ||
  { cat "$scratch/install.log" >&2; fail "cmake --install failed"; }
check_programs "$scratch/prefix"
check_plain_manuals "$scratch/prefix/share/man/man1"

# 2. The Debian package, built into the scratch folder (cpack reads the
# build directory's CPackConfig.cmake) and installed by dpkg into a scratch
# root. That root's dpkg database holds only the packages the package
# depends on, copied from the system's: so dpkg checks the dependencies
# against what is installed here, and the system's database and log are
# never written.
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

  root=$scratch/root
  admin=$root/var/lib/dpkg
  mkdir -p "$admin/info" "$admin/updates"
  : >"$admin/status"
  for dep in $(sed 's/([^)]*)//g; s/[,|]/ /g' <<<"$depends"); do
    if stanza=$(dpkg-query -s "$dep" 2>/dev/null); then
      printf '%s\n\n' "$stanza" >>"$admin/status"
      : >"$admin/info/$(dpkg-query -W -f='${binary:Package}' "$dep").list"
    fi
  done
  dpkg_root() {
    dpkg --root="$root" --log="$scratch/dpkg.log" --force-not-root \
         --force-script-chrootless --no-triggers "$@"
  }
  if dpkg_root -i "$deb" >"$scratch/dpkg-install.log" 2>&1; then
    status=$(dpkg-query --admindir="$admin" -W -f='${Status}' velm 2>&1)
    [ "$status" = "install ok installed" ] || fail "dpkg status of velm: '$status'"
    check_programs "$root/usr"
    check_compressed_manuals "$root/usr/share/man/man1"
    # The package's file list is right: removing it leaves no file behind.
    if dpkg_root -r velm >"$scratch/dpkg-remove.log" 2>&1; then
      left=$(find "$root" -path "$admin" -prune -o -type f -print)
      [ -z "$left" ] || fail "files left after dpkg -r: $left"
    else
      cat "$scratch/dpkg-remove.log" >&2
      fail "dpkg -r velm failed"
    fi
  else
    cat "$scratch/dpkg-install.log" >&2
    fail "dpkg -i into the scratch root failed"
  fi
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "installed tree and Debian package: all checks passed"
