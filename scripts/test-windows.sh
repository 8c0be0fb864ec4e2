#!/usr/bin/env bash
# The Windows build: cross-compiles the device code, the window icon and the identity resources
# with MinGW-w64, and runs their tests (CTest label "wine") under Wine in a fresh prefix.
# scripts/test.sh runs it after the Linux tests. Installs the packages of scripts/windows-deps.txt when missing.
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/apt-install.sh
mapfile -t packages < scripts/windows-deps.txt
apt_install --no-install-recommends -- "${packages[@]}"

wine=/usr/lib/wine  # where Debian's wine64 puts its programs
export WINEPREFIX
WINEPREFIX=$(mktemp -d /tmp/boru-wine.XXXXXX)
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  "$wine/wineserver" -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT

cmake --preset windows
cmake --build --preset windows
"$wine/wine64" wineboot --init >/dev/null 2>&1
"$wine/wineserver" -w
ctest --preset windows -j4 "$@"
