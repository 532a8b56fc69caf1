#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test tier (unit, shell, e2e).
# Pass ctest arguments to narrow the run, e.g. scripts/test.sh -L unit
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
mkdir -p build
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo > build/configure.log 2>&1 || { cat build/configure.log; exit 1; }
cmake --build build -j"$(nproc)"
cd build
ctest --output-on-failure --no-tests=error --timeout 600 "$@"
