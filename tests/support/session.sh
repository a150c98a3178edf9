#!/usr/bin/env bash
# Runs a command inside a private desktop session: its own session bus with an unlocked
# secret service (gnome-keyring) and a sound server with a null sink. Used for the tests
# and the demo so that nothing reaches the user's real keyring, bus or speakers.
set -eu
if [ "${VANTORELL_IN_SESSION:-}" != 1 ]; then
  base=$(mktemp -d "${TMPDIR:-/tmp}/vantorell-session.XXXXXX")
  mkdir -p "$base/home" && mkdir -m 0700 -p "$base/run"
  export HOME="$base/home" XDG_RUNTIME_DIR="$base/run" VANTORELL_IN_SESSION=1
  status=0
  dbus-run-session -- bash "$0" "$@" || status=$?
  rm -rf "$base"
  exit $status
fi
echo -n vantorell-session | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
if command -v pulseaudio >/dev/null 2>&1; then
  pulseaudio --daemonize=yes --exit-idle-time=-1 --disallow-exit -n \
    --load="module-null-sink sink_name=vantorell_null" --load="module-native-protocol-unix" \
    >/dev/null 2>&1 || true
fi
status=0
"$@" || status=$?
pulseaudio --kill >/dev/null 2>&1 || true
exit $status
