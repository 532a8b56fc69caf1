#!/usr/bin/env bash
# Builds the unit and shell tiers with AddressSanitizer (leaks included) and
# UndefinedBehaviorSanitizer in build-asan and runs them; the first report fails the run.
# Pass ctest arguments to narrow the run, e.g. scripts/test-sanitized.sh -R IniFile
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/install-deps.sh
# The same settings serve the build (test discovery runs the test programs) and the run.
export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

mkdir -p build-asan
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELMARSAAS_SANITIZE=ON \
  -DQUELMARSAAS_BUILD_QT_ENGINE=OFF > build-asan/configure.log 2>&1 || { cat build-asan/configure.log; exit 1; }
cmake --build build-asan -j"$(nproc)"
cd build-asan
if (($#)); then
  ctest --output-on-failure --no-tests=error --timeout 600 "$@"
else
  # One run per tier, so a tier that built no tests fails instead of passing unseen.
  for tier in unit shell; do
    ctest --output-on-failure --no-tests=error --timeout 600 -L "^$tier\$"
  done
fi
