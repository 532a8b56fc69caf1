#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test tier (unit, shell, e2e, the page chaos
# test's fixed seeds among them); a full run then runs the unit and shell tiers under sanitizers,
# two of the chaos seeds on the client built with the sanitizers, and fuzzes the readers of
# outside input.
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
  # Shorter than the plain run's seeds: the sanitized client is slower, and the chaos part of the
  # run stays within about three minutes.
  scripts/chaos.sh --sanitized --seeds 11,37 --seconds 20
  scripts/fuzz.sh
fi
