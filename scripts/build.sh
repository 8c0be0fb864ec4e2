#!/usr/bin/env bash
# Configures and builds one preset: scripts/build.sh [release|debug|asan] [target ...]
# Without targets it builds everything of the preset. An existing build folder is not configured
# again: the build itself re-runs CMake when a CMake file changed.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-release}"
shift || true
extra=()
[ "${CI:-}" = "true" ] && extra+=(-DBORU_WERROR=ON)
if [ ! -f "build/$preset/CMakeCache.txt" ] || [ ${#extra[@]} -gt 0 ]; then
  cmake --preset "$preset" "${extra[@]}" >/dev/null
fi
targets=()
[ $# -gt 0 ] && targets=(--target "$@")
cmake --build --preset "$preset" "${targets[@]}"
