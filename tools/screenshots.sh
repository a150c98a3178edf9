#!/usr/bin/env bash
# Renders the main window in English and in Russian, signed in to the stand-in with a few
# chat tabs open, into docs/main-window-en.png and docs/main-window-ru.png.
#   BUILD_DIR  build folder (default: build)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target vantorell-screenshots
mkdir -p "$root/docs"
for language in en ru; do
  bash "$root/tests/support/run-test.sh" "$build/bin/vantorell-screenshots" \
    --language "$language" --output "$root/docs/main-window-$language.png"
done
