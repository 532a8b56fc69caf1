#!/usr/bin/env bash
# Runs the page chaos test (tests/e2e/test_page_chaos.cpp) for longer than the test run does: one
# seed for the given minutes, on the plain build or, with --sanitized, on a build of the client
# and its engine module with AddressSanitizer and UBSan (build-asan-engine; Qt itself is not
# instrumented, this project's code is; cmake/sanitize.cmake says why UBSan's vptr check is off
# there). --fixed runs the test run's fixed seeds instead; --seeds and --seconds name others.
# A sanitized run fails on every sanitizer report of ours (scripts/check-sanitizer-reports.py).
#   scripts/chaos.sh [--minutes N] [--seed S] [--fixed] [--seeds S1,S2 --seconds N] [--sanitized]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

minutes=5
seeds=$((RANDOM))
seconds=
sanitized=0
fixed=0
usage="usage: $0 [--minutes N] [--seed S] [--fixed] [--seeds S1,S2 --seconds N] [--sanitized]"
while (($#)); do
  case "$1" in
    --minutes) minutes="$2"; shift 2 ;;
    --seed|--seeds) seeds="$2"; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    --sanitized) sanitized=1; shift ;;
    --fixed) fixed=1; shift ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done
seconds=${seconds:-$((minutes * 60))}

scripts/install-deps.sh >/dev/null
if ((sanitized)); then
  build=build-asan-engine
  reports=$(mktemp -d "${TMPDIR:-/tmp}/quelmarsaas-sanitizer-XXXXXX")
  # Every report goes to a file of its own, read once the run is over. Reports do not change the
  # client's exit code: a memory error ends the client, which the test sees; a report at its exit
  # is found in the files.
  # new_delete_type_mismatch is off: the engine library deletes objects of its own through a
  # smaller type (seed 11, 2026-12-16: allocated and freed by frames of libQt6WebEngineCore alone).
  # The unit and shell tiers keep the check for this project's code (scripts/test-sanitized.sh).
  export ASAN_OPTIONS="detect_leaks=1:exitcode=0:new_delete_type_mismatch=0:log_path=$reports/asan"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$reports/ubsan"
  unset LSAN_OPTIONS
  mkdir -p "$build"
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELMARSAAS_SANITIZE=ON \
    -DQUELMARSAAS_BUILD_QT_ENGINE=ON > "$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
else
  build=build
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
fi
cmake --build "$build" -j"$(nproc)" --target page_chaos_tests quelmarsaas quelmarsaas_engine_module

status=0
if ((fixed)); then
  echo "chaos: the fixed seeds on $build"
  "$build/tests/e2e/page_chaos_tests" --gtest_filter='Seeds/PageChaos.*' || status=$?
else
  echo "chaos: seeds $seeds for $seconds s each on $build"
  QUELMARSAAS_CHAOS_SEEDS="$seeds" QUELMARSAAS_CHAOS_SECONDS="$seconds" \
    "$build/tests/e2e/page_chaos_tests" --gtest_filter='Seeds/PageChaos.*' || status=$?
fi
if ((sanitized)); then
  scripts/check-sanitizer-reports.py "$reports" || status=1
  rm -rf "$reports"
fi
exit "$status"
