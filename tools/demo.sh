#!/usr/bin/env bash
# Builds the console, the stand-in and the password tool (nothing else) and runs the console in
# a private session (tests/support/session.sh: own home, settings, keyring, bus and sound
# server, all gone when the demo ends) against the local stand-in of the chat service on
# loopback. It says what it is doing as it goes.
#   VANTORELL_DEMO_PORT  port of the stand-in on 127.0.0.1 (default 15222); the port after it
#                        serves the online-help page of the web front end
#   BUILD_DIR            build folder (default: build)
# The stand-in's visitors (several browsing, one chatting, one sending a file that the port
# after the stand-in's serves, one busy with the second operator "colleague") show up within a
# minute; then every few seconds one arrives, leaves or moves between chatting, browsing and
# busy, so the list changes with every poll. Without a display the console runs under Xvfb, and says so.
# On loopback the stand-in runs without TLS (the console goes without it only for a server
# named "localhost" or by a loopback address); the chat domain is "localhost" for both,
# through VANTORELL_CHAT_DOMAIN.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
case $build in /*) ;; *) build="$PWD/$build" ;; esac
port=${VANTORELL_DEMO_PORT:-15222}
http_port=$((port + 1))

if [ "${1:-}" = "--inside-session" ]; then
  shift
  # The settings and the password below are the private session's own, never the user's.
  if [ "${VANTORELL_IN_SESSION:-}" != 1 ]; then
    echo "demo: --inside-session runs only inside tests/support/session.sh" >&2
    exit 2
  fi
  echo "demo: the stand-in of the chat service on 127.0.0.1:$port (its web pages on port $http_port)"
  # It stops with this script, however this script ends.
  setpriv --pdeathsig TERM -- "$build/bin/vantorell-standin" --address 127.0.0.1 --port "$port" \
    --operator "demo:demo:Demo Operator" --operator "colleague:colleague:Second Operator" \
    --http-port "$http_port" &
  standin=$!
  trap 'kill "$standin" 2>/dev/null || true; wait "$standin" 2>/dev/null || true' EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  trap 'exit 129' HUP
  for _ in $(seq 50); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then break; fi
    kill -0 "$standin" 2>/dev/null || { echo "the stand-in did not start" >&2; exit 1; }
    sleep 0.1
  done
  # The session's settings start empty: point the login at the stand-in (login demo,
  # password demo). The password goes into the session's secret service, where the console
  # looks for it, and the console then signs in by itself; without a secret service the
  # login dialog opens with the login filled in.
  conf="$XDG_CONFIG_HOME/Vantorell"
  mkdir -p "$conf"
  autologin=false
  if printf '%s' demo | "$build/bin/vantorell-store-password" demo; then
    autologin=true
  else
    echo "no secret service: type the password demo in the login dialog" >&2
  fi
  printf '[General]\nuser=demo\ncustomServer=127.0.0.1:%s\nautologin=%s\n' "$port" "$autologin" \
    >"$conf/Vantorell Desktop Application.conf"
  echo "demo: the console, signing in as demo; the visitors show up within a minute and come and go." \
       "Close its window (or Ctrl+C here) to end the demo."
  status=0
  # In the session's home, where its log and downloads go with the rest of the session.
  cd "$HOME"
  "$build/bin/Vantorell" "$@" || status=$?
  exit $status
fi

# Only what the demo runs: the console, the stand-in and the password tool (the tests and the
# benchmarks are left for tools/test.sh).
echo "demo: building the console, the stand-in and the password tool in $build" \
     "(the first time takes a few minutes)"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j "$(nproc)" --target Vantorell vantorell-standin vantorell-store-password
export VANTORELL_CHAT_DOMAIN=localhost
export VANTORELL_WEB_FRONTEND="http://127.0.0.1:$http_port"
export VANTORELL_DATA_FILES="http://127.0.0.1:$http_port" VANTORELL_MEDIA_FILES="http://127.0.0.1:$http_port"
# The product website is the stand-in too, so the demo never reaches out: its update feed is
# not https there, which the update check refuses with a log line before asking anything.
export VANTORELL_WEBSITE="http://127.0.0.1:$http_port"
echo "demo: a private session (own home, settings, keyring, bus and sound server; removed afterwards)"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "demo: no display, so the console runs under Xvfb (a virtual display nobody sees)." >&2
  exec xvfb-run -a -s "-screen 0 1280x900x24" bash "$root/tests/support/session.sh" bash "$0" --inside-session "$@"
fi
exec bash "$root/tests/support/session.sh" bash "$0" --inside-session "$@"
