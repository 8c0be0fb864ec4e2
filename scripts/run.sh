#!/usr/bin/env bash
# Installs what is needed, builds the release shell and runs it on the sample web client.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh release boru-keshtal
exec ./build/release/desktop/boru-keshtal
