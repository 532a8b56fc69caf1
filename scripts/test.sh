#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test tier (unit, shell, e2e); a full run then
# runs the unit and shell tiers under sanitizers and fuzzes the readers of outside input.
# Pass ctest arguments to narrow the run to the plain build, e.g. scripts/test.sh -L unit
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
mkdir -p build
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo > build/configure.log 2>&1 || { cat build/configure.log; exit 1; }
cmake --build build -j"$(nproc)"
cd build
ctest --output-on-failure --no-tests=error --timeout 600 "$@"
if (($# == 0)); then
  cd ..
  scripts/test-sanitized.sh
  scripts/fuzz.sh
fi
