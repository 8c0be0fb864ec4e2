#!/usr/bin/env bash
# Installs what is needed, builds a preset (default: debug) and runs every test it has.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-debug}"
bash scripts/install-deps.sh
bash scripts/build.sh "$preset"
ctest --preset "$preset" -j "$(nproc)"
