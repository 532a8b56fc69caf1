#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang in build-fuzz and runs each for a bounded
# time (FUZZ_SECONDS, default 30) from its seed corpus in tests/fuzz/corpus/<target>. A broken
# property, crash, leak, undefined behaviour or hang fails the run; the input that caused it is
# left in build-fuzz/findings/<target>/. Pass target names (ini_reader ...) to run only those.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-30}
targets=("$@")
((${#targets[@]})) || targets=(ini_reader download_naming open_rating failover)

scripts/install-deps.sh
mkdir -p build-fuzz
cmake -S tests/fuzz -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ > build-fuzz/configure.log 2>&1 ||
  { cat build-fuzz/configure.log; exit 1; }
cmake --build build-fuzz -j"$(nproc)"

export ASAN_OPTIONS="detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
failed=()
for target in "${targets[@]}"; do
  seeds=tests/fuzz/corpus/$target
  [ -d "$seeds" ] || { echo "no seed corpus $seeds"; exit 1; }
  # New inputs go to a working corpus of this build folder; the seeds stay as they are.
  work=build-fuzz/corpus/$target
  findings=build-fuzz/findings/$target
  log=build-fuzz/$target.log
  mkdir -p "$work" "$findings"
  if build-fuzz/fuzz_"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
      -print_final_stats=1 -artifact_prefix="$findings/" "$work" "$seeds" > "$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    echo "fuzz_$target: no findings, $runs runs in ${seconds} s ($rate per second)"
  else
    tail -n 60 "$log"
    echo "fuzz_$target: FINDING, input in $findings/ (fix it, then add the input to $seeds/)"
    failed+=("$target")
  fi
done
((${#failed[@]} == 0)) || { echo "fuzz findings in: ${failed[*]}"; exit 1; }
