#!/usr/bin/env bash
# Builds the console and runs every test in a private, headless session.
#   BUILD_DIR          build folder (default: build)
#   VANTORELL_SANITIZE ON for an AddressSanitizer/UndefinedBehaviorSanitizer build
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
jobs=$(nproc)
cmake -S "$root" -B "$build" -G Ninja -DVANTORELL_SANITIZE="${VANTORELL_SANITIZE:-OFF}" >/dev/null
cmake --build "$build" -j "$jobs"
bash "$root/tests/support/session.sh" \
  ctest --test-dir "$build" --output-on-failure --timeout 600 -j "$jobs" ${CTEST_ARGS:-}
