#!/usr/bin/env bash
# Makes sure the Debian packages that building and testing need are present:
# installs the missing ones when run as root, otherwise names them.
set -euo pipefail

packages=(cmake g++ make pkg-config libncurses-dev libvterm-dev libgtest-dev libgmock-dev libbenchmark-dev groff-base dpkg-dev clang libclang-rt-dev acl attr)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
  echo "Missing packages; install them with:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
