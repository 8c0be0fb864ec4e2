#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/apt-install.sh

apt_install -- \
  cmake ninja-build g++ pkg-config \
  nlohmann-json3-dev libbrotli-dev libssl-dev \
  libgtk-3-dev libwebkit2gtk-4.1-dev libcups2-dev \
  libgtest-dev libgmock-dev libbenchmark-dev \
  xvfb xauth openbox cups cups-daemon cups-client imagemagick \
  libx11-dev python3 clang-format
