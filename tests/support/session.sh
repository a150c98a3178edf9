#!/usr/bin/env bash
# Runs a command inside a private desktop session: its own home and XDG folders (config, data,
# cache, state, runtime), its own session bus with an unlocked secret service (gnome-keyring)
# and a sound server with a null sink. Used for the tests and the demo, so that nothing reaches
# the user's settings, keyring, data, bus or speakers.
#
# Everything it starts ends with it: the command, with whatever it started, and the services
# each run in a process group of their own, stopped when the command ends and when the session
# is interrupted (Ctrl+C, a closed terminal, a kill); if the session itself is killed outright,
# the kernel stops its direct children (their parent-death signal).
set -eu
if [ "${VANTORELL_IN_SESSION:-}" = 1 ]; then
  exec "$@" # already inside one
fi

base=$(mktemp -d "${TMPDIR:-/tmp}/vantorell-session.XXXXXX")
export HOME="$base/home" XDG_CONFIG_HOME="$base/home/.config" XDG_DATA_HOME="$base/home/.local/share" \
       XDG_CACHE_HOME="$base/home/.cache" XDG_STATE_HOME="$base/home/.local/state" \
       XDG_RUNTIME_DIR="$base/run" VANTORELL_IN_SESSION=1
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
# Nothing of the user's own session: its bus, sound server and keyring.
unset DBUS_SESSION_BUS_ADDRESS PULSE_SERVER PULSE_COOKIE GNOME_KEYRING_CONTROL

groups="" # the process groups started here, newest first
finish() {
  local status=$?
  trap - EXIT INT TERM HUP
  for group in $groups; do kill -TERM -- "-$group" 2>/dev/null || true; done
  for _ in $(seq 50); do
    local alive=""
    for group in $groups; do kill -0 -- "-$group" 2>/dev/null && alive=1; done
    [ -n "$alive" ] || break
    sleep 0.1
  done
  for group in $groups; do kill -KILL -- "-$group" 2>/dev/null || true; done
  rm -rf "$base"
  exit "$status"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# start COMMAND...: in the background with the standard input of the call, in a session and
# process group of its own whose id is its pid, told to stop when this script goes.
start() {
  setpriv --pdeathsig TERM -- setsid -- "$@" <&0 &
  groups="$! $groups"
}

start dbus-daemon --session --nofork --address="unix:path=$XDG_RUNTIME_DIR/bus" --print-address=3 \
  3>"$base/bus" </dev/null >/dev/null 2>&1
for _ in $(seq 100); do
  [ -s "$base/bus" ] && break
  sleep 0.05
done
[ -s "$base/bus" ] || { echo "session: the session bus did not start" >&2; exit 1; }
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$base/bus")
export DBUS_SESSION_BUS_ADDRESS

owned() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q 'boolean true'
}
if command -v gnome-keyring-daemon >/dev/null 2>&1; then
  printf '%s' vantorell-session >"$base/unlock"
  start gnome-keyring-daemon --foreground --unlock --components=secrets <"$base/unlock" >/dev/null 2>&1
  for _ in $(seq 100); do
    owned org.freedesktop.secrets && break
    sleep 0.05
  done
fi
if command -v pulseaudio >/dev/null 2>&1; then
  start pulseaudio --daemonize=no --exit-idle-time=-1 --disallow-exit -n \
    --load="module-null-sink sink_name=vantorell_null" --load="module-native-protocol-unix" \
    </dev/null >/dev/null 2>&1
  for _ in $(seq 100); do
    [ -S "$XDG_RUNTIME_DIR/pulse/native" ] && break
    sleep 0.05
  done
fi

start "$@"
command=${groups%% *}
status=0
wait "$command" || status=$?
exit "$status"
