#!/usr/bin/env bash
# Renders the main window in English and in Russian, signed in to the stand-in with a few
# chat tabs open, into docs/main-window-en.png and docs/main-window-ru.png, and the steps of
# the operator's journey into docs/journey/.
#   BUILD_DIR  build folder (default: build)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target vantorell-screenshots
mkdir -p "$root/docs" "$root/docs/journey"
for language in en ru; do
  bash "$root/tests/support/run-test.sh" "$build/bin/vantorell-screenshots" \
    --language "$language" --output "$root/docs/main-window-$language.png"
done
# The steps of the operator's journey, photographed by the end-to-end run of the real console
# executable (tests/e2e) under a virtual display.
cmake --build "$build" --target tst_e2e
VANTORELL_E2E_PICTURES="$root/docs/journey" bash "$root/tests/support/session.sh" \
  bash "$root/tests/support/run-test.sh" "$build/bin/tst_e2e"
