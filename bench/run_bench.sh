#!/usr/bin/env bash
# Start-up and memory benchmark: the client, a bare Qt WebEngine window (the floor) and Chromium in
# app mode, side by side, N runs each (default 5), under a private Xvfb against a loopback server.
# Usage: bench/run_bench.sh [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-5}"
if ! command -v chromium > /dev/null; then
  apt-get install -y --no-install-recommends chromium > /dev/null
fi
mkdir -p build-qt
cmake -S . -B build-qt -DCMAKE_BUILD_TYPE=RelWithDebInfo > build-qt/configure.log
cmake --build build-qt -j2 --target bench_startup quelmarsaas
build-qt/bench/bench_startup "$runs" "$(command -v chromium || echo /usr/bin/chromium)"
