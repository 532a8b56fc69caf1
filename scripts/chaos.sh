#!/usr/bin/env bash
# Runs the page chaos test (tests/e2e/test_page_chaos.cpp) for longer than the test run does: one
# seed for the given minutes, on the plain build or, with --sanitized, on a build of the client
# and its engine module with AddressSanitizer and UBSan (build-asan-engine; Qt itself is not
# instrumented, this project's code is; UBSan's vptr check is off there: the engine library is
# built without type information, so every call on one of its objects reads as an invalid vptr).
# --fixed runs the test run's fixed seeds instead.
#   scripts/chaos.sh [--minutes N] [--seed S] [--fixed] [--sanitized]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

minutes=5
seed=$((RANDOM))
sanitized=0
fixed=0
while (($#)); do
  case "$1" in
    --minutes) minutes="$2"; shift 2 ;;
    --seed) seed="$2"; shift 2 ;;
    --sanitized) sanitized=1; shift ;;
    --fixed) fixed=1; shift ;;
    *) echo "usage: $0 [--minutes N] [--seed S] [--fixed] [--sanitized]" >&2; exit 2 ;;
  esac
done

scripts/install-deps.sh >/dev/null
if ((sanitized)); then
  build=build-asan-engine
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:exitcode=86"
  export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
  mkdir -p "$build"
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELMARSAAS_SANITIZE=ON \
    -DCMAKE_CXX_FLAGS=-fno-sanitize=vptr -DQUELMARSAAS_BUILD_QT_ENGINE=ON > "$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
else
  build=build
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
fi
cmake --build "$build" -j"$(nproc)" --target e2e_tests quelmarsaas quelmarsaas_engine_module

if ((fixed)); then
  echo "chaos: the fixed seeds on $build"
  "$build/tests/e2e/e2e_tests" --gtest_filter='Seeds/PageChaos.*'
  exit
fi
echo "chaos: seed $seed for $minutes min on $build"
QUELMARSAAS_CHAOS_SEEDS="$seed" QUELMARSAAS_CHAOS_SECONDS=$((minutes * 60)) \
  "$build/tests/e2e/e2e_tests" --gtest_filter='Seeds/PageChaos.*'
