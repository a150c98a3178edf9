#!/usr/bin/env bash
# Builds the console and runs it in a private session.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j "$(nproc)"
exec bash "$root/tests/support/session.sh" "$build/bin/Vantorell" "$@"
