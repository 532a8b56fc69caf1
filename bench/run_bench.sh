#!/usr/bin/env bash
# Start-up and memory benchmark: the client, a bare Qt WebEngine window (the floor) and Chromium in
# app mode, side by side, N runs each (default 5), under a private Xvfb against a loopback server.
# Usage: bench/run_bench.sh [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-5}"
scripts/install-deps.sh
if ! command -v chromium > /dev/null; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends chromium > /dev/null
fi
build="${QUELMARSAAS_BUILD_DIR:-build}"
mkdir -p "$build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo > "$build/configure.log"
cmake --build "$build" -j"$(nproc)" --target bench_startup quelmarsaas
"$build/bench/bench_startup" "$runs" "$(command -v chromium || echo /usr/bin/chromium)"
