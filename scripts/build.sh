#!/usr/bin/env bash
# Configures and builds one preset: scripts/build.sh [release|debug|asan]
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-release}"
extra=()
[ "${CI:-}" = "true" ] && extra+=(-DBORU_WERROR=ON)
cmake --preset "$preset" "${extra[@]}" >/dev/null
cmake --build --preset "$preset"
