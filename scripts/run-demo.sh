#!/usr/bin/env bash
# Runs the client against the loopback demo service: installs what is missing, builds what is
# missing, lays out a fresh installation folder (config.ini trade=DEMO-001) and starts the demo
# server and the client, with every service host mapped to the server on 127.0.0.1.
#
# With a reachable display the client runs there until you close it. Without one it runs under
# Xvfb with openbox, two screenshots are taken (loading overlay, loaded page), their paths are
# printed, and the client is closed the way a user closes it. --keep leaves it running until Ctrl+C.
#
# QUELMARSAAS_BUILD_DIR picks the build folder (default: build, shared with scripts/test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)

keep=0
for argument in "$@"; do
  case "$argument" in
    --keep) keep=1 ;;
    -h | --help)
      sed -n '2,10s/^# \{0,1\}//p' "$0"
      exit 0 ;;
    *)
      echo "usage: $0 [--keep]" >&2
      exit 2 ;;
  esac
done

build=${QUELMARSAAS_BUILD_DIR:-build}
case "$build" in /*) ;; *) build="$source_dir/$build" ;; esac
install_dir="$build/demo-install"
run_dir="$build/demo-run"
trade="DEMO-001"

say() { printf '[run-demo] %s\n' "$*"; }

# Polls until the command succeeds or the seconds run out.
wait_until() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

log_has() { grep -qE "$2" "$1" 2>/dev/null; }

# X tools get a deadline too: a display that stops answering must not hang the script.
x() { timeout 20 "$@"; }

# Alive and not yet a zombie waiting to be reaped.
alive() { local state; state=$(ps -o stat= -p "$1" 2> /dev/null) && [[ $state != Z* ]]; }
gone() { ! alive "$1"; }

# ---- what is missing: packages, build, installation folder ------------------------------------

scripts/install-deps.sh

cache="$build/CMakeCache.txt"
if ! grep -qx 'QUELMARSAAS_BUILD_TESTS:BOOL=ON' "$cache" 2>/dev/null \
  || ! grep -qx 'QUELMARSAAS_BUILD_QT_ENGINE:BOOL=ON' "$cache" 2>/dev/null; then
  # The demo server is made from the end-to-end harness, which comes with the tests.
  say "configuring $build"
  mkdir -p "$build"
  cmake -S "$source_dir" -B "$build" -DQUELMARSAAS_BUILD_TESTS=ON -DQUELMARSAAS_BUILD_QT_ENGINE=ON \
    > "$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
fi
say "building the client and the demo server in $build"
cmake --build "$build" -j"$(nproc)" --target quelmarsaas quelmarsaas_demo_server

rm -rf "$install_dir" "$run_dir"
cmake --install "$build" --prefix "$install_dir" > /dev/null
printf '[setting]\ntrade=%s\n' "$trade" > "$install_dir/config.ini"
mkdir -p "$run_dir"
say "installation folder: $install_dir"

# ---- processes, stopped on every way out -------------------------------------------------------

server_pid=""
client_pid=""
client_group=""
xvfb_pid=""
wm_pid=""
scratch=""

stop_pid() { # pid [seconds before SIGKILL]
  local pid=$1
  [ -n "$pid" ] && alive "$pid" || return 0
  kill -TERM "$pid" 2> /dev/null || true
  wait_until "${2:-10}" gone "$pid" || kill -KILL "$pid" 2> /dev/null || true
  wait "$pid" 2> /dev/null || true
}

cleanup() {
  local status=$?
  trap - EXIT INT TERM
  if [ -n "$client_pid" ] && alive "$client_pid"; then
    kill -TERM -- "-$client_group" 2> /dev/null || true
    wait_until 15 gone "$client_pid" || true
    wait "$client_pid" 2> /dev/null || true
  fi
  # Engine helpers the client may have left behind are in its process group.
  [ -z "$client_group" ] || kill -KILL -- "-$client_group" 2> /dev/null || true
  stop_pid "$wm_pid" 5
  stop_pid "$xvfb_pid" 5
  stop_pid "$server_pid" 5
  [ -z "$scratch" ] || rm -rf "$scratch"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# ---- the demo server ---------------------------------------------------------------------------

display_ok=0
if [ -n "${DISPLAY:-}" ] && timeout 10 xdpyinfo > /dev/null 2>&1; then
  display_ok=1
fi

server_log="$run_dir/server.log"
# The first start page comes late, so the loading overlay stays long enough to be seen (and, with
# no display, photographed).
"$build/demo/quelmarsaas_demo_server" --slow-start > "$server_log" 2>&1 &
server_pid=$!
wait_until 30 log_has "$server_log" '^READY$' || { say "the demo server did not start:"; cat "$server_log"; exit 1; }
value() { sed -n "s/^$1=//p" "$server_log" | head -n 1; }
http_port=$(value HTTP_PORT)
https_port=$(value HTTPS_PORT)
closed_port=$(value CLOSED_PORT)
IFS=, read -r -a hosts <<< "$(value SERVICE_HOSTS)"
say "demo server: http 127.0.0.1:$http_port, https 127.0.0.1:$https_port, closed 127.0.0.1:$closed_port (log: $server_log)"

# Ring 2's primary (www) is unreachable, so its backup takes over; ring 3's primary (static) has
# the self-signed certificate; every other service host reaches the HTTP server. Nothing else
# resolves, so no request leaves the machine.
rules=""
for index in "${!hosts[@]}"; do
  case "$index" in
    4) port=$closed_port ;;
    8) port=$https_port ;;
    *) port=$http_port ;;
  esac
  rules+="MAP ${hosts[$index]} 127.0.0.1:$port, "
done
rules_switch="--host-resolver-rules=${rules}MAP * ~NOTFOUND, EXCLUDE 127.0.0.1, EXCLUDE localhost"
client_log="$run_dir/client.log"

# ---- with a display: the user drives ---------------------------------------------------------------

if ((display_ok)); then
  say "starting the client on $DISPLAY; close its window to end the demo (client log: $client_log)"
  set +e
  (cd "$install_dir" && exec ./quelmarsaas "$rules_switch") > "$client_log" 2>&1
  status=$?
  set -e
  say "the client ended with $status"
  exit 0
fi

# ---- without a display: Xvfb, openbox, screenshots --------------------------------------------

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quelmarsaas-demo.XXXXXX")
display_file="$scratch/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3> "$display_file" > "$run_dir/xvfb.log" 2>&1 &
xvfb_pid=$!
wait_until 20 log_has "$display_file" '^[0-9]+$' || { say "Xvfb did not start:"; cat "$run_dir/xvfb.log"; exit 1; }
DISPLAY=":$(head -n 1 "$display_file")"
export DISPLAY

home="$scratch/home"
mkdir -p "$home/.config" "$home/.cache" "$home/.local/share" "$home/runtime"
chmod 700 "$home" "$home/runtime"
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache"
export XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$home/runtime"
export LANG=C.UTF-8 QT_QPA_PLATFORM=xcb

openbox --sm-disable > "$run_dir/openbox.log" 2>&1 &
wm_pid=$!
wm_ready() { x xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q 'window id'; }
wait_until 20 wm_ready || { say "openbox did not start"; exit 1; }
say "display $DISPLAY (Xvfb 1600x1000, openbox)"

# Its own process group, so the engine's helpers can be ended with it.
(cd "$install_dir" && exec setsid ./quelmarsaas "$rules_switch") > "$client_log" 2>&1 &
client_pid=$!
client_group=$client_pid

client_window() { x xdotool search --onlyvisible --pid "$client_pid" 2> /dev/null | head -n 1; }
window=""
find_window() { window=$(client_window); [ -n "$window" ]; }
loading_png="$run_dir/1-loading.png"
loaded_png="$run_dir/2-loaded.png"

# The start page is held back by the server: once it has been asked for and the window is up,
# the overlay is what the window shows.
wait_until 60 log_has "$server_log" '^HOLD /regsaas' || { say "the client never asked for the start page (log: $client_log)"; exit 1; }
wait_until 20 find_window || { say "no client window appeared (log: $client_log)"; exit 1; }
x import -window root "$loading_png"
log_has "$server_log" '^LOADED ' && say "warning: the page had loaded before the first screenshot was taken"

wait_until 60 log_has "$server_log" '^LOADED ' || { say "the start page never finished loading (log: $client_log)"; exit 1; }
# The overlay goes half a second after the load ends. It covers this point of the 1440x900
# window, where the demo page shows only its background colour (#eef2f7).
overlay_gone() {
  [ "$(x import -window "$window" -crop 1x1+170+450 -depth 8 txt:- 2> /dev/null | grep -o '#[0-9A-F]\{6\}' | head -n 1)" = "#EEF2F7" ]
}
wait_until 10 overlay_gone || say "warning: the loading overlay still seemed to show"
x import -window root "$loaded_png"

say "screenshot while loading: $loading_png"
say "screenshot once loaded:   $loaded_png"

if ((keep)); then
  say "running on DISPLAY=$DISPLAY; press Ctrl+C to stop"
  wait "$client_pid" || true
  exit 0
fi

# As a user does it: the window's close (Alt+F4 through openbox), then Enter on the question.
active_is() { [ "$(x xdotool getactivewindow 2> /dev/null)" = "$1" ]; }
activate() { x xdotool windowactivate "$1" 2> /dev/null || true; wait_until 10 active_is "$1"; }
activate "$window" || say "warning: could not focus the client window"
x xdotool key --clearmodifiers alt+F4
question=""
find_question() { question=$(x xdotool search --all --onlyvisible --pid "$client_pid" --name '^确定$' 2> /dev/null | head -n 1); [ -n "$question" ]; }
wait_until 20 find_question || { say "the exit question did not appear"; exit 1; }
activate "$question" || say "warning: could not focus the exit question"
x xdotool key --clearmodifiers Return
if wait_until 30 gone "$client_pid"; then
  wait "$client_pid" 2> /dev/null && status=0 || status=$?
  client_pid=""
  say "the client closed (exit code $status)"
else
  say "the client did not close within 30 s; stopping it"
  exit 1
fi
