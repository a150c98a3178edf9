#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer, UndefinedBehaviorSanitizer) in a
# build folder of their own and runs each for a given time on its seeds. Settings as NAME=VALUE
# arguments or in the environment:
#   BUILD_DIR  build folder (default: build-fuzz)
#   SECONDS    run time of each target in seconds (default: 60)
#   TARGETS    which targets (default: framer visitorlist incoming outgoing)
#   JOBS       libFuzzer workers per target (default: 1)
# New inputs the fuzzer finds stay in BUILD_DIR/fuzz-corpus/<target>; an input that breaks a
# target is kept as BUILD_DIR/fuzz-artifacts/<target>-crash-* and the script fails. Prints the
# number of inputs each target ran.
seconds_given=${SECONDS:-0} # read first: bash counts SECONDS up from here on
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-build-fuzz}
targets=${TARGETS:-framer visitorlist incoming outgoing}
jobs=${JOBS:-1}
for argument in "$@"; do
  case "$argument" in
    BUILD_DIR=*) build=${argument#BUILD_DIR=} ;;
    SECONDS=*) seconds_given=${argument#SECONDS=} ;;
    TARGETS=*) targets=${argument#TARGETS=} ;;
    JOBS=*) jobs=${argument#JOBS=} ;;
    *) echo "unknown setting: $argument" >&2; exit 2 ;;
  esac
done
run_time=$seconds_given
[ "$run_time" -gt 0 ] 2>/dev/null || run_time=60
case "$build" in /*) ;; *) build=$root/$build ;; esac

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVANTORELL_FUZZ=ON -DVANTORELL_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzz_targets -j "$(nproc)"

status=0
mkdir -p "$build/fuzz-artifacts"
for target in $targets; do
  corpus=$build/fuzz-corpus/$target
  mkdir -p "$corpus"
  seeds=("$root/tests/fuzz/seeds/$target")
  [ "$target" = incoming ] && seeds+=("$root/tests/fuzz/corpus")
  log=$build/fuzz-artifacts/$target.log
  options=(-max_total_time="$run_time" -max_len=65536 -timeout=20 -rss_limit_mb=4096 -print_final_stats=1
           -artifact_prefix="$build/fuzz-artifacts/$target-")
  # Several workers log to fuzz-<n>.log in the folder they start in.
  [ "$jobs" -gt 1 ] && options+=(-jobs="$jobs" -workers="$jobs")
  set +e
  (cd "$build/fuzz-artifacts" && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
    "$build/bin/fuzz_$target" "${options[@]}" "$corpus" "${seeds[@]}" >"$log" 2>&1)
  result=$?
  [ "$jobs" -gt 1 ] && cat "$build"/fuzz-artifacts/fuzz-*.log >>"$log" 2>/dev/null && rm -f "$build"/fuzz-artifacts/fuzz-*.log
  set -e
  runs=$(grep -ho 'stat::number_of_executed_units: *[0-9]*' "$log" | awk '{s += $2} END {print s + 0}')
  if [ "$result" -ne 0 ]; then
    echo "fuzz_$target: FAILED after $runs inputs (exit $result); see $log"
    grep -m1 -A12 -E 'ERROR|property failed|deadly signal' "$log" || tail -20 "$log"
    status=1
  else
    echo "fuzz_$target: $runs inputs in $run_time s, corpus $(ls "$corpus" | wc -l) files"
  fi
done
exit $status
