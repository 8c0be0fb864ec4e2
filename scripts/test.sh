#!/usr/bin/env bash
# Installs what is needed, builds and runs the tests.
#   scripts/test.sh          every test: the Linux debug build, then the Windows build under Wine
#   scripts/test.sh PRESET   the tests of one Linux preset (release, debug or asan)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

run_preset() {
  bash scripts/build.sh "$1"
  ctest --preset "$1" -j "$(nproc)"
}

if [ $# -eq 0 ]; then
  run_preset debug
  bash scripts/test-windows.sh
else
  run_preset "$1"
fi
